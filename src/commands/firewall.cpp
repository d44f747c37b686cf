/*
 * Registers the firewall group and its commands. It lists WAF custom rules and rate limit rules
 * through addRuleListCommand and adds and deletes WAF rules. It also lists IP access rules, adds
 * block, allow and challenge commands built from AccessMode descriptions, and deletes access rules
 * through unblock. Each action resolves the domain to a zone ID and calls the matching api
 * function under a spinner that is failed or stopped before an error is rethrown. Results print as
 * raw JSON or a table depending on outputFormat. The WAF and rate limit listings share
 * printRuleTable, and the three access commands differ only in their AccessMode strings.
 */
#include <algorithm>
#include <memory>
#include <optional>

#include "api/client.h"
#include "api/firewall.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/prompts.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using api::client;
using namespace utils;

// Joins the actions with ", " for help text and error messages; an empty list gives an empty
// string.
std::string wafActionList() {
  std::string out;
  for (auto a : api::VALID_WAF_ACTIONS) out += (out.empty() ? "" : ", ") + std::string(a);
  return out;
}

// Returns the fallback when the object, its outer member or that member's object form is missing;
// otherwise field applies the fallback to the inner member.
std::string nested(const json& object, const char* outer, const char* inner, const std::string& fallback = "") {
  if (!object.is_object() || !object.contains(outer) || !object[outer].is_object()) return fallback;
  return field(object[outer], inner, fallback);
}

// The rules and ratelimit listings share one table.
void printRuleTable(const json& rules) {
  json rows = json::array();
  for (const auto& r : rules) {
    const std::string description = field(r, "description");
    // Only an explicit boolean false reads as disabled; a missing or non-boolean enabled shows
    // "Yes".
    const bool disabled = r.is_object() && r.contains("enabled") && r["enabled"].is_boolean() && !r["enabled"].get<bool>();
    rows.push_back({{"id", field(r, "id")},
                    {"description", description.empty() ? "N/A" : description},
                    {"action", field(r, "action")},
                    {"expression", field(r, "expression")},
                    {"enabled", disabled ? "No" : "Yes"}});
  }
  output(rows, {outputFormat(), {"ID", "Description", "Action", "Expression", "Enabled"},
                {"id", "description", "action", "expression", "enabled"}});
}

// what goes into the fetching and empty-result messages, failWhat into the failure message; list
// receives the zone ID and returns the rules.
void addRuleListCommand(CLI::App& group, const std::string& name, const std::string& description,
                        const std::string& what, const std::string& failWhat, json (*list)(const std::string&)) {
  auto domain = std::make_shared<std::string>();
  auto* cmd = addCommand(group, name, description);
  addArgument(cmd, "domain", *domain, "Domain name");
  // [=] copies the strings, the function pointer and the domain pointer into the action, so
  // nothing refers to this function's parameters after it returns.
  setAction(cmd, [=] {
    auto spinner = createSpinner("Fetching " + what + " for " + *domain + "...");
    spinner->start();
    json rules;
    try {
      rules = list(client.getZoneId(*domain));
    } catch (...) {
      spinner->fail("Failed to fetch " + failWhat + " for " + *domain + ".");
      throw;
    }
    spinner->stop();
    if (!rules.is_array() || rules.empty()) {
      info("No " + what + " found for " + *domain + ".");
      return;
    }
    if (outputFormat() == "json") {
      output(rules, {"json"});
      return;
    }
    printRuleTable(rules);
  });
}

// mode is the value sent to the API and can differ from the command name: allow sends "whitelist".
struct AccessMode {
  const char* command;
  const char* description;
  const char* ipHelp;
  const char* notesHelp;
  const char* notesDefault;
  const char* mode;
  const char* spinnerVerb;  // "Blocking"
  const char* successFormat;  // {ip} and {domain} filled in
  const char* failVerb;     // "block"
};

void addAccessRuleCommand(CLI::App& group, const AccessMode& m) {
  struct Options {
    std::string domain, ip, notes;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(group, m.command, m.description);
  addArgument(cmd, "domain", o->domain, "Domain name");
  addArgument(cmd, "ip", o->ip, m.ipHelp);
  addValueOption(cmd, "--notes", "<notes>", o->notes, m.notesHelp, m.notesDefault);
  // m is copied into the action, and its pointers refer to the string literals passed at
  // registration.
  setAction(cmd, [o, m] {
    // The IP is validated before the spinner starts and before any network call.
    if (!validateIP(o->ip)) throw ValidationError("Invalid IP address format: \"" + o->ip + "\"");
    const std::string on = o->ip + " on " + o->domain;
    auto spinner = createSpinner(std::string(m.spinnerVerb) + " IP " + on + "...");
    spinner->start();
    json created;
    try {
      const std::string zoneId = client.getZoneId(o->domain);
      // The configuration carries the IP as value, with the target taken from api::addressTarget
      // for that address.
      created = api::createAccessRule(
          zoneId, {{"mode", m.mode},
                   {"configuration", {{"target", api::addressTarget(o->ip)}, {"value", o->ip}}},
                   {"notes", o->notes}});
    } catch (...) {
      spinner->fail("Failed to " + std::string(m.failVerb) + " IP " + on + ".");
      throw;
    }
    // Each successFormat must contain both {ip} and {domain}, because a find returning npos would
    // make replace throw std::out_of_range.
    std::string line = m.successFormat;
    line.replace(line.find("{ip}"), 4, o->ip);
    line.replace(line.find("{domain}"), 8, o->domain);
    spinner->succeed(line);
    if (outputFormat() == "json") {
      output(created, {"json"});
      return;
    }
    // Without an id in the response, the line reads "undefined".
    info("Rule ID: " + field(created, "id", "undefined"));
  });
}

}  // namespace

void registerFirewallCommands(CLI::App& root) {
  CLI::App* group = addGroup(root, "firewall", "Manage WAF custom rules, IP access rules, and rate limiting");

  addRuleListCommand(*group, "rules", "List WAF custom rules for a domain", "WAF custom rules", "WAF rules",
                     api::listWAFRules);

  {
    struct AddOptions {
      std::string domain, expression, action, description;
    };
    auto o = std::make_shared<AddOptions>();
    auto* cmd = addCommand(*group, "add-rule", "Add a custom WAF rule to a domain");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addValueOption(cmd, "--expression", "<expression>", o->expression,
                   "Rule expression (e.g. '(http.request.uri.path contains \"/admin\")')", "")
        ->required();
    addValueOption(cmd, "--action", "<action>", o->action, "Action to take (" + wafActionList() + ")", "")->required();
    addValueOption(cmd, "--description", "<description>", o->description, "Description for the rule", "");
    setAction(cmd, [o] {
      // The action is trimmed and lower-cased before matching, so surrounding spaces and capitals
      // do not matter; the error repeats the text as typed.
      const std::string action = toLower(trim(o->action));
      if (std::find(api::VALID_WAF_ACTIONS.begin(), api::VALID_WAF_ACTIONS.end(), action) ==
          api::VALID_WAF_ACTIONS.end())
        throw ValidationError("Invalid WAF action \"" + o->action + "\". Supported actions: " + wafActionList());
      auto spinner = createSpinner("Adding WAF rule to " + o->domain + "...");
      spinner->start();
      json ruleset;
      try {
        const std::string zoneId = client.getZoneId(o->domain);
        // New rules are always sent enabled; the response is kept only for JSON output.
        ruleset = api::createWAFRule(zoneId, {{"expression", o->expression},
                                              {"action", action},
                                              {"description", o->description},
                                              {"enabled", true}});
      } catch (...) {
        spinner->fail("Failed to add WAF rule to " + o->domain + ".");
        throw;
      }
      spinner->succeed("WAF rule added successfully to " + o->domain + ".");
      // In table mode only the success line is printed.
      if (outputFormat() == "json") output(ruleset, {"json"});
    });
  }

  {
    struct DeleteOptions {
      std::string domain, ruleId;
      std::optional<std::string> rulesetId;
    };
    auto o = std::make_shared<DeleteOptions>();
    auto* cmd = addCommand(*group, "delete-rule", "Delete a custom WAF rule");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "rule-id", o->ruleId, "WAF rule ID");
    addValueOption(cmd, "--ruleset-id", "<id>", o->rulesetId, "Optional ruleset ID");
    setAction(cmd, [o] {
      // The zone is resolved before asking, so an unknown domain fails without a prompt.
      const std::string zoneId = client.getZoneId(o->domain);
      if (!confirmed() &&
          !confirmAction("Are you sure you want to delete WAF rule " + o->ruleId + " from " + o->domain + "?", false)) {
        info("Delete operation cancelled.");
        return;
      }
      auto spinner = createSpinner("Deleting WAF rule " + o->ruleId + "...");
      spinner->start();
      try {
        // Without --ruleset-id, an empty string is passed as the ruleset ID.
        api::deleteWAFRule(zoneId, o->rulesetId.value_or(""), o->ruleId);
      } catch (...) {
        spinner->stop();
        throw;
      }
      spinner->succeed("WAF rule " + o->ruleId + " deleted successfully.");
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*group, "access-rules", "List IP access rules for a domain");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Fetching IP access rules for " + *domain + "...");
      spinner->start();
      json rules;
      try {
        rules = api::listAccessRules(client.getZoneId(*domain));
      } catch (...) {
        spinner->fail("Failed to fetch IP access rules for " + *domain + ".");
        throw;
      }
      spinner->stop();
      if (!rules.is_array() || rules.empty()) {
        info("No IP access rules found for " + *domain + ".");
        return;
      }
      if (outputFormat() == "json") {
        output(rules, {"json"});
        return;
      }
      json rows = json::array();
      for (const auto& r : rules)
        rows.push_back({{"id", field(r, "id")},
                        {"target", nested(r, "configuration", "target", "ip")},
                        {"value", nested(r, "configuration", "value")},
                        {"mode", field(r, "mode")},
                        {"notes", field(r, "notes")}});
      output(rows, {outputFormat(), {"ID", "Target", "Value", "Mode", "Notes"}, {"id", "target", "value", "mode", "notes"}});
    });
  }

  addAccessRuleCommand(*group, {"block", "Block an IP address for a domain", "IPv4 or IPv6 address to block",
                                "Note/reason for blocking", "Blocked via CLI", "block", "Blocking",
                                "IP {ip} blocked successfully on {domain}.", "block"});
  // The allow command sends "whitelist" as its mode.
  addAccessRuleCommand(*group, {"allow", "Allow (whitelist) an IP address for a domain", "IPv4 or IPv6 address to allow",
                                "Note/reason for allowing", "Allowed via CLI", "whitelist", "Allowing",
                                "IP {ip} whitelisted successfully on {domain}.", "allow"});
  addAccessRuleCommand(*group, {"challenge", "Challenge an IP address with Managed Challenge",
                                "IPv4 or IPv6 address to challenge", "Note/reason", "Challenged via CLI", "challenge",
                                "Challenging", "Challenge rule created for IP {ip} on {domain}.", "challenge"});

  {
    struct UnblockOptions {
      std::string domain, ruleId;
    };
    auto o = std::make_shared<UnblockOptions>();
    auto* cmd = addCommand(*group, "unblock", "Delete an IP access rule");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "rule-id", o->ruleId, "Access rule ID");
    setAction(cmd, [o] {
      // As with delete-rule, the zone lookup happens before confirmation, so a bad domain fails
      // first.
      const std::string zoneId = client.getZoneId(o->domain);
      if (!confirmed() && !confirmAction("Are you sure you want to delete access rule " + o->ruleId + "?", false)) {
        info("Delete operation cancelled.");
        return;
      }
      auto spinner = createSpinner("Deleting access rule " + o->ruleId + "...");
      spinner->start();
      try {
        api::deleteAccessRule(zoneId, o->ruleId);
      } catch (...) {
        spinner->stop();
        throw;
      }
      spinner->succeed("Access rule " + o->ruleId + " deleted successfully.");
    });
  }

  // Rate limit rules use the same table columns as WAF custom rules.
  addRuleListCommand(*group, "ratelimit", "List rate limit rules for a domain", "rate limit rules", "rate limit rules",
                     api::listRateLimitRules);
}

}  // namespace orvane::commands
