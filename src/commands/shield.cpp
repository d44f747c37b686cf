/*
 * Registers the shield subcommands status, on, off and level, which read or change a zone's
 * security level. Each action resolves the domain to a zone id and calls one api function under a
 * spinner; on error the spinner is marked failed and the exception is rethrown. The action then
 * prints either raw JSON or a coloured summary. Status treats the level "under_attack" as Under
 * Attack mode, and levelList supplies the allowed level names for both the help text and the
 * validation error.
 */
#include <algorithm>
#include <memory>

#include "api/client.h"
#include "api/shield.h"
#include "commands/common.h"
#include "commands/locale_time.h"
#include "commands/registry.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/terminal.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using api::client;
using namespace utils;

std::string levelList() {
  std::string out;
  // Joins api::VALID_SECURITY_LEVELS in their stored order with ", ", with no separator before the
  // first name.
  for (auto l : api::VALID_SECURITY_LEVELS) out += (out.empty() ? "" : ", ") + std::string(l);
  return out;
}

}  // namespace

void registerShieldCommands(CLI::App& root) {
  CLI::App* group =
      addGroup(root, "shield", "Manage DDoS mitigation, Under Attack mode, and security sensitivity levels");

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*group, "status", "Show current security level and Under Attack status");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Checking security shield status for " + *domain + "...");
      spinner->start();
      json setting;
      try {
        setting = api::getSecurityLevel(client.getZoneId(*domain));
      } catch (...) {
        spinner->fail("Failed to fetch shield status for " + *domain + ".");
        throw;
      }
      // stop clears the spinner without a success line, and the summary follows.
      spinner->stop();
      if (outputFormat() == "json") {
        output(setting, {"json"});
        return;
      }
      // Only the exact value "under_attack" leads to the alarm lines; every other level, including
      // an unexpected one, takes the normal branch.
      const std::string level = field(setting, "value");
      const bool underAttack = level == "under_attack";
      info("Shield Status for " + cyan(*domain) + ":");
      if (underAttack) {
        log(red(bold("🚨 [UNDER ATTACK MODE IS ACTIVE]")));
        log(yellow("All visitors are subject to a Cloudflare JavaScript challenge before reaching your site."));
      } else {
        log(green("✔ Shield Active — Security Level: " + bold(toUpper(level))));
      }
      const std::string modified = field(setting, "modified_on");
      auto row = [](const std::string& p, const std::string& v) { return json{{"property", p}, {"value", v}}; };
      json rows = json::array({row("Domain", *domain), row("Security Level", level),
                               row("Under Attack Mode", underAttack ? "ON (Active Challenge)" : "OFF"),
                               row("Last Modified", modified.empty() ? "N/A" : localeDateTime(modified))});
      output(rows, {outputFormat(), {"Property", "Value"}, {"property", "value"}});
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*group, "on", "Instantly activate \"Under Attack\" mode (JS Challenge for all visitors)");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Activating Under Attack mode on " + *domain + "...");
      spinner->start();
      try {
        // The response is not used; the message below is printed whenever this call returns
        // without throwing.
        api::enableUnderAttack(client.getZoneId(*domain));
      } catch (...) {
        spinner->fail("Failed to activate Under Attack mode on " + *domain + ".");
        throw;
      }
      spinner->succeed("Under Attack mode ACTIVATED on " + cyan(*domain) + "!");
      log();
      log(red(bold("🚨 All visitors will now receive an interactive JS challenge to mitigate attacks.")));
      info("To turn off when safe: orvane shield off " + *domain);
    });
  }

  {
    struct OffOptions {
      std::string domain, level;
    };
    auto o = std::make_shared<OffOptions>();
    auto* cmd = addCommand(*group, "off", "Deactivate \"Under Attack\" mode and revert to normal security level");
    addArgument(cmd, "domain", o->domain, "Domain name");
    // Without --level the target is "medium". The value goes to api::disableUnderAttack as typed,
    // without the lowercasing and list check that the level command applies.
    addValueOption(cmd, "--level", "<level>", o->level, "Target security level to revert to (default: medium)",
                   "medium");
    setAction(cmd, [o] {
      auto spinner = createSpinner("Disabling Under Attack mode on " + o->domain + "...");
      spinner->start();
      json setting;
      try {
        setting = api::disableUnderAttack(client.getZoneId(o->domain), o->level);
      } catch (...) {
        spinner->fail("Failed to disable Under Attack mode on " + o->domain + ".");
        throw;
      }
      spinner->succeed("Under Attack mode deactivated on " + cyan(o->domain) + ".");
      // The level printed is the one the response reports, or "undefined" when the response has no
      // value.
      success("Security level set back to " + green(field(setting, "value", "undefined")) + ".");
    });
  }

  {
    struct LevelOptions {
      std::string domain, level;
    };
    auto o = std::make_shared<LevelOptions>();
    auto* cmd = addCommand(*group, "level", "Set security level (" + levelList() + ")");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "level", o->level, "Security level");
    setAction(cmd, [o] {
      // Matching ignores case: "High" becomes "high" before the list check, and the request
      // carries the lowercased form.
      const std::string clean = toLower(o->level);
      if (std::find(api::VALID_SECURITY_LEVELS.begin(), api::VALID_SECURITY_LEVELS.end(), clean) ==
          api::VALID_SECURITY_LEVELS.end())
        throw ValidationError("Invalid level \"" + o->level + "\". Choose from: " + levelList());
      auto spinner = createSpinner("Setting security level for " + o->domain + " to " + clean + "...");
      spinner->start();
      json setting;
      try {
        setting = api::setSecurityLevel(client.getZoneId(o->domain), clean);
      } catch (...) {
        spinner->fail("Failed to set security level for " + o->domain + ".");
        throw;
      }
      spinner->succeed("Security level for " + cyan(o->domain) + " updated to " +
                       bold(field(setting, "value", "undefined")) + ".");
    });
  }
}

}  // namespace orvane::commands
