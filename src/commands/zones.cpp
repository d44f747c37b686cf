/*
 * Implements the "zones" command group: each subcommand binds its arguments and options into heap
 * storage owned by its action, and the action calls the zone API behind a spinner and prints
 * either raw JSON or a table or info lines, depending on outputFormat(). A spinner that fails is
 * closed before the original exception is rethrown, so the caller still sees the real error. Two
 * helpers shape data on the way through: planName reads a plan label out of a zone object, and
 * parseNumber with convertSettingValue turns typed text into a typed JSON value for setting
 * updates.
 */
#include <cctype>
#include <memory>
#include <optional>
#include <regex>

#include "api/client.h"
#include "api/zones.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "commands/zones.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/prompts.h"
#include "utils/terminal.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using api::client;
using namespace utils;

// Accepts either an object plan with a non-empty string "name" or a plain non-empty string plan,
// and otherwise falls back to "Free". For example, {"plan":{"name":"Pro"}} gives "Pro",
// {"plan":"Biz"} gives "Biz", and both {"plan":{}} and a zone with no "plan" give "Free".
std::string planName(const json& zone) {
  if (!zone.is_object() || !zone.contains("plan")) return "Free";
  const json& plan = zone["plan"];
  if (plan.is_object() && plan.contains("name") && plan["name"].is_string() && !plan["name"].get<std::string>().empty())
    return plan["name"].get<std::string>();
  if (plan.is_string() && !plan.get<std::string>().empty()) return plan.get<std::string>();
  return "Free";
}

// A complete number as JavaScript's Number() reads it (no Infinity).
std::optional<json> parseNumber(const std::string& raw) {
  // Trimming first lets " 42 " read as 42; blank or all-space input is not a number.
  const std::string text = trim(raw);
  if (text.empty()) return std::nullopt;
  // Prefixed integers are read as unsigned in their base, so "0x1F" gives 31, "0o17" gives 15 and
  // "0b101" gives 5; a sign or fraction with a prefix does not match here.
  static const std::regex radix("^0([xX][0-9a-fA-F]+|[oO][0-7]+|[bB][01]+)$");
  if (std::regex_match(text, radix)) {
    int base = std::tolower(static_cast<unsigned char>(text[1])) == 'x' ? 16 : std::tolower(static_cast<unsigned char>(text[1])) == 'o' ? 8 : 2;
    try {
      // A value too large for unsigned long long makes stoull throw, which yields nullopt rather
      // than a wrapped number.
      return json(std::stoull(text.substr(2), nullptr, base));
    } catch (...) {
      return std::nullopt;
    }
  }
  // Accepts forms such as "1.", ".5", "-3" and "2e-4", but not a bare "." or "e5"; anything else,
  // such as "12abc", is not a number.
  static const std::regex decimal("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$");
  if (!std::regex_match(text, decimal)) return std::nullopt;
  static const std::regex integer("^[+-]?\\d+$");
  if (std::regex_match(text, integer)) {
    try {
      // If stoll reports the text as out of range, the exception is swallowed and the text is
      // tried again below as a double.
      return json(static_cast<std::int64_t>(std::stoll(text)));
    } catch (...) {
    }
  }
  try {
    double d = std::stod(text);
    // Whole values under 9e15 in magnitude become integers, so "1e3" gives 1000 and "2.0" gives 2,
    // while "1.5" stays the double 1.5.
    if (d == static_cast<double>(static_cast<std::int64_t>(d)) && std::abs(d) < 9e15) return json(static_cast<std::int64_t>(d));
    return json(d);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// The checks run in a fixed order, so earlier readings win: "TRUE" or "false" in any case become
// booleans, a "d.d" version for min_tls_version stays text, numbers come next, then any JSON text,
// and last the raw string. For example, "on" fails every check and is sent as "on", "null" becomes
// JSON null, and "1.2" for any other key becomes 1.2.
json convertSettingValue(const std::string& key, const std::string& text) {
  const std::string lowered = toLower(text);
  if (lowered == "true") return true;
  if (lowered == "false") return false;
  // The API takes TLS versions as text ("1.2"), never as numbers.
  static const std::regex version("^\\s*\\d+\\.\\d+\\s*$");
  // The regex tolerates surrounding spaces, and trim removes them, so " 1.3 " is sent as "1.3".
  if (key == "min_tls_version" && std::regex_match(text, version)) return trim(text);
  if (auto number = parseNumber(text)) return *number;
  try {
    // Lets users pass structured values such as {"enabled":true} or ["a","b"], or a quoted string
    // to force text.
    return json::parse(text);
  } catch (const json::parse_error&) {
    return text;
  }
}

// Each block keeps its parsed values in a shared_ptr because the option binders write through a
// reference; the action lambda holds a copy, which keeps that storage alive after this function
// returns.
void registerZoneCommands(CLI::App& root) {
  CLI::App* zones = addGroup(root, "zones", "Manage Cloudflare zones (domains)");

  {
    auto status = std::make_shared<std::optional<std::string>>();
    auto* cmd = addCommand(*zones, "list", "List all zones (domains) in your Cloudflare account");
    addValueOption(cmd, "--status", "<status>", *status, "Filter zones by status (e.g. active, pending)");
    setAction(cmd, [status] {
      auto spinner = createSpinner("Fetching zones...");
      spinner->start();
      json result;
      try {
        json params = json::object();
        if (*status) params["status"] = **status;
        result = api::listZones(params);
      } catch (...) {
        spinner->fail("Failed to fetch zones.");
        throw;
      }
      spinner->stop();
      // The emptiness check comes before the format check, so an empty result prints "No zones
      // found." even when JSON output is requested.
      if (!result.is_array() || result.empty()) {
        info("No zones found.");
        return;
      }
      if (outputFormat() == "json") {
        output(result, {"json"});
        return;
      }
      json rows = json::array();
      for (const auto& z : result)
        rows.push_back({{"name", field(z, "name")},
                        {"status", field(z, "status")},
                        {"plan", planName(z)},
                        {"nameServers", joinList(z.value("name_servers", json()))}});
      // Rows are flattened to strings, with name servers joined into one cell, so the table and
      // other non-JSON formats get the four listed columns in this order.
      output(rows, {outputFormat(), {"Name", "Status", "Plan", "Name Servers"}, {"name", "status", "plan", "nameServers"}});
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*zones, "show", "Show detailed information for a specific zone");
    addArgument(cmd, "domain", *domain, "Domain name (e.g. example.com)");
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Fetching zone details for " + *domain + "...");
      spinner->start();
      json zone;
      try {
        zone = api::getZoneByDomain(*domain);
      } catch (...) {
        spinner->fail("Failed to fetch zone details for " + *domain + ".");
        throw;
      }
      spinner->stop();
      if (outputFormat() == "json") {
        output(zone, {"json"});
        return;
      }
      auto row = [](const std::string& p, const std::string& v) { return json{{"property", p}, {"value", v}}; };
      json rows = json::array({
          row("ID", field(zone, "id")),
          row("Name", field(zone, "name")),
          row("Status", field(zone, "status")),
          row("Plan", planName(zone)),
          row("Type", field(zone, "type", "full")),
          row("Paused", yesNo(zone.value("paused", json()))),
          row("Name Servers", joinList(zone.value("name_servers", json()))),
          row("Original Name Servers", joinList(zone.value("original_name_servers", json()))),
          row("Created On", field(zone, "created_on", "N/A")),
          row("Modified On", field(zone, "modified_on", "N/A")),
      });
      output(rows, {outputFormat(), {"Property", "Value"}, {"property", "value"}});
    });
  }

  {
    struct AddOptions {
      std::string domain;
      std::optional<std::string> accountId;
      bool jumpStart = false;
    };
    auto o = std::make_shared<AddOptions>();
    auto* cmd = addCommand(*zones, "add", "Add a new domain to Cloudflare");
    addArgument(cmd, "domain", o->domain, "Domain name to add (e.g. example.com)");
    addValueOption(cmd, "--account-id", "<id>", o->accountId, "Cloudflare Account ID (optional if only one account exists)");
    addFlag(cmd, "--jump-start", o->jumpStart, "Automatically attempt to fetch existing DNS records");
    setAction(cmd, [o] {
      // The domain is rejected locally before any spinner or network call is made.
      if (!validateDomain(o->domain)) throw ValidationError("Invalid domain name format: \"" + o->domain + "\"");
      auto spinner = createSpinner("Adding zone " + o->domain + "...");
      spinner->start();
      json zone;
      try {
        // An absent --account-id is passed as JSON null, leaving the account choice to
        // api::createZone.
        zone = api::createZone(o->domain, o->accountId ? json(*o->accountId) : json(nullptr), o->jumpStart);
      } catch (...) {
        spinner->fail("Failed to add zone " + o->domain + ".");
        throw;
      }
      spinner->succeed("Zone " + o->domain + " created successfully.");
      if (outputFormat() == "json") {
        output(zone, {"json"});
        return;
      }
      info("Zone ID: " + field(zone, "id"));
      info("Status: " + field(zone, "status"));
      const json ns = zone.value("name_servers", json());
      if (ns.is_array() && !ns.empty()) {
        std::string text = "Assigned Name Servers:";
        for (const auto& n : ns) text += "\n  " + toText(n);
        info(text);
      }
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*zones, "delete", "Delete a zone from Cloudflare");
    addArgument(cmd, "domain", *domain, "Domain name to delete");
    setAction(cmd, [domain] {
      // The zone ID is resolved before asking for confirmation so the prompt can show it; an
      // unknown domain fails here, and nothing has been deleted at that point.
      const std::string zoneId = client.getZoneId(*domain);
      // The prompt is skipped when confirmed() is true; otherwise it defaults to "no", so just
      // pressing Enter cancels.
      if (!confirmed() &&
          !confirmAction("Are you sure you want to delete zone \"" + *domain + "\" (" + zoneId + ")? This cannot be undone.",
                         false)) {
        info("Delete operation cancelled.");
        return;
      }
      auto spinner = createSpinner("Deleting zone " + *domain + "...");
      spinner->start();
      try {
        api::deleteZone(zoneId);
      } catch (...) {
        spinner->stop();
        throw;
      }
      spinner->succeed("Zone " + *domain + " has been permanently deleted.");
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*zones, "status", "Check activation status and trigger activation re-check");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Checking activation status for " + *domain + "...");
      spinner->start();
      std::string zoneId;
      json zone;
      try {
        zoneId = client.getZoneId(*domain);
        // The activation check's result is discarded; the status shown comes from a fresh getZone
        // call made after the re-check was requested.
        api::getActivationCheck(zoneId);
        zone = api::getZone(zoneId);
      } catch (...) {
        spinner->fail("Failed to check activation status for " + *domain + ".");
        throw;
      }
      spinner->stop();
      const std::string status = field(zone, "status");
      if (outputFormat() == "json") {
        json out = {{"zoneId", zoneId}, {"status", zone.value("status", json())}};
        // "nameServers" is added only when the zone has a non-null list, so it is absent from the
        // JSON rather than null.
        if (zone.contains("name_servers") && !zone["name_servers"].is_null()) out["nameServers"] = zone["name_servers"];
        output(out, {"json"});
        return;
      }
      info("Domain: " + field(zone, "name"));
      info("Status: " + status);
      if (status != "active") {
        warn("Zone is currently " + status +
             ". Please make sure your domain's registrar is pointing to these nameservers:");
        const json ns = zone.value("name_servers", json());
        if (ns.is_array())
          for (const auto& n : ns) info("  • " + toText(n));
      } else {
        success("Zone " + *domain + " is active and properly configured.");
      }
      info("Activation re-check initiated with Cloudflare.");
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*zones, "settings", "List all settings for a zone");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Fetching settings for " + *domain + "...");
      spinner->start();
      json settings;
      try {
        // Zone ID lookup and settings fetch share one try block, so a failure in either marks the
        // spinner failed.
        settings = api::getZoneSettings(client.getZoneId(*domain));
      } catch (...) {
        spinner->fail("Failed to fetch settings for " + *domain + ".");
        throw;
      }
      spinner->stop();
      if (outputFormat() == "json") {
        output(settings, {"json"});
        return;
      }
      json rows = json::array();
      if (settings.is_array())
        for (const auto& s : settings) {
          std::string value;
          if (s.contains("value")) {
            const json& v = s["value"];
            // Structured and null values are shown as compact JSON and scalars as text; a setting
            // with no "value" key shows an empty cell.
            value = (v.is_object() || v.is_array() || v.is_null()) ? dumpCompact(v) : toText(v);
          }
          rows.push_back({{"id", field(s, "id")},
                          {"value", value},
                          {"editable", yesNo(s.value("editable", json()))},
                          {"modified", field(s, "modified_on", "N/A")}});
        }
      output(rows, {outputFormat(), {"Setting ID", "Value", "Editable", "Modified On"}, {"id", "value", "editable", "modified"}});
    });
  }

  {
    struct SettingOptions {
      std::string domain, key, value;
    };
    auto o = std::make_shared<SettingOptions>();
    auto* cmd = addCommand(*zones, "setting", "Get or update a specific zone setting");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "key", o->key, "Setting ID (e.g. ssl, security_level, development_mode)");
    // The final false makes the value argument optional, which switches the action between reading
    // and updating.
    auto* valueArg = addArgument(cmd, "value", o->value, "New value for the setting (leave empty to get current value)", false);
    setAction(cmd, [o, valueArg] {
      const std::string zoneId = client.getZoneId(o->domain);
      // count() tells an omitted value apart from one given as an empty string, so "" still goes
      // down the update path.
      if (valueArg->count() == 0) {
        auto spinner = createSpinner("Fetching setting \"" + o->key + "\" for " + o->domain + "...");
        spinner->start();
        json settings;
        try {
          settings = api::getZoneSettings(zoneId);
        } catch (...) {
          spinner->stop();
          throw;
        }
        spinner->stop();
        // found points into settings, which stays in scope until the function returns, so the
        // pointer stays valid for the output below.
        const json* found = nullptr;
        if (settings.is_array())
          for (const auto& s : settings)
            if (s.is_object() && s.contains("id") && s["id"].is_string() && s["id"].get<std::string>() == o->key) {
              found = &s;
              break;
            }
        if (!found) {
          warn("Setting \"" + o->key + "\" not found for zone " + o->domain + ".");
          return;
        }
        if (outputFormat() == "json") {
          output(*found, {"json"});
          return;
        }
        const json v = found->value("value", json());
        info("Setting: " + field(*found, "id"));
        info("Value: " + ((v.is_object() || v.is_array() || v.is_null()) ? dumpJSON(v, 2) : toText(v)));
        info("Editable: " + yesNo(found->value("editable", json())));
        info("Modified: " + field(*found, "modified_on", "N/A"));
        return;
      }
      // Typed conversion happens before the spinner starts, so the value sent can be a boolean,
      // number, JSON or text even though the spinner text echoes the raw input.
      const json value = convertSettingValue(o->key, o->value);
      auto spinner = createSpinner("Updating setting \"" + o->key + "\" to \"" + o->value + "\" for " + o->domain + "...");
      spinner->start();
      json updated;
      try {
        updated = api::updateZoneSetting(zoneId, o->key, value);
      } catch (...) {
        spinner->stop();
        throw;
      }
      spinner->succeed("Setting \"" + o->key + "\" updated successfully.");
      if (outputFormat() == "json") {
        output(updated, {"json"});
        return;
      }
      const json v = updated.value("value", json());
      // Object and array values are printed as compact JSON; any other value is printed through
      // toText.
      info("New value: " + ((v.is_object() || v.is_array()) ? dumpCompact(v) : toText(v)));
    });
  }
}

}  // namespace orvane::commands
