#pragma once
// The thin layer over CLI11 that gives the command tree its rules: global options
// anywhere on the line, actions run after the pre-action hook, groups without a
// subcommand print help on stderr and exit 1, commander-style help and errors.
#include <functional>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace orvane::commands {

// The six global options as the pre-action hook left them.
struct GlobalOptions {
  bool json = false;
  std::string format = "table";
  bool quiet = false;
  bool verbose = false;
  std::optional<std::string> token;
  bool confirm = false;
};
GlobalOptions& globals();

// A command group: help on stderr and exit 1 when called without a subcommand.
CLI::App* addGroup(CLI::App& parent, const std::string& name, const std::string& description);
// A runnable command; bind its action with setAction.
CLI::App* addCommand(CLI::App& parent, const std::string& name, const std::string& description);
// Runs after parsing and the pre-action hook. Exceptions go to handleError.
void setAction(CLI::App* command, std::function<void()> action);

// Declares a positional argument; required ones show as <name>, optional as [name].
CLI::Option* addArgument(CLI::App* command, const std::string& name, std::string& target,
                         const std::string& description, bool required = true);
CLI::Option* addArgument(CLI::App* command, const std::string& name, std::vector<std::string>& target,
                         const std::string& description, bool required = false);
// Declares "--flag <value>" options: flags is e.g. "-l,--limit", valueName "<number>".
CLI::Option* addValueOption(CLI::App* command, const std::string& flags, const std::string& valueName,
                            std::optional<std::string>& target, const std::string& description);
CLI::Option* addValueOption(CLI::App* command, const std::string& flags, const std::string& valueName,
                            std::string& target, const std::string& description, const std::string& defaultValue);
// Several values up to the next option; repeated uses add up.
CLI::Option* addListOption(CLI::App* command, const std::string& flags, const std::string& valueName,
                           std::vector<std::string>& target, const std::string& description);
CLI::Option* addFlag(CLI::App* command, const std::string& flags, bool& target, const std::string& description);

// Builds the root with the six global options; run parses argv and executes.
CLI::App& createRoot(const std::string& name, const std::string& description, const std::string& version);
int run(CLI::App& root, int argc, char** argv);

// Commander-style help text of a command.
std::string helpText(const CLI::App* command);

}  // namespace orvane::commands
