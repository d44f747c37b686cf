#pragma once
// One registration function per command group, called by index in this order.
#include <CLI/CLI.hpp>

namespace orvane::commands {
void registerZoneCommands(CLI::App& root);
}  // namespace orvane::commands
