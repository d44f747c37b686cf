#pragma once
// Zone operations; each returns the envelope's result and throws
// std::runtime_error for a missing required argument.
#include <string>

#include "utils/json.h"

namespace orvane::api {

// params.page given: that one page; otherwise every page.
json listZones(const json& params = json::object());
json getZone(const std::string& zoneId);
json getZoneByDomain(const std::string& domain);
// accountId: a text id, an object with an id, or null (the API picks the account).
json createZone(const json& name, const json& accountId = nullptr, bool jumpStart = false);
json deleteZone(const std::string& zoneId);
json getZoneSettings(const std::string& zoneId);
json updateZoneSetting(const std::string& zoneId, const std::string& setting, const json& value);
json getActivationCheck(const std::string& zoneId);

}  // namespace orvane::api
