/*
 * Registers the pagerules list, add, update and delete commands, which turn command-line options
 * into page-rule JSON for the api layer and print the result as a table or raw JSON. Every action
 * first resolves the domain to a zone id through client.getZoneId. The add and update commands
 * check the priority before any spinner starts. Helpers in the anonymous namespace either build
 * request bodies (urlTargets, buildAction) or flatten rule JSON into table cells (urlPatterns,
 * actionSummary). Update reads the whole rule list and merges the given options over the stored
 * rule, so fields that are not given are sent back unchanged.
 */
#include <cctype>
#include <memory>
#include <optional>

#include "api/client.h"
#include "api/pagerules.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/prompts.h"

namespace orvane::commands {

namespace {

using api::client;
using namespace utils;

// parseInt's reading: leading blanks, a sign, then digits; nullopt when no digit follows.
std::optional<long long> leadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  size_t digits = 0;
  // Reading stops after 18 digits, so n stays within long long and any further digits are ignored.
  // Example: "  -12abc" gives -12, while "", "+" and "abc" give nullopt.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 18; ++i, ++digits)
    n = n * 10 + (text[i] - '0');
  if (digits == 0) return std::nullopt;
  return negative ? -n : n;
}

// A priority that is not a number would go out as null; refuse it before any request.
std::optional<long long> parsePriority(const std::optional<std::string>& raw) {
  // An absent --priority is not an error; the request is then sent without a priority.
  if (!raw) return std::nullopt;
  auto n = leadingInteger(*raw);
  if (!n) throw ValidationError("Invalid priority \"" + *raw + "\". It must be a whole number.");
  return n;
}

json urlTargets(const std::string& pattern) {
  return json::array({{{"target", "url"}, {"constraint", {{"operator", "matches"}, {"value", pattern}}}}});
}

json buildAction(const std::string& type, const std::optional<std::string>& rawValue) {
  json action = {{"id", type}};
  // The action always carries its id; "value" is added only when api::parseActionValue returns
  // one.
  if (auto value = api::parseActionValue(type, rawValue)) action["value"] = *value;
  return action;
}

std::string urlPatterns(const json& rule) {
  const json targets = rule.value("targets", json());
  // Each target contributes its constraint value, or its whole compact JSON when it has none, and
  // the parts are joined by ", ". A missing or empty targets list shows as "N/A".
  if (!targets.is_array() || targets.empty()) return "N/A";
  std::string out;
  for (const auto& t : targets) {
    if (!out.empty()) out += ", ";
    const json constraint = t.is_object() ? t.value("constraint", json()) : json();
    if (constraint.is_object() && constraint.contains("value") && !constraint["value"].is_null())
      out += toText(constraint["value"]);
    else
      out += dumpCompact(t);
  }
  return out;
}

std::string actionSummary(const json& rule) {
  const json actions = rule.value("actions", json());
  // Actions are joined as "id (value)" entries separated by "; ". The parenthesis is left out when
  // the value is null or absent.
  if (!actions.is_array() || actions.empty()) return "N/A";
  std::string out;
  for (const auto& a : actions) {
    if (!out.empty()) out += "; ";
    out += field(a, "id");
    if (a.is_object() && a.contains("value") && !a["value"].is_null()) out += " (" + toText(a["value"]) + ")";
  }
  return out;
}

}  // namespace

void registerPageRulesCommands(CLI::App& root) {
  CLI::App* group = addGroup(root, "pagerules", "Manage Cloudflare Page Rules");

  {
    struct ListOptions {
      std::string domain, status;
    };
    // The block-local shared_ptr lives on inside the action lambda, so the fields handed to
    // addArgument and addValueOption still exist when the action reads them after parsing.
    auto o = std::make_shared<ListOptions>();
    auto* cmd = addCommand(*group, "list", "List Page Rules for a domain");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addValueOption(cmd, "--status", "<status>", o->status, "Filter by status (active, disabled, all)", "all");
    setAction(cmd, [o] {
      auto spinner = createSpinner("Fetching page rules for " + o->domain + "...");
      spinner->start();
      json rules;
      try {
        const std::string zoneId = client.getZoneId(o->domain);
        // "all" sends a null status instead of a filter value; any other text is passed through
        // unchanged.
        rules = api::listPageRules(zoneId, {{"status", o->status == "all" ? json(nullptr) : json(o->status)}});
      } catch (...) {
        spinner->fail("Failed to fetch page rules for " + o->domain + ".");
        throw;
      }
      spinner->stop();
      // An empty result returns here, before the JSON branch, so JSON output never prints an empty
      // array.
      if (!rules.is_array() || rules.empty()) {
        info("No page rules found for " + o->domain + ".");
        return;
      }
      if (outputFormat() == "json") {
        output(rules, {"json"});
        return;
      }
      json rows = json::array();
      // Each rule becomes one row, and a missing priority shows as "N/A".
      for (const auto& r : rules)
        rows.push_back({{"priority", field(r, "priority", "N/A")},
                        {"url", urlPatterns(r)},
                        {"actions", actionSummary(r)},
                        {"status", field(r, "status")},
                        {"id", field(r, "id")}});
      output(rows, {outputFormat(), {"Priority", "URL Pattern", "Actions", "Status", "ID"},
                    {"priority", "url", "actions", "status", "id"}});
    });
  }

  {
    struct AddOptions {
      std::string domain, url, status;
      std::optional<std::string> actionType, actionValue, priority;
    };
    auto o = std::make_shared<AddOptions>();
    auto* cmd = addCommand(*group, "add", "Create a new Page Rule");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addValueOption(cmd, "--url", "<url>", o->url, "URL pattern matching rule (e.g. \"*example.com/api/*\")", "")
        ->required();
    addValueOption(cmd, "--action-type", "<type>", o->actionType,
                   "Action type (e.g. forwarding_url, always_use_https, browser_cache_ttl)");
    addValueOption(cmd, "--action-value", "<val>", o->actionValue, "Value for the action (e.g. redirect URL, TTL seconds)");
    addValueOption(cmd, "--status", "<status>", o->status, "Rule status (active or disabled)", "active");
    addValueOption(cmd, "--priority", "<priority>", o->priority, "Rule priority/order (number)");
    setAction(cmd, [o] {
      // This runs outside the try block, so a bad priority throws before the spinner even starts.
      const auto priority = parsePriority(o->priority);
      auto spinner = createSpinner("Creating page rule for " + o->domain + "...");
      spinner->start();
      json created;
      try {
        const std::string zoneId = client.getZoneId(o->domain);
        // This check runs inside the try block after the zone lookup, so a missing --action-type
        // also marks the spinner failed.
        if (!o->actionType) throw ValidationError("At least one --action-type is required to create a page rule.");
        json rule = {{"targets", urlTargets(o->url)},
                     {"actions", json::array({buildAction(*o->actionType, o->actionValue)})},
                     {"status", o->status.empty() ? "active" : o->status}};
        if (priority) rule["priority"] = *priority;
        created = api::createPageRule(zoneId, rule);
      } catch (...) {
        spinner->fail("Failed to create page rule for " + o->domain + ".");
        throw;
      }
      spinner->succeed("Page rule created successfully for " + o->domain + ".");
      if (outputFormat() == "json") {
        output(created, {"json"});
        return;
      }
      // Any field missing from the response prints as "undefined".
      info("Rule ID: " + field(created, "id", "undefined"));
      info("Status: " + field(created, "status", "undefined"));
      info("Priority: " + field(created, "priority", "undefined"));
    });
  }

  {
    struct UpdateOptions {
      std::string domain, ruleId;
      std::optional<std::string> url, actionType, actionValue, status, priority;
    };
    auto o = std::make_shared<UpdateOptions>();
    auto* cmd = addCommand(*group, "update", "Update an existing Page Rule");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "rule-id", o->ruleId, "Page Rule ID");
    addValueOption(cmd, "--url", "<url>", o->url, "New URL pattern");
    addValueOption(cmd, "--action-type", "<type>", o->actionType, "New action type");
    addValueOption(cmd, "--action-value", "<val>", o->actionValue, "New action value");
    addValueOption(cmd, "--status", "<status>", o->status, "New status (active or disabled)");
    addValueOption(cmd, "--priority", "<priority>", o->priority, "New priority number");
    setAction(cmd, [o] {
      const auto priority = parsePriority(o->priority);
      auto spinner = createSpinner("Updating page rule " + o->ruleId + "...");
      spinner->start();
      json updated;
      try {
        const std::string zoneId = client.getZoneId(o->domain);
        // No status filter, so that a disabled rule is found as well.
        const json rules = api::listPageRules(zoneId, {{"status", nullptr}});
        // If no listed rule has this id, found stays an empty object, so the merge below sends
        // empty targets and actions and the status "active".
        json found = json::object();
        if (rules.is_array())
          for (const auto& r : rules)
            if (r.is_object() && field(r, "id") == o->ruleId) {
              found = r;
              break;
            }
        json rule = json::object();
        // Each option that is given replaces the stored field; otherwise the stored field is
        // copied into the rule that is submitted.
        rule["targets"] = o->url ? urlTargets(*o->url) : found.value("targets", json::array());
        rule["actions"] = o->actionType ? json::array({buildAction(*o->actionType, o->actionValue)})
                                        : found.value("actions", json::array());
        // Status is chosen in this order: a non-empty --status, then a truthy stored status, then
        // "active".
        if (o->status && !o->status->empty())
          rule["status"] = *o->status;
        else if (found.contains("status") && truthy(found["status"]))
          rule["status"] = found["status"];
        else
          rule["status"] = "active";
        // Priority is left out entirely when neither the option nor the stored rule has one.
        if (priority)
          rule["priority"] = *priority;
        else if (found.contains("priority") && !found["priority"].is_null())
          rule["priority"] = found["priority"];
        updated = api::updatePageRule(zoneId, o->ruleId, rule);
      } catch (...) {
        spinner->fail("Failed to update page rule " + o->ruleId + ".");
        throw;
      }
      spinner->succeed("Page rule " + o->ruleId + " updated successfully.");
      // Outside JSON mode, only the success line is printed.
      if (outputFormat() == "json") output(updated, {"json"});
    });
  }

  {
    struct DeleteOptions {
      std::string domain, ruleId;
    };
    auto o = std::make_shared<DeleteOptions>();
    auto* cmd = addCommand(*group, "delete", "Delete a Page Rule");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "rule-id", o->ruleId, "Page Rule ID");
    setAction(cmd, [o] {
      // The zone lookup happens before the prompt, so an unknown domain fails without asking.
      const std::string zoneId = client.getZoneId(o->domain);
      // The prompt is skipped when confirmed() is true; a declined prompt returns without any
      // delete request.
      if (!confirmed() &&
          !confirmAction("Are you sure you want to delete page rule " + o->ruleId + " from " + o->domain + "?", false)) {
        info("Delete operation cancelled.");
        return;
      }
      auto spinner = createSpinner("Deleting page rule " + o->ruleId + "...");
      spinner->start();
      try {
        api::deletePageRule(zoneId, o->ruleId);
      } catch (...) {
        // On failure the spinner is only stopped, not marked failed, before the error is rethrown.
        spinner->stop();
        throw;
      }
      spinner->succeed("Page rule " + o->ruleId + " deleted successfully.");
    });
  }
}

}  // namespace orvane::commands
