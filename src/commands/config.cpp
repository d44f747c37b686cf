#include "commands/registry.h"

namespace orvane::commands {
void registerConfigCommands(CLI::App& root) {}
}  // namespace orvane::commands
