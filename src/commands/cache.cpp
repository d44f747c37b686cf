/*
 * Registers "cache purge" and "cache settings" and turns a browser cache TTL into words. purge
 * runs one targeted purge for each non-empty list, in the order files, tags, hosts, each under its
 * own spinner through purgeStep. Only when all three lists are empty does it ask before purging
 * everything. settings reads the caching level and the browser TTL at the same time and shows them
 * as a two-row table or as one JSON object.
 */
#include "commands/cache.h"

#include <cmath>
#include <future>
#include <memory>

#include "api/cache.h"
#include "api/client.h"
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

std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : ", ") + v;
  return out;
}

// Copies the strings into a JSON array for the api purge calls.
json asList(const std::vector<std::string>& values) {
  json list = json::array();
  for (const auto& v : values) list.push_back(v);
  return list;
}

// Runs one purge under its spinner. A failure ends the spinner without a line:
// the error printer says what went wrong.
template <typename F>
void purgeStep(const std::string& text, const std::string& done, F&& purge) {
  auto spinner = createSpinner(text);
  spinner->start();
  try {
    // The spinner succeeds only when purge returns; on a throw it is stopped and the exception
    // goes on.
    purge();
  } catch (...) {
    spinner->stop();
    throw;
  }
  spinner->succeed(done);
}

}  // namespace

std::string browserTTLInWords(const json& ttl) {
  // Null gives "N/A"; a value that is not a number, such as text, is shown as its own text.
  if (ttl.is_null()) return "N/A";
  if (!ttl.is_number()) return toText(ttl);
  const double seconds = ttl.get<double>();
  // Rounds halves up with floor(x + 0.5): 90 s is 1.5 minutes, giving "2 minutes", and 5400 s is
  // 1.5 hours, giving "2 hours".
  auto rounded = [&](double unit) { return std::to_string(static_cast<long long>(std::floor(seconds / unit + 0.5))); };
  // Zero has its own label. Any value below 60, negative ones included, takes the seconds branch
  // and prints the original number.
  if (seconds == 0) return "Respect Existing Headers (0)";
  if (seconds < 60) return toText(ttl) + " seconds";
  if (seconds < 3600) return rounded(60) + " minutes";
  if (seconds < 86400) return rounded(3600) + " hours";
  // Days are always plural: 86400 gives "1 days" and 129600 (1.5 days) gives "2 days".
  return rounded(86400) + " days";
}

void registerCacheCommands(CLI::App& root) {
  CLI::App* cache = addGroup(root, "cache", "Manage Cloudflare cache and purge operations");

  {
    struct PurgeOptions {
      std::string domain;
      std::vector<std::string> files, tags, hosts;
    };
    auto o = std::make_shared<PurgeOptions>();
    auto* cmd = addCommand(*cache, "purge", "Purge cached content for a domain");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addListOption(cmd, "--files", "<urls...>", o->files, "Specific file URLs to purge from cache");
    addListOption(cmd, "--tags", "<tags...>", o->tags, "Cache-Tags to purge (Enterprise only)");
    addListOption(cmd, "--hosts", "<hosts...>", o->hosts, "Hostnames to purge (Enterprise only)");
    setAction(cmd, [o] {
      const std::string& d = o->domain;
      // The zone id is resolved before any purge or prompt, so an unknown domain fails before the
      // user is asked anything.
      const std::string zoneId = client.getZoneId(d);
      // The steps run one after another; a failed step throws out of the action, so later steps do
      // not run.
      if (!o->files.empty()) {
        const std::string count = std::to_string(o->files.size());
        purgeStep("Purging " + count + " file(s) from cache...", "Purged " + count + " file(s) from cache for " + d + ".",
                  [&] { api::purgeFiles(zoneId, asList(o->files)); });
      }
      if (!o->tags.empty())
        purgeStep("Purging cache tags (" + joined(o->tags) + ")...", "Purged tags from cache for " + d + ".",
                  [&] { api::purgeTags(zoneId, asList(o->tags)); });
      if (!o->hosts.empty())
        purgeStep("Purging cache for hostnames (" + joined(o->hosts) + ")...", "Purged hosts from cache for " + d + ".",
                  [&] { api::purgeHosts(zoneId, asList(o->hosts)); });
      // When any targeted purge ran, the action returns here and purge-all is never reached.
      if (!o->files.empty() || !o->tags.empty() || !o->hosts.empty()) return;

      // The prompt defaults to no, so just pressing Enter cancels; confirmed() skips the prompt.
      if (!confirmed() && !confirmAction("Are you sure you want to purge ALL cached assets for \"" + d +
                                             "\"? This may cause temporary origin overload.",
                                         false)) {
        info("Purge all operation cancelled.");
        return;
      }
      purgeStep("Purging entire cache for " + d + "...", "Entire cache purged successfully for " + d + ".",
                [&] { api::purgeAll(zoneId); });
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*cache, "settings", "Show caching level and browser cache TTL settings for a domain");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      const std::string& d = *domain;
      auto spinner = createSpinner("Fetching cache settings for " + d + "...");
      spinner->start();
      json level, ttl;
      try {
        const std::string zoneId = client.getZoneId(d);
        // Both reads run on their own threads with launch::async. They capture zoneId by
        // reference, and both futures are waited on inside the try block where zoneId lives.
        auto levelRead = std::async(std::launch::async, [&] { return api::getCachingLevel(zoneId); });
        auto ttlRead = std::async(std::launch::async, [&] { return api::getBrowserCacheTTL(zoneId); });
        // Wait for both before rethrowing either failure.
        levelRead.wait();
        ttlRead.wait();
        // When both reads fail, only the caching-level exception goes on; the TTL error is
        // dropped.
        level = levelRead.get();
        ttl = ttlRead.get();
      } catch (...) {
        spinner->fail("Failed to fetch cache settings for " + d + ".");
        throw;
      }
      spinner->stop();
      if (outputFormat() == "json") {
        // JSON output holds the raw setting objects, not the formatted text.
        output(json{{"domain", d}, {"cachingLevel", level}, {"browserCacheTTL", ttl}}, {"json"});
        return;
      }
      // Returns null when a setting is not an object or has no "value", which the rows then show
      // as "N/A".
      auto valueOf = [](const json& s) { return s.is_object() && s.contains("value") ? s["value"] : json(); };
      const json levelValue = valueOf(level);
      // The editable column goes through yesNo, and a missing modified_on shows "N/A".
      json rows = json::array({
          {{"setting", "Caching Level"},
           {"value", levelValue.is_null() ? std::string("N/A") : toText(levelValue)},
           {"editable", yesNo(level.is_object() ? level.value("editable", json()) : json())},
           {"modified", field(level, "modified_on", "N/A")}},
          {{"setting", "Browser Cache TTL"},
           {"value", browserTTLInWords(valueOf(ttl))},
           {"editable", yesNo(ttl.is_object() ? ttl.value("editable", json()) : json())},
           {"modified", field(ttl, "modified_on", "N/A")}},
      });
      output(rows, {outputFormat(), {"Setting", "Value", "Editable", "Modified On"},
                    {"setting", "value", "editable", "modified"}});
    });
  }
}

}  // namespace orvane::commands
