/*
 * Implements zone operations on the shared API client: listing, lookup by id or by domain,
 * creation, deletion, reading settings, changing one setting and starting the activation check.
 * Each operation that takes an id, domain or setting name first rejects an empty value with
 * require, and path parts are escaped with seg. createZone builds its JSON body from loosely typed
 * input: it normalises the name and accepts the account id in more than one form.
 */
#include "api/zones.h"

#include <stdexcept>

#include "api/client.h"
#include "utils/validators.h"

namespace orvane::api {

namespace {
void require(const std::string& value, const char* message) {
  if (value.empty()) throw std::runtime_error(message);
}
}  // namespace

json listZones(const json& params) {
  // A non-null page sends one request with the params as the query; a null result becomes an empty
  // array.
  if (params.is_object() && params.contains("page") && !params["page"].is_null()) {
    RequestOptions o;
    o.params = params;
    const json result = client.request("GET", "/zones", o).result();
    return result.is_null() ? json::array() : result;
  }
  return client.paginate("/zones", params.is_object() ? params : json::object());
}

json getZone(const std::string& zoneId) {
  require(zoneId, "Zone ID is required");
  return client.request("GET", "/zones/" + seg(zoneId)).result();
}

json getZoneByDomain(const std::string& domain) {
  require(domain, "Domain name is required");
  // The domain is turned into a zone id by client.getZoneId, and getZone then checks that resolved
  // id for emptiness again.
  return getZone(client.getZoneId(domain));
}

json createZone(const json& name, const json& accountId, bool jumpStart) {
  // The name must be a non-empty JSON string; a number, null or "" throws before any request.
  if (!name.is_string() || name.get<std::string>().empty())
    throw std::runtime_error("Domain name is required to create a zone");
  // The name is trimmed and lower-cased, so " Example.COM " is sent as "example.com".
  json body = {{"name", utils::toLower(utils::trim(name.get<std::string>()))}, {"jump_start", jumpStart}};
  // A text account id is trimmed and left out when it is blank. An object's non-null id is copied
  // unchanged, whatever JSON type it has. In any other case the "account" key is omitted.
  if (accountId.is_string() && !utils::trim(accountId.get<std::string>()).empty())
    body["account"] = {{"id", utils::trim(accountId.get<std::string>())}};
  else if (accountId.is_object() && accountId.contains("id") && !accountId["id"].is_null())
    body["account"] = {{"id", accountId["id"]}};
  RequestOptions o;
  o.body = RequestBody::fromJson(body);
  return client.request("POST", "/zones", o).result();
}

json deleteZone(const std::string& zoneId) {
  require(zoneId, "Zone ID is required");
  return client.request("DELETE", "/zones/" + seg(zoneId)).result();
}

json getZoneSettings(const std::string& zoneId) {
  require(zoneId, "Zone ID is required");
  return client.request("GET", "/zones/" + seg(zoneId) + "/settings").result();
}

json updateZoneSetting(const std::string& zoneId, const std::string& setting, const json& value) {
  require(zoneId, "Zone ID is required");
  require(setting, "Setting name is required");
  RequestOptions o;
  o.body = RequestBody::fromJson({{"value", value}});
  // The setting name is escaped as one path segment, and the value is sent unchanged under
  // "value", so any JSON type passes through.
  return client.request("PATCH", "/zones/" + seg(zoneId) + "/settings/" + seg(setting), o).result();
}

json getActivationCheck(const std::string& zoneId) {
  require(zoneId, "Zone ID is required");
  // The activation check is a PUT with no body.
  return client.request("PUT", "/zones/" + seg(zoneId) + "/activation_check").result();
}

}  // namespace orvane::api
