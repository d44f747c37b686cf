/*
 * Registers "block ip", "block country" and "block list" under the block group, plus a top-level
 * "unblock" command, all working on a zone's access rules. Each action turns the domain into a
 * zone id with client.getZoneId and calls the firewall api under a spinner. A failed call stops or
 * fails the spinner and rethrows. The create commands check the mode and the target locally before
 * any request. unblock takes a 32-digit hex target as a rule id; for any other target it scans the
 * zone's rules for a match, then asks for confirmation before deleting. Options are held in
 * shared_ptr structs that each action captures.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <regex>
#include <string_view>

#include "api/client.h"
#include "api/firewall.h"
#include "commands/common.h"
#include "commands/locale_time.h"
#include "commands/registry.h"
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

// The accepted modes; modeList also feeds them into the --mode help text and the error message.
constexpr std::array<std::string_view, 5> VALID_MODES = {"block", "challenge", "js_challenge", "managed_challenge",
                                                         "whitelist"};

std::string modeList() {
  std::string out;
  for (auto m : VALID_MODES) out += (out.empty() ? "" : ", ") + std::string(m);
  return out;
}

std::string checkedMode(const std::string& typed) {
  // The mode is lower-cased but not trimmed, so "BLOCK" becomes "block" while " block" is
  // rejected. The error quotes the lower-cased text.
  const std::string mode = toLower(typed);
  if (std::find(VALID_MODES.begin(), VALID_MODES.end(), mode) == VALID_MODES.end())
    throw ValidationError("Invalid mode \"" + mode + "\". Supported: " + modeList());
  return mode;
}

// Characters, not bytes, so that a two-letter code typed in any script counts as two.
size_t characterCount(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a code made of two
  // 2-byte letters (4 bytes) counts as 2.
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool isRuleId(const std::string& s) {
  // The static regex is compiled once. It matches exactly 32 hex digits in either case, and such a
  // target is then used as a rule id with no lookup.
  static const std::regex re("^[0-9a-fA-F]{32}$");
  return std::regex_match(s, re);
}

json configurationOf(const json& rule) {
  // A missing or non-object configuration becomes an empty object, so the later field lookups work
  // the same way for every rule.
  return rule.is_object() && rule.contains("configuration") && rule["configuration"].is_object() ? rule["configuration"]
                                                                                                 : json::object();
}

}  // namespace

void registerBlockCommands(CLI::App& root) {
  CLI::App* group = addGroup(root, "block", "Instantly block or challenge malicious IPs, CIDR ranges, or countries");

  {
    struct IpOptions {
      std::string domain, ip, mode, notes;
    };
    auto o = std::make_shared<IpOptions>();
    auto* cmd = addCommand(*group, "ip", "Block or challenge an IP address or CIDR range on a domain");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "ip", o->ip, "IPv4/IPv6 address or CIDR range (e.g. 192.0.2.0/24)");
    addValueOption(cmd, "-m,--mode", "<mode>", o->mode, "Action to take (" + modeList() + ")", "block");
    addValueOption(cmd, "-n,--notes", "<notes>", o->notes, "Reason for blocking", "Blocked via orvane CLI");
    setAction(cmd, [o] {
      const std::string mode = checkedMode(o->mode);
      // Any '/' marks a CIDR range. A range skips validateIP and is sent with target "ip_range".
      const bool range = o->ip.find('/') != std::string::npos;
      // A single address must pass validateIP before the spinner starts or any request is made.
      if (!range && !validateIP(o->ip)) throw ValidationError("Invalid IP address format: \"" + o->ip + "\"");
      auto spinner = createSpinner("Applying " + bold(mode) + " rule for " + o->ip + " on " + o->domain + "...");
      spinner->start();
      json created;
      try {
        const std::string zoneId = client.getZoneId(o->domain);
        // For a single address the target kind comes from api::addressTarget.
        const std::string target = range ? "ip_range" : api::addressTarget(o->ip);
        // The rule body is {"mode", "configuration": {"target", "value"}, "notes"}, and notes
        // default to the option's default text.
        created = api::createAccessRule(
            zoneId, {{"mode", mode}, {"configuration", {{"target", target}, {"value", o->ip}}}, {"notes", o->notes}});
      } catch (...) {
        spinner->fail("Failed to block " + o->ip + " on " + o->domain + ".");
        throw;
      }
      // The success line prints before the format check, so JSON mode shows it too.
      spinner->succeed("Successfully applied " + red(bold(toUpper(mode))) + " to " + cyan(o->ip) + " on " +
                       bold(o->domain) + ".");
      if (outputFormat() == "json") {
        output(created, {"json"});
        return;
      }
      // Prints "undefined" when the created rule has no id.
      info("Rule ID: " + grey(field(created, "id", "undefined")));
      info("To unblock: orvane unblock " + o->domain + " " + o->ip);
    });
  }

  {
    struct CountryOptions {
      std::string domain, code, mode, notes;
    };
    auto o = std::make_shared<CountryOptions>();
    auto* cmd = addCommand(*group, "country",
                           "Block or challenge an entire country (ISO 3166-1 alpha-2 code e.g. CN, RU, US)");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "code", o->code, "Two-letter country code (e.g. CN, RU, US)");
    addValueOption(cmd, "-m,--mode", "<mode>", o->mode, "Action to take (" + modeList() + ")", "block");
    addValueOption(cmd, "-n,--notes", "<notes>", o->notes, "Reason for country block", "Country block via orvane CLI");
    setAction(cmd, [o] {
      // The code is trimmed and then upper-cased, so " cn " becomes "CN" before the length check.
      const std::string countryCode = toUpper(trim(o->code));
      // The check counts characters, not bytes. The code is checked before the mode, so a bad code
      // is reported first.
      if (characterCount(countryCode) != 2)
        throw ValidationError("Invalid country code \"" + o->code + "\". Must be a 2-letter ISO code (e.g. CN, RU).");
      const std::string mode = checkedMode(o->mode);
      auto spinner = createSpinner("Blocking country " + countryCode + " on " + o->domain + "...");
      spinner->start();
      json created;
      try {
        const std::string zoneId = client.getZoneId(o->domain);
        created = api::createAccessRule(
            zoneId,
            {{"mode", mode}, {"configuration", {{"target", "country"}, {"value", countryCode}}}, {"notes", o->notes}});
      } catch (...) {
        // The failure message quotes the code as typed, not the normalised code.
        spinner->fail("Failed to block country " + o->code + " on " + o->domain + ".");
        throw;
      }
      spinner->succeed("Successfully applied " + red(bold(toUpper(mode))) + " to country " + yellow(countryCode) +
                       " on " + bold(o->domain) + ".");
      if (outputFormat() == "json") {
        output(created, {"json"});
        return;
      }
      info("Rule ID: " + grey(field(created, "id", "undefined")));
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*group, "list", "List all active IP and Country access rules for a domain");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Fetching firewall block/access rules for " + *domain + "...");
      spinner->start();
      json rules;
      try {
        rules = api::listAccessRules(client.getZoneId(*domain));
      } catch (...) {
        spinner->fail("Failed to list block rules for " + *domain + ".");
        throw;
      }
      spinner->stop();
      // Emptiness is checked before the output format, so JSON mode also prints the message for an
      // empty list.
      if (!rules.is_array() || rules.empty()) {
        info("No active block or access rules found for " + *domain + ".");
        return;
      }
      if (outputFormat() == "json") {
        output(rules, {"json"});
        return;
      }
      json rows = json::array();
      for (const auto& r : rules) {
        const json conf = configurationOf(r);
        const std::string mode = field(r, "mode");
        const std::string notes = field(r, "notes");
        const std::string created = field(r, "created_on");
        // The target defaults to "ip". A "block" mode is shown in bold red and any other mode in
        // yellow. Empty notes and dates show "-", and dates go through localeDate.
        rows.push_back({{"id", field(r, "id")},
                        {"target", field(conf, "target", "ip")},
                        {"value", field(conf, "value")},
                        {"mode", mode == "block" ? red(bold(mode)) : yellow(mode)},
                        {"notes", notes.empty() ? "-" : notes},
                        {"created", created.empty() ? "-" : localeDate(created)}});
      }
      output(rows, {outputFormat(),
                    {"Rule ID", "Target", "Value / IP / Country", "Mode", "Notes", "Created"},
                    {"id", "target", "value", "mode", "notes", "created"}});
    });
  }

  {
    struct UnblockOptions {
      std::string domain, target;
    };
    auto o = std::make_shared<UnblockOptions>();
    // Added to root rather than to the block group, so the command is "orvane unblock".
    auto* cmd = addCommand(root, "unblock", "Unblock an IP address, country, or rule ID from a domain");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "target", o->target, "IP address, CIDR range, country code or access rule ID");
    setAction(cmd, [o] {
      auto spinner = createSpinner("Looking up rule for \"" + o->target + "\" on " + o->domain + "...");
      spinner->start();
      std::string zoneId, ruleId, label;
      try {
        zoneId = client.getZoneId(o->domain);
        // A 32-digit hex target is used as the rule id and as the label, with no listing call.
        if (isRuleId(o->target)) {
          ruleId = o->target;
          label = o->target;
        } else {
          const json rules = api::listAccessRules(zoneId);
          const json* match = nullptr;
          // Values are compared case-insensitively, so "cn" matches a rule with value "CN". A rule
          // whose id equals the target exactly also matches, and the first match wins.
          const std::string wanted = toLower(o->target);
          if (rules.is_array())
            for (const auto& r : rules) {
              const json conf = configurationOf(r);
              if ((conf.contains("value") && !conf["value"].is_null() && toLower(toText(conf["value"])) == wanted) ||
                  field(r, "id") == o->target) {
                // match points into rules, which lives until the end of this else block; both uses
                // of match come before that.
                match = &r;
                break;
              }
            }
          // With no match the spinner fails and the action returns normally, without throwing.
          if (!match) {
            spinner->fail("No active access rule found matching \"" + o->target + "\" on " + o->domain + ".");
            info("Run \"orvane block list " + o->domain + "\" to view all active rule IDs.");
            return;
          }
          const json conf = configurationOf(*match);
          ruleId = field(*match, "id");
          // The label is "target: value", e.g. "country: CN"; the target defaults to "ip" and the
          // value to the typed target.
          label = field(conf, "target", "ip") + ": " + field(conf, "value", o->target);
        }
      } catch (...) {
        // Any error stops the spinner with no failure line, and the exception goes on to the
        // caller.
        spinner->stop();
        throw;
      }
      spinner->stop();
      // When confirmed() is true the prompt is skipped; otherwise the prompt defaults to yes.
      if (!confirmed() && !confirmAction("Remove firewall rule for " + cyan(label) + " (Rule ID: " + ruleId + ")?", true)) {
        info("Unblock operation cancelled.");
        return;
      }
      auto removing = createSpinner("Removing access rule " + ruleId + "...");
      removing->start();
      try {
        // The deletion's result is not used; only a thrown error stops the success line.
        api::deleteAccessRule(zoneId, ruleId);
      } catch (...) {
        removing->stop();
        throw;
      }
      removing->succeed("Successfully unblocked " + green(label) + " on " + bold(o->domain) + ".");
    });
  }
}

}  // namespace orvane::commands
