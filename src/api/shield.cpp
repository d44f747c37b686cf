/*
 * Reads and changes a zone's security level through the shared API client and returns the
 * response's result. setSecurityLevel trims and lower-cases the level, checks it against
 * VALID_SECURITY_LEVELS, then sends a PATCH whose body is {"value": level}. The Under Attack
 * helpers only call setSecurityLevel, so they get the same checks and the same errors.
 */
#include "api/shield.h"

#include <algorithm>
#include <stdexcept>

#include "api/client.h"
#include "utils/validators.h"

namespace orvane::api {

namespace {

void requireZone(const std::string& zoneId) {
  if (zoneId.empty()) throw std::runtime_error("Zone ID is required");
}

std::string levelList() {
  std::string out;
  // Joins the allowed levels with ", " for the error text, e.g. "off, essentially_off, low, ...".
  for (auto l : VALID_SECURITY_LEVELS) out += (out.empty() ? "" : ", ") + std::string(l);
  return out;
}

}  // namespace

json getSecurityLevel(const std::string& zoneId) {
  requireZone(zoneId);
  return client.request("GET", "/zones/" + seg(zoneId) + "/settings/security_level").result();
}

json setSecurityLevel(const std::string& zoneId, const std::string& level) {
  requireZone(zoneId);
  const std::string clean = utils::toLower(utils::trim(level));
  // The lookup uses the cleaned text, so " High " passes as "high", while the error message quotes
  // the level exactly as it was typed.
  if (std::find(VALID_SECURITY_LEVELS.begin(), VALID_SECURITY_LEVELS.end(), clean) == VALID_SECURITY_LEVELS.end())
    throw std::runtime_error("Invalid security level \"" + level + "\". Allowed: " + levelList());
  RequestOptions o;
  o.body = RequestBody::fromJson({{"value", clean}});
  return client.request("PATCH", "/zones/" + seg(zoneId) + "/settings/security_level", o).result();
}

json enableUnderAttack(const std::string& zoneId) { return setSecurityLevel(zoneId, "under_attack"); }

json disableUnderAttack(const std::string& zoneId, const std::string& revertLevel) {
  // The revert level goes through the full check in setSecurityLevel, so an unknown level throws
  // before any request is sent.
  return setSecurityLevel(zoneId, revertLevel);
}

}  // namespace orvane::api
