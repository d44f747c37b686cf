#pragma once
// Cache purges and the zone's cache settings. Each returns the envelope's result
// and throws std::runtime_error "Zone ID is required" for a missing zone id.
#include <string>

#include "utils/json.h"

namespace orvane::api {

json purgeAll(const std::string& zoneId);
// files/tags/hosts: a list, or one value taken as a one-item list. The whole list
// goes in one request; the API judges its size. Throws "At least one file URL is
// required to purge" (likewise for tags and hosts) for an empty list or first entry.
json purgeFiles(const std::string& zoneId, const json& files);
json purgeTags(const std::string& zoneId, const json& tags);
json purgeHosts(const std::string& zoneId, const json& hosts);
// The cache_level and browser_cache_ttl setting objects.
json getCachingLevel(const std::string& zoneId);
json getBrowserCacheTTL(const std::string& zoneId);

}  // namespace orvane::api
