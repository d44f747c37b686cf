#include "commands/registry.h"

namespace orvane::commands {
void registerSSLCommands(CLI::App& root) {}
}  // namespace orvane::commands
