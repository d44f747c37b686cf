#include "commands/registry.h"

namespace orvane::commands {
void registerCertCommands(CLI::App& root) {}
}  // namespace orvane::commands
