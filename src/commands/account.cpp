/*
 * Registers the "account" command group with its "info" and "members" subcommands. Each action
 * takes the account id from --account-id or, failing that, from the first account the credentials
 * can list. It then fetches through the api layer under a spinner and prints either the raw JSON
 * or a table. memberRow flattens one member record into the table's text columns and fills any
 * gaps with "N/A". Option values live in shared_ptr state that the action lambdas capture, so what
 * the parser writes at parse time is still there when the action runs.
 */
#include <memory>
#include <optional>
#include <string>

#include "api/account.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using namespace utils;

// The first account the credentials can see; these commands deliberately ignore
// the configured account id.
std::string firstAccountId(const std::string& noneMessage) {
  const json accounts = api::getAccounts();
  // A result that is not an array, or an empty list, throws ValidationError with the caller's
  // message, which differs between the two commands.
  if (!accounts.is_array() || accounts.empty()) throw ValidationError(noneMessage);
  return field(accounts[0], "id");
}

std::string accountIdFrom(const std::optional<std::string>& option, const std::string& noneMessage) {
  // An empty --account-id counts as absent and falls back to the first account.
  if (option && !option->empty()) return *option;
  return firstAccountId(noneMessage);
}

json memberRow(const json& member) {
  // When the member or its user is not an object, user is null, so the name stays "N/A" and the
  // e-mail comes from the member record.
  const json user = member.is_object() ? member.value("user", json()) : json();
  std::string name = "N/A";
  if (user.is_object()) {
    // The two parts are joined and then trimmed, so a first name with no last name gives only the
    // first name, with no trailing blank.
    std::string joined = trim(field(user, "first_name") + " " + field(user, "last_name"));
    if (!joined.empty()) name = joined;
  }
  std::string email = field(user, "email");
  // The e-mail is taken from the user first, then from the member itself, and is "N/A" when both
  // are empty.
  if (email.empty()) email = field(member, "email");
  if (email.empty()) email = "N/A";

  std::string role = "N/A";
  const json roles = member.is_object() ? member.value("roles", json()) : json();
  // Role names are joined with ", ". An object gives its name, a null entry gives empty text and
  // anything else gives its text, so [{"name":"Admin"},"Billing"] becomes "Admin, Billing". An
  // empty array gives an empty role, not "N/A".
  if (roles.is_array()) {
    role.clear();
    for (size_t i = 0; i < roles.size(); ++i) {
      if (i) role += ", ";
      role += roles[i].is_object() ? field(roles[i], "name") : roles[i].is_null() ? "" : toText(roles[i]);
    }
  }
  // Only a JSON boolean true shows "Yes"; a missing field or any other value shows "No".
  const bool twoFactor = user.is_object() && user.value("two_factor_authentication_enabled", json()) == json(true);
  // The status defaults to "accepted" when the member has none.
  return {{"name", name},
          {"email", email},
          {"role", role},
          {"status", field(member, "status", "accepted")},
          {"twoFactor", twoFactor ? "Yes" : "No"},
          {"id", field(member, "id")}};
}

}  // namespace

void registerAccountCommands(CLI::App& root) {
  CLI::App* account = addGroup(root, "account", "Manage Cloudflare account and member access");

  {
    // The optional is held in a shared_ptr because the option binds to it and the action reads it
    // after this function has returned.
    auto accountId = std::make_shared<std::optional<std::string>>();
    auto* cmd = addCommand(*account, "info", "Show Cloudflare account details");
    addValueOption(cmd, "--account-id", "<id>", *accountId, "Cloudflare Account ID (defaults to first account)");
    setAction(cmd, [accountId] {
      auto spinner = createSpinner("Fetching account details...");
      spinner->start();
      json details;
      try {
        details = api::getAccountDetails(
            accountIdFrom(*accountId, "No Cloudflare accounts accessible with this token."));
      } catch (...) {
        // The spinner is marked as failed and the exception is rethrown, so the caller's error
        // handling reports the cause.
        spinner->fail("Failed to fetch account details.");
        throw;
      }
      spinner->stop();
      // JSON output prints the raw account details and skips the table.
      if (outputFormat() == "json") {
        output(details, {"json"});
        return;
      }
      const json settings = details.is_object() ? details.value("settings", json()) : json();
      // 2FA counts as enforced only when settings.enforce_twofactor is the boolean true.
      const bool enforced =
          settings.is_object() && settings.value("enforce_twofactor", json()) == json(true);
      auto row = [](const std::string& p, const std::string& v) { return json{{"property", p}, {"value", v}}; };
      json rows = json::array({
          row("Account ID", field(details, "id")),
          row("Account Name", field(details, "name")),
          row("Type", field(details, "type", "standard")),
          row("Created On", field(details, "created_on", "N/A")),
          row("Enforce 2FA", enforced ? "Yes" : "No"),
      });
      // Headers pair with row keys by position.
      output(rows, {outputFormat(), {"Property", "Value"}, {"property", "value"}});
    });
  }

  {
    auto accountId = std::make_shared<std::optional<std::string>>();
    auto* cmd = addCommand(*account, "members", "List members in a Cloudflare account");
    addValueOption(cmd, "--account-id", "<id>", *accountId, "Cloudflare Account ID (defaults to first account)");
    setAction(cmd, [accountId] {
      auto spinner = createSpinner("Fetching account members...");
      spinner->start();
      json members;
      try {
        members = api::listAccountMembers(accountIdFrom(
            *accountId, "No Cloudflare accounts accessible with this token. Please specify --account-id."));
      } catch (...) {
        spinner->fail("Failed to fetch account members.");
        throw;
      }
      spinner->stop();
      // The empty check comes before the format check, so even in JSON mode an empty list prints
      // the message rather than [].
      if (!members.is_array() || members.empty()) {
        info("No account members found.");
        return;
      }
      if (outputFormat() == "json") {
        output(members, {"json"});
        return;
      }
      json rows = json::array();
      for (const auto& m : members) rows.push_back(memberRow(m));
      output(rows, {outputFormat(),
                    {"Name", "Email", "Role", "Status", "2FA Enabled", "ID"},
                    {"name", "email", "role", "status", "twoFactor", "id"}});
    });
  }
}

}  // namespace orvane::commands
