#include "commands/registry.h"

namespace orvane::commands {
void registerPageRulesCommands(CLI::App& root) {}
}  // namespace orvane::commands
