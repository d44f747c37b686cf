#pragma once
// One registration function per command group, called by index in this order.
#include <CLI/CLI.hpp>

namespace orvane::commands {
void registerConfigCommands(CLI::App& root);
void registerZoneCommands(CLI::App& root);
void registerDNSCommands(CLI::App& root);
void registerSSLCommands(CLI::App& root);
void registerCacheCommands(CLI::App& root);
void registerFirewallCommands(CLI::App& root);
void registerPageRulesCommands(CLI::App& root);
void registerAccountCommands(CLI::App& root);
void registerShieldCommands(CLI::App& root);
void registerBlockCommands(CLI::App& root);
void registerProfileCommands(CLI::App& root);
void registerCompletionCommands(CLI::App& root);
void registerCertCommands(CLI::App& root);
}  // namespace orvane::commands
