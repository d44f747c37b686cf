#pragma once
// A zone's SSL/TLS mode, custom certificates, Universal SSL and verification state.
// Each returns the envelope's result and throws std::runtime_error "Zone ID is
// required" for a missing zone id.
#include <string>

#include "utils/json.h"

namespace orvane::api {

json getSSLSetting(const std::string& zoneId);
// value is lowered and trimmed; throws "SSL mode value is required (...)" when empty
// and ValidationError "Invalid SSL mode ..." when not one of VALID_SSL_MODES.
json setSSLSetting(const std::string& zoneId, const std::string& value);
// params.page given: that one page; otherwise every page (25 per request).
json listCustomCertificates(const std::string& zoneId, const json& params = json::object());
json getUniversalSSL(const std::string& zoneId);
json getSSLVerification(const std::string& zoneId);

}  // namespace orvane::api
