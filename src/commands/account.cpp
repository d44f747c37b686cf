#include "commands/registry.h"

namespace orvane::commands {
void registerAccountCommands(CLI::App& root) {}
}  // namespace orvane::commands
