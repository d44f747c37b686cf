#include "commands/registry.h"

namespace orvane::commands {
void registerProfileCommands(CLI::App& root) {}
}  // namespace orvane::commands
