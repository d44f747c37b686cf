/*
 * Generates completion scripts that offer the top-level command names for zsh, bash and fish.
 * Registers a "completion" command that prints one of them with log. zsh gets each name with its
 * description plus several global options, and --format gets value choices. The bash and fish
 * scripts use the plain name list and complete only the position of the first subcommand.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/common.h"
#include "commands/registry.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using namespace utils;

// What bash and fish complete as the first word.
const std::vector<std::string> COMPLETION_COMMANDS = {
    "config", "zones",   "dns",     "ssl",        "cache",  "firewall", "pagerules", "workers",
    "analytics", "pages", "traffic", "shield",    "block",  "unblock",  "audit",     "backup",
    "diff",   "restore", "tunnel",  "r2",         "d1",     "top",      "monitor",   "profile",
    "completion", "doctor", "ddns", "trace",      "ai",     "cert",     "kv"};

// Used only in the tunnel description below.
const char* LOOPBACK_HOST = "localhost";

// What zsh offers, with descriptions.
std::vector<std::pair<std::string, std::string>> zshCommands() {
  // Each pair becomes a "name:description" entry; zsh's _describe shows the text after the colon
  // as the description.
  return {
      {"config", "Manage CLI configuration and authentication"},
      {"zones", "Manage Cloudflare zones and domains"},
      {"dns", "Manage DNS records (list, create, update, delete)"},
      {"ssl", "Manage SSL/TLS encryption modes and certificates"},
      {"cache", "Purge cache and manage caching settings"},
      {"firewall", "Manage WAF custom rules, IP access rules"},
      {"pagerules", "Manage Page Rules"},
      {"workers", "Manage Cloudflare Workers and scripts"},
      {"analytics", "View HTTP and DNS analytics"},
      {"pages", "Manage Cloudflare Pages projects and deployments"},
      {"traffic", "Live real-time HTTP traffic stream"},
      {"shield", "Instant DDoS Under Attack mode and sensitivity"},
      {"block", "Instantly block malicious IPs, CIDRs, or countries"},
      {"unblock", "Remove IP block or firewall access rule"},
      {"audit", "Run comprehensive security posture audit"},
      {"backup", "Create full disaster recovery JSON backup"},
      {"diff", "Compare live zone settings with backup"},
      {"restore", "Restore zone configuration from backup"},
      {"tunnel", std::string("Expose ") + LOOPBACK_HOST + " port to free public HTTPS URL"},
      {"r2", "Manage R2 object storage buckets and files"},
      {"d1", "Manage D1 serverless SQLite databases and SQL queries"},
      {"top", "Interactive real-time terminal metrics dashboard"},
      {"profile", "Switch between multiple Cloudflare accounts"},
      {"completion", "Generate shell autocompletion script"},
      {"doctor", "Automated diagnostic for Error 521, 522, 525, 526, 1000"},
      {"ddns", "Dynamic DNS daemon and sync for homelabs and home servers"},
      {"trace", "Trace edge routing, Cloudflare Ray ID, PoP and TTFB latency"},
      {"ai", "Run free edge LLM queries via Cloudflare Workers AI"},
      {"cert", "Generate 15-year Origin CA SSL certificates"},
      {"kv", "Manage Workers KV key-value edge storage"},
  };
}

// A word inside single quotes in any of the three shells.
std::string quoted(const std::string& s) {
  // Each embedded quote closes the quoted word, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// _arguments -C sets the state to "command" for the first word, and _describe then offers the
// entries of the commands array.
std::string zshScript() {
  std::string s =
      "#compdef orvane\n"
      "\n"
      "# orvane zsh completion. To load it in the current shell:\n"
      "#   eval \"$(orvane completion zsh)\"\n"
      "# To load it in every new shell, append it to your ~/.zshrc:\n"
      "#   orvane completion zsh >> ~/.zshrc\n"
      "\n"
      "_orvane() {\n"
      "  local -a commands\n"
      "  commands=(\n";
  // Produces lines such as 'config:Manage CLI configuration and authentication'.
  for (const auto& [name, description] : zshCommands()) s += "    " + quoted(name + ":" + description) + "\n";
  // --format and --token take a value; declaring it keeps the value from being
  // completed as a command name.
  s += "  )\n"
       "\n"
       "  _arguments -C \\\n"
       "    '--json[Output raw JSON]' \\\n"
       "    '--format[Output format (table, json, csv)]:format:(table json csv)' \\\n"
       "    '--quiet[Suppress non-essential output]' \\\n"
       "    '--verbose[Enable debug output]' \\\n"
       "    '--token[Override API token for this command]:token: ' \\\n"
       "    '1: :->command' \\\n"
       "    '*:: :->args'\n"
       "\n"
       "  case $state in\n"
       "    command)\n"
       "      _describe 'orvane command' commands\n"
       "      ;;\n"
       "  esac\n"
       "}\n"
       "\n"
       "compdef _orvane orvane 2>/dev/null || true\n";
  return s;
}

std::string bashScript() {
  std::string words;
  // A space-separated word list for compgen -W.
  for (const auto& name : COMPLETION_COMMANDS) words += (words.empty() ? "" : " ") + name;
  // Candidates are offered only when COMP_CWORD is 1, the word after the program name. Later words
  // get none.
  return "#!/usr/bin/env bash\n"
         "# orvane bash completion. To load it in the current shell:\n"
         "#   eval \"$(orvane completion bash)\"\n"
         "# To load it in every new shell, append it to your ~/.bashrc:\n"
         "#   orvane completion bash >> ~/.bashrc\n"
         "\n"
         "_orvane_completions() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
         "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
         "    COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "\n"
         "complete -F _orvane_completions orvane\n";
}

std::string fishScript() {
  std::string s =
      "# orvane fish completion. To install it, save it in your fish completions folder:\n"
      "#   orvane completion fish > ~/.config/fish/completions/orvane.fish\n"
      "\n";
  // One line per name. __fish_use_subcommand limits it to the position before any subcommand, and
  // -f stops file names being offered.
  for (const auto& name : COMPLETION_COMMANDS)
    s += "complete -c orvane -f -n '__fish_use_subcommand' -a " + quoted(name) + "\n";
  return s;
}

}  // namespace

void registerCompletionCommands(CLI::App& root) {
  // Shared so the string that the argument writes into outlives this function: addArgument binds
  // to *shell, and the action's copy of the pointer keeps it alive.
  auto shell = std::make_shared<std::string>();
  auto* cmd = addCommand(root, "completion", "Generate shell autocompletion script (bash, zsh, fish)");
  addArgument(cmd, "shell", *shell, "Shell type (bash, zsh, fish)", false);
  setAction(cmd, [shell] {
    // With no argument the shell defaults to zsh, and the name goes through toLower before it is
    // matched.
    const std::string name = shell->empty() ? std::string("zsh") : toLower(*shell);
    // Any other name throws ValidationError, which run's catch passes to handleError.
    if (name == "zsh")
      log(zshScript());
    else if (name == "bash")
      log(bashScript());
    else if (name == "fish")
      log(fishScript());
    else
      throw ValidationError("Unsupported shell \"" + name + "\". Supported shells: zsh, bash, fish");
  });
}

}  // namespace orvane::commands
