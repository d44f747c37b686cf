#include "commands/registry.h"

namespace orvane::commands {
void registerShieldCommands(CLI::App& root) {}
}  // namespace orvane::commands
