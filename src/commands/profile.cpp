/*
 * Registers the profile subcommands (list, current, switch or its alias use, add, delete), each a
 * thin action around a run function that reads or changes stored profiles through the utils config
 * functions. Nothing is kept between calls: each run reads the configuration again and prints
 * through the logger and formatter helpers.
 */
#include <memory>
#include <optional>
#include <string>

#include "commands/common.h"
#include "commands/registry.h"
#include "utils/config.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/prompts.h"
#include "utils/terminal.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using namespace utils;

// Used by runCurrent to detect top-level token or apiKey fields; it is true only for an object
// whose key holds a value that truthy() accepts.
bool holds(const json& obj, const char* key) { return obj.is_object() && obj.contains(key) && truthy(obj[key]); }

void runList() {
  const auto profiles = listProfiles();
  if (profiles.empty()) {
    info("No profiles configured yet.");
    info("Add one with: orvane profile add <name> --token <token>");
    return;
  }
  // JSON output keeps the raw fields and a boolean isCurrent, while the table below swaps in
  // coloured markers and "-" for an empty account id.
  if (outputFormat() == "json") {
    json rows = json::array();
    for (const auto& p : profiles)
      rows.push_back({{"name", p.name}, {"isCurrent", p.isCurrent}, {"type", p.type}, {"accountId", p.accountId}});
    output(rows, {"json"});
    return;
  }
  json rows = json::array();
  for (const auto& p : profiles)
    rows.push_back({{"active", p.isCurrent ? bold(green("● ACTIVE")) : std::string(" ")},
                    {"name", p.isCurrent ? bold(cyan(p.name)) : p.name},
                    {"type", p.type},
                    {"accountId", p.accountId.empty() ? std::string("-") : p.accountId}});
  output(rows, {outputFormat(), {"Status", "Profile Name", "Auth Type", "Account ID"}, {"active", "name", "type", "accountId"}});
  info("\nSwitch profile with: orvane profile switch <name>");
}

void runCurrent() {
  const json raw = getRawConfig();
  std::string name = "none";
  // A non-empty string currentProfile is reported first. Failing that, top-level token or apiKey
  // credentials are reported as "default", and anything else as "none".
  if (raw.is_object() && raw.contains("currentProfile") && raw["currentProfile"].is_string() &&
      !raw["currentProfile"].get<std::string>().empty())
    name = raw["currentProfile"].get<std::string>();
  else if (holds(raw, "token") || holds(raw, "apiKey"))
    name = "default";
  info("Active profile: " + bold(cyan(name)));
}

// The credential fields stay nullopt when their flags are not given, which lets runAdd tell an
// absent flag from a present one.
struct AddOptions {
  std::string name;
  std::optional<std::string> token, key, email, accountId;
};

void runAdd(const AddOptions& o) {
  json data = json::object();
  auto put = [&data](const char* key, const std::optional<std::string>& value) {
    // Blank values are left out: a profile never stores an empty credential.
    if (value && !trim(*value).empty()) data[key] = trim(*value);
  };
  // Without --token, the token from globals() is used, so a token given globally still fills this
  // profile.
  put("token", o.token ? o.token : globals().token);
  put("apiKey", o.key);
  put("email", o.email);
  put("accountId", o.accountId);
  // Either a token, or both apiKey and email, must remain after trimming. An apiKey alone, such as
  // --key with no --email, is refused before anything is saved.
  if (!data.contains("token") && !(data.contains("apiKey") && data.contains("email")))
    throw ValidationError("You must provide either --token <token> or both --key <key> and --email <email>.");
  addProfile(o.name, data);
  success("Profile " + bold(cyan(o.name)) + " saved successfully.");
  info("To switch to it: orvane profile switch " + o.name);
}

void runDelete(const std::string& name) {
  // "default" is refused here, before any prompt is shown.
  if (name == "default")
    throw ValidationError(
        "The default profile cannot be deleted via profile delete. Use \"orvane config reset\" instead.");
  // confirmed() skips the prompt; a declined prompt returns without deleting anything.
  if (!confirmed() && !confirmAction("Are you sure you want to delete profile " + bold(red(name)) + "?", false)) {
    info("Delete operation cancelled.");
    return;
  }
  deleteProfile(name);
  success("Profile " + cyan(name) + " deleted.");
}

}  // namespace

void registerProfileCommands(CLI::App& root) {
  CLI::App* profile = addGroup(root, "profile", "Manage multiple Cloudflare accounts and API token profiles");

  {
    auto* cmd = addCommand(*profile, "list", "List all configured profiles");
    setAction(cmd, [] { runList(); });
  }

  {
    auto* cmd = addCommand(*profile, "current", "Show the currently active profile");
    setAction(cmd, [] { runCurrent(); });
  }

  {
    // The name lives in a shared_ptr captured by the action, so the string passed to addArgument
    // outlives this block.
    auto name = std::make_shared<std::string>();
    auto* cmd = addCommand(*profile, "switch", "Switch the active profile");
    cmd->alias("use");
    addArgument(cmd, "name", *name, "Profile name");
    setAction(cmd, [name] {
      switchProfile(*name);
      success("Switched active profile to " + bold(cyan(*name)) + ".");
    });
  }

  {
    auto o = std::make_shared<AddOptions>();
    auto* cmd = addCommand(*profile, "add", "Add or update a profile");
    addArgument(cmd, "name", o->name, "Profile name");
    addValueOption(cmd, "-t,--token", "<token>", o->token, "Cloudflare API Token");
    addValueOption(cmd, "-k,--key", "<key>", o->key, "Cloudflare Global API Key");
    addValueOption(cmd, "-e,--email", "<email>", o->email, "Cloudflare Account Email");
    addValueOption(cmd, "-a,--account-id", "<id>", o->accountId, "Default Cloudflare Account ID");
    setAction(cmd, [o] { runAdd(*o); });
  }

  {
    auto name = std::make_shared<std::string>();
    auto* cmd = addCommand(*profile, "delete", "Delete a profile");
    addArgument(cmd, "name", *name, "Profile name");
    setAction(cmd, [name] { runDelete(*name); });
  }
}

}  // namespace orvane::commands
