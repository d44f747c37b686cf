#include "commands/registry.h"

namespace orvane::commands {
void registerDNSCommands(CLI::App& root) {}
}  // namespace orvane::commands
