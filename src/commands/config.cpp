/*
 * Registers the config group with set, show and reset subcommands that write, display and clear
 * stored Cloudflare credentials. set collects either a token or a Global API Key plus email from
 * its positional argument, its options, the global token or interactive prompts. It then writes
 * one update object through setConfig, with null for the other credential kind. show merges the
 * config file with CLOUDFLARE_* environment variables and masks secrets through maskSecret and
 * characters. It prints either the whole masked config as JSON or a setting/value table.
 */
#include <memory>
#include <optional>
#include <string>

#include "commands/common.h"
#include "commands/registry.h"
#include "platform/process.h"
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

// Characters of a UTF-8 text, so masking never cuts a character in half.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  // Each step reads a lead byte and takes the length it announces: 0xxxxxxx gives 1, 110xxxxx
  // gives 2, 1110xxxx gives 3, 11110xxx gives 4. A stray continuation byte or other invalid lead
  // counts as one character, so the loop always advances. For "aé" the result is {"a", "é"}, the
  // second entry two bytes long.
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = (c & 0x80) == 0 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // substr clamps at the end of the text, so a sequence cut short by the end becomes a shorter
    // final entry instead of reading past it.
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Shows the ends of a secret only when at least as much stays hidden as is shown:
// a short value with four characters at each end would be nearly in the clear.
constexpr size_t MIN_PARTIAL_LENGTH = 16;

// Non-strings and empty strings read as unset, and fewer than 16 characters are fully starred.
// Otherwise the first four and last four characters frame "...". A 20-character key shows 8
// characters and hides 12; a 16-character one shows 8 and hides 8.
std::string maskSecret(const json& value) {
  if (!value.is_string() || value.get<std::string>().empty()) return "(not set)";
  auto chars = characters(value.get<std::string>());
  if (chars.size() < MIN_PARTIAL_LENGTH) return "********";
  std::string out;
  for (size_t i = 0; i < 4; ++i) out += chars[i];
  out += "...";
  for (size_t i = chars.size() - 4; i < chars.size(); ++i) out += chars[i];
  return out;
}

// A non-empty string member (what the configuration "holds").
bool has(const json& obj, const char* key) {
  // Each check guards the next, so a non-object, a missing key or a non-string value gives false
  // instead of throwing from get.
  return obj.is_object() && obj.contains(key) && obj[key].is_string() && !obj[key].get<std::string>().empty();
}

// Gives an empty string whenever has is false, so callers need not check the member's type first.
std::string text(const json& obj, const char* key) { return has(obj, key) ? obj[key].get<std::string>() : ""; }

// An unset variable and one holding only blanks both come back empty, which the callers treat as
// absent.
std::string env(const char* name) { return trim(platform::getEnv(name).value_or("")); }

// An option value that counts as given: present and not blank.
std::optional<std::string> given(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string t = trim(*value);
  if (t.empty()) return std::nullopt;
  // The value returned is trimmed, so " abc " is saved as "abc".
  return t;
}

// tokenArgument is the positional token as a plain string; whether it was typed is learned from
// the option count, not from its value.
struct SetOptions {
  std::string tokenArgument;
  std::optional<std::string> token, key, email, accountId, domain;
};

void runSet(const SetOptions& o, const CLI::Option* tokenArg) {
  // The first token present wins; one typed but blank would be saved as an empty
  // credential, so it is refused instead.
  std::optional<std::string> typed;
  // Order of precedence: positional token, then --token, then the global token option.
  if (tokenArg->count() > 0)
    typed = o.tokenArgument;
  else if (o.token)
    typed = o.token;
  else if (globals().token)
    typed = globals().token;
  const std::optional<std::string> token = given(typed);
  if (typed && !token) throw ValidationError("API token cannot be empty.");

  std::optional<std::string> key = given(o.key), email = given(o.email);
  const std::optional<std::string> accountId = given(o.accountId), domain = given(o.domain);

  std::optional<std::string> prompted;
  // Prompts only when neither a token nor a full key/email pair came from the command line; a lone
  // --key or --email does not count.
  if (!token && !(key && email)) {
    const json config = getConfig();
    const bool existing = has(config, "token") || (has(config, "apiKey") && has(config, "email"));
    // With credentials already stored, --account-id or --domain alone updates just those fields.
    // It leaves the stored credentials as they are and skips the prompt.
    if ((accountId || domain) && existing) {
      json update = json::object();
      if (accountId) update["accountId"] = *accountId;
      if (domain) update["defaultDomain"] = *domain;
      setConfig(update);
      if (accountId) success("Cloudflare Account ID saved: " + cyan(*accountId));
      if (domain) success("Default domain saved: " + cyan(*domain));
      return;
    }

    // Index 0 preselects the Global API Key choice; the returned string is the second element of
    // the chosen pair.
    const std::string method = selectList(
        "How would you like to authenticate with Cloudflare?",
        {{"⚡ Global API Key (Fastest — 0 dropdowns, copy 1 key from dashboard)", "key"},
         {"🔑 API Token (Scoped — custom token with specific permissions)", "token"}},
        0);
    if (method == "token") {
      prompted = trim(inputPassword("Enter your Cloudflare API token:", [](const std::string& answer) {
        return trim(answer).empty() ? std::optional<std::string>("API token cannot be empty.") : std::nullopt;
      }));
      // Clearing these makes the final branch save the prompted token even when a lone --key or
      // --email was also given.
      key.reset();
      email.reset();
    } else {
      // The prompted email and key replace any lone --key or --email, so the pair is complete
      // afterwards and keyAuth becomes true. The email check only looks for an '@'.
      email = trim(inputText("Enter your Cloudflare account email:", [](const std::string& answer) {
        return answer.find('@') == std::string::npos ? std::optional<std::string>("Valid email is required.")
                                                     : std::nullopt;
      }));
      key = trim(inputPassword("Enter your Global API Key (from Dashboard > API Tokens > Global API Key):",
                               [](const std::string& answer) {
                                 return trim(answer).empty() ? std::optional<std::string>("API key cannot be empty.")
                                                             : std::nullopt;
                               }));
    }
  }

  json update = json::object();
  // A key/email pair takes priority: given together with a token, the pair is saved and token is
  // written as null.
  const bool keyAuth = key && email;
  if (keyAuth) {
    update["apiKey"] = *key;
    update["email"] = *email;
    update["token"] = nullptr;
  } else {
    // Without a pair, either a token was given or the prompt branch set prompted, because the
    // other prompt outcomes return early or complete a pair.
    update["token"] = token ? *token : *prompted;
    update["apiKey"] = nullptr;
    update["email"] = nullptr;
  }
  if (accountId) update["accountId"] = *accountId;
  if (domain) update["defaultDomain"] = *domain;
  setConfig(update);

  if (keyAuth)
    success("Cloudflare Global API Key saved successfully for " + *email + ".");
  else
    success("Cloudflare API token saved successfully.");
  if (accountId) info("Cloudflare Account ID set to " + cyan(*accountId));
  if (domain) info("Default domain set to " + cyan(*domain));
}

void runShow() {
  json config = getConfig();
  if (!config.is_object()) config = json::object();
  const std::string envToken = env("CLOUDFLARE_API_TOKEN");
  const std::string envKey = env("CLOUDFLARE_API_KEY");
  const std::string envEmail = env("CLOUDFLARE_EMAIL");
  const std::string envAccount = env("CLOUDFLARE_ACCOUNT_ID");

  // A pair counts only when both halves come from the same place; a config apiKey with an
  // environment email does not make keyAuth true.
  const bool keyAuth = (has(config, "apiKey") && has(config, "email")) || (!envKey.empty() && !envEmail.empty());
  const bool credentials = has(config, "token") || !envToken.empty() || keyAuth;

  // Priority for the source: config token, then config apiKey, then environment token, then
  // environment key; the first match names it.
  std::string source = "(none)";
  if (has(config, "token"))
    source = "Config file (~/.orvane/config.json)";
  else if (has(config, "apiKey"))
    source = "Config file (~/.orvane/config.json - Global API Key)";
  else if (!envToken.empty())
    source = "Environment (CLOUDFLARE_API_TOKEN)";
  else if (!envKey.empty())
    source = "Environment (CLOUDFLARE_API_KEY)";

  // An empty environment token is wrapped as an empty JSON string, which maskSecret shows as "(not
  // set)".
  const std::string token = has(config, "token") ? maskSecret(config["token"]) : maskSecret(json(envToken));
  std::optional<std::string> apiKey;
  if (has(config, "apiKey"))
    apiKey = maskSecret(config["apiKey"]);
  else if (!envKey.empty())
    apiKey = maskSecret(json(envKey));
  std::optional<std::string> email;
  if (has(config, "email"))
    email = text(config, "email");
  else if (!envEmail.empty())
    email = envEmail;

  // JSON output starts from the full config so other stored fields stay visible. It prints even
  // when no credentials exist. token is always present, while apiKey and email are removed when
  // absent.
  if (outputFormat() == "json") {
    json shown = config;
    shown["token"] = token;
    if (apiKey)
      shown["apiKey"] = *apiKey;
    else
      shown.erase("apiKey");
    if (email)
      shown["email"] = *email;
    else
      shown.erase("email");
    shown["source"] = source;
    // Secrets inside each object-valued profile are masked the same way; non-object profiles are
    // left as they are.
    if (shown.contains("profiles") && shown["profiles"].is_object()) {
      for (auto& [name, profile] : shown["profiles"].items()) {
        if (!profile.is_object()) continue;
        for (const char* secret : {"token", "apiKey"})
          if (profile.contains(secret)) profile[secret] = maskSecret(profile[secret]);
      }
    }
    output(shown, {"json"});
    return;
  }

  // Only the table path warns; with no credentials it prints nothing else.
  if (!credentials) {
    warn("No API credentials configured. Set one using \"orvane config set\".");
    return;
  }

  auto row = [](const std::string& setting, const std::string& value) {
    return json{{"setting", setting}, {"value", value}};
  };
  json rows = json::array();
  // keyAuth decides which rows appear, so when a key/email pair is available a configured token is
  // not listed.
  if (keyAuth) {
    rows.push_back(row("Auth Type", "Global API Key"));
    rows.push_back(row("Account Email", email.value_or("N/A")));
    rows.push_back(row("API Key", apiKey.value_or("(not set)")));
  } else {
    rows.push_back(row("Auth Type", "API Token"));
    rows.push_back(row("API Token", token));
  }
  // The Account ID from the config file wins over CLOUDFLARE_ACCOUNT_ID; the default domain has no
  // environment fallback.
  if (has(config, "accountId"))
    rows.push_back(row("Account ID", text(config, "accountId")));
  else if (!envAccount.empty())
    rows.push_back(row("Account ID", envAccount));
  if (has(config, "defaultDomain")) rows.push_back(row("Default Domain", text(config, "defaultDomain")));
  rows.push_back(row("Source", source));
  output(rows, {outputFormat(), {"Setting", "Value"}, {"setting", "value"}});
}

}  // namespace

// Options live in shared_ptr objects captured by the actions, because the fields bound to the
// parser must outlive this function.
void registerConfigCommands(CLI::App& root) {
  CLI::App* config = addGroup(root, "config", "Manage CLI configuration and authentication");

  {
    auto o = std::make_shared<SetOptions>();
    auto* cmd = addCommand(*config, "set", "Set Cloudflare API credentials (supports API Token or Global API Key)");
    cmd->alias("set-token");
    auto* tokenArg = addArgument(cmd, "token", o->tokenArgument, "Cloudflare API token", false);
    addValueOption(cmd, "--token", "<token>", o->token, "Cloudflare API token");
    addValueOption(cmd, "--key", "<key>", o->key, "Cloudflare Global API Key");
    addValueOption(cmd, "--email", "<email>", o->email, "Cloudflare account email (for Global API Key)");
    addValueOption(cmd, "--account-id", "<id>", o->accountId, "Cloudflare Account ID (for Workers AI, Tunnels, R2, D1, KV)");
    addValueOption(cmd, "--domain", "<domain>", o->domain, "Default Cloudflare domain / zone");
    // tokenArg is captured so runSet can tell an omitted positional token from one typed as blank.
    setAction(cmd, [o, tokenArg] { runSet(*o, tokenArg); });
  }

  {
    auto* cmd = addCommand(*config, "show", "Show current CLI configuration");
    setAction(cmd, [] { runShow(); });
  }

  {
    auto* cmd = addCommand(*config, "reset", "Reset and clear CLI configuration");
    setAction(cmd, [] {
      // The prompt is skipped when confirmed() is true. It defaults to no, and declining leaves
      // the configuration untouched.
      if (!confirmed() && !confirmAction("Are you sure you want to reset your configuration?", false)) {
        info("Reset operation cancelled.");
        return;
      }
      resetConfig();
      success("Configuration has been reset successfully.");
    });
  }
}

}  // namespace orvane::commands
