/*
 * Cache purges and reads of two zone cache settings, all under /zones/{zoneId}. zonePath checks
 * the zone id and builds the prefix for every call. The three list purges share one helper that
 * wraps a single value into a one-item list and sends it under "files", "tags" or "hosts".
 * purgeAll sends the purge_everything flag instead.
 */
#include "api/cache.h"

#include <stdexcept>

#include "api/client.h"

namespace orvane::api {

namespace {

// Throws before any request, so every purge and settings call fails the same way on an empty zone
// id.
std::string zonePath(const std::string& zoneId) {
  if (zoneId.empty()) throw std::runtime_error("Zone ID is required");
  return "/zones/" + seg(zoneId);
}

// Counts null and the empty string as empty; 0, false or an empty object pass and go on to the
// API.
bool emptyEntry(const json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }

json purge(const std::string& zoneId, const std::string& member, const json& values, const char* emptyMessage) {
  const std::string path = zonePath(zoneId) + "/purge_cache";
  // Example: purgeTags("z", "blog") sends {"tags":["blog"]}, and purgeTags("z", nullptr) becomes
  // [null] and throws the tag message.
  json list = values.is_array() ? values : json::array({values});
  // Only the first entry is checked, so ["a.css", ""] is sent as it is.
  if (list.empty() || emptyEntry(list.front())) throw std::runtime_error(emptyMessage);
  RequestOptions o;
  o.body = RequestBody::fromJson({{member, list}});
  return client.request("POST", path, o).result();
}

}  // namespace

json purgeAll(const std::string& zoneId) {
  const std::string path = zonePath(zoneId) + "/purge_cache";
  RequestOptions o;
  o.body = RequestBody::fromJson({{"purge_everything", true}});
  return client.request("POST", path, o).result();
}

json purgeFiles(const std::string& zoneId, const json& files) {
  return purge(zoneId, "files", files, "At least one file URL is required to purge");
}

json purgeTags(const std::string& zoneId, const json& tags) {
  return purge(zoneId, "tags", tags, "At least one cache tag is required to purge");
}

json purgeHosts(const std::string& zoneId, const json& hosts) {
  return purge(zoneId, "hosts", hosts, "At least one hostname is required to purge");
}

json getCachingLevel(const std::string& zoneId) {
  return client.request("GET", zonePath(zoneId) + "/settings/cache_level").result();
}

json getBrowserCacheTTL(const std::string& zoneId) {
  return client.request("GET", zonePath(zoneId) + "/settings/browser_cache_ttl").result();
}

}  // namespace orvane::api
