#include "commands/registry.h"

namespace orvane::commands {
void registerBlockCommands(CLI::App& root) {}
}  // namespace orvane::commands
