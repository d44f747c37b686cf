#include "commands/registry.h"

namespace orvane::commands {
void registerFirewallCommands(CLI::App& root) {}
}  // namespace orvane::commands
