#include "commands/registry.h"

namespace orvane::commands {
void registerCacheCommands(CLI::App& root) {}
}  // namespace orvane::commands
