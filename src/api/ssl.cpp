/*
 * Wraps a zone's SSL/TLS endpoints: the SSL mode setting, custom certificate listing, Universal
 * SSL settings and verification status. Every path is built by zonePath, which rejects an empty
 * zone id before any request and escapes the id with seg. setSSLSetting normalises the mode and
 * checks it against utils::VALID_SSL_MODES before sending the PATCH. listCustomCertificates
 * fetches either one page or all pages through client.paginate.
 */
#include "api/ssl.h"

#include <algorithm>
#include <stdexcept>

#include "api/client.h"
#include "utils/errors.h"
#include "utils/validators.h"

namespace orvane::api {

namespace {
const std::string& requireZone(const std::string& zoneId) {
  if (zoneId.empty()) throw std::runtime_error("Zone ID is required");
  // Returns its argument, so the check can sit inside zonePath's one expression.
  return zoneId;
}
std::string zonePath(const std::string& zoneId) { return "/zones/" + seg(requireZone(zoneId)); }
}  // namespace

json getSSLSetting(const std::string& zoneId) {
  return client.request("GET", zonePath(zoneId) + "/settings/ssl").result();
}

json setSSLSetting(const std::string& zoneId, const std::string& value) {
  // The path is built first, so a missing zone id is reported before any problem with the mode.
  const std::string path = zonePath(zoneId) + "/settings/ssl";
  const std::string mode = utils::toLower(utils::trim(value));
  // An empty or blank mode throws a plain runtime_error; an unknown mode throws ValidationError
  // instead.
  if (mode.empty()) throw std::runtime_error("SSL mode value is required (off, flexible, full, strict)");
  const auto& modes = utils::VALID_SSL_MODES;
  if (std::find(modes.begin(), modes.end(), mode) == modes.end())
    throw utils::ValidationError("Invalid SSL mode \"" + value + "\". Expected one of: off, flexible, full, strict");
  RequestOptions o;
  o.body = RequestBody::fromJson({{"value", mode}});
  return client.request("PATCH", path, o).result();
}

json listCustomCertificates(const std::string& zoneId, const json& params) {
  const std::string path = zonePath(zoneId) + "/custom_certificates";
  // A non-null page sends the params as the query for that single page, and a null result is
  // returned as an empty array.
  if (params.is_object() && params.contains("page") && !params["page"].is_null()) {
    RequestOptions o;
    o.params = params;
    const json result = client.request("GET", path, o).result();
    return result.is_null() ? json::array() : result;
  }
  // Params that are not an object are replaced by an empty object before paging.
  return client.paginate(path, params.is_object() ? params : json::object());
}

json getUniversalSSL(const std::string& zoneId) {
  return client.request("GET", zonePath(zoneId) + "/ssl/universal/settings").result();
}

json getSSLVerification(const std::string& zoneId) {
  return client.request("GET", zonePath(zoneId) + "/ssl/verification").result();
}

}  // namespace orvane::api
