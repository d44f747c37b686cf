#include "commands/registry.h"

namespace orvane::commands {
void registerCompletionCommands(CLI::App& root) {}
}  // namespace orvane::commands
