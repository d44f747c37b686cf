/*
 * Assembles the program's command tree and runs it. buildProgram creates the root command with its
 * name, description and version, then has each command group register itself onto it, ending with
 * the top-level "traffic" shortcut. runProgram records the raw argument vector first and only then
 * builds the tree and hands argc and argv to the command runner, whose return value becomes the
 * exit code.
 */
#include "index.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "commands/cli.h"
#include "commands/registry.h"
#include "utils/errors.h"

namespace orvane {

namespace {

// Numeric options are kept as strings here; when an option is not given, its default is the text
// "50", "24h" or "3" as set at registration.
struct TrafficOptions {
  std::string domain;
  bool follow = false;
  std::string limit;
  std::string since;
  std::optional<std::string> until, ip, host, originIp, status, path;
  bool errors = false;
  std::string interval;
  bool log = false;
};

void registerTrafficShortcut(CLI::App& root) {
  using namespace commands;
  // The option binders write into this shared struct, and the action lambda receives no copy of
  // it.
  auto o = std::make_shared<TrafficOptions>();
  auto* cmd = addCommand(root, "traffic",
                         "Live HTTP traffic tracking for a domain (shortcut for \"orvane analytics live\")");
  addArgument(cmd, "domain", o->domain, "Domain name");
  addFlag(cmd, "-f,--follow", o->follow, "Stream live incoming requests in real-time");
  addValueOption(cmd, "-l,--limit", "<number>", o->limit, "Number of recent requests to display (default: 50)", "50");
  addValueOption(cmd, "--since", "<time>", o->since, "Lookback window (e.g. 5m, 15m, 1h, 24h, default: 24h)", "24h");
  addValueOption(cmd, "--until", "<time>", o->until, "End time in ISO format or relative");
  addValueOption(cmd, "--ip", "<client-ip>", o->ip, "Filter by client IP address");
  addValueOption(cmd, "--host", "<hostname>", o->host, "Filter by requested host or subdomain");
  addValueOption(cmd, "--origin-ip", "<ip>", o->originIp, "Filter by origin DNS server IP");
  addValueOption(cmd, "--status", "<code>", o->status, "Filter by HTTP status code (e.g. 200, 404, 500)");
  addFlag(cmd, "--errors", o->errors, "Filter and display only error responses");
  addValueOption(cmd, "--path", "<path>", o->path, "Filter by URL path");
  addValueOption(cmd, "--interval", "<seconds>", o->interval, "Polling interval in seconds for --follow mode (default: 3)", "3");
  addFlag(cmd, "--log", o->log, "Force log line format instead of table format");
  setAction(cmd, [] {
    throw std::runtime_error("Live traffic is not available in this build yet.");
  });
}

}  // namespace

CLI::App& buildProgram() {
  CLI::App& root = commands::createRoot(
      "orvane", "Powerful CLI to manage Cloudflare domains, DNS, SSL, cache, firewall, Workers & more", ORVANE_VERSION);
  // Registration order is the help's order.
  commands::registerConfigCommands(root);
  // Zone commands come right after the config commands in the help listing, which follows the
  // order of the calls below.
  commands::registerZoneCommands(root);
  commands::registerDNSCommands(root);
  commands::registerSSLCommands(root);
  commands::registerCacheCommands(root);
  commands::registerFirewallCommands(root);
  commands::registerPageRulesCommands(root);
  commands::registerAccountCommands(root);
  commands::registerShieldCommands(root);
  commands::registerBlockCommands(root);
  commands::registerProfileCommands(root);
  commands::registerCompletionCommands(root);
  commands::registerCertCommands(root);
  registerTrafficShortcut(root);
  return root;
}

int runProgram(int argc, char** argv) {
  utils::setRawArguments(argc, argv);
  // The raw arguments are stored before buildProgram and run, so they are already available while
  // the tree is built and the command runs.
  return commands::run(buildProgram(), argc, argv);
}

}  // namespace orvane
