/*
 * Manages a zone's WAF and rate-limit rules, which live in one entry-point ruleset per phase, and
 * its IP access rules, all through the shared client. getEntrypoint fetches a phase's ruleset and
 * turns a 404 into nullopt. phaseRules flattens that ruleset's rules, and createWAFRule rewrites
 * the ruleset's whole rule list. Access rules are plain list, create and delete calls, with
 * listing split between one page and full pagination.
 */
#include "api/firewall.h"

#include <optional>
#include <stdexcept>

#include "api/client.h"
#include "utils/errors.h"
#include "utils/validators.h"

namespace orvane::api {

namespace {

void require(const std::string& value, const char* message) {
  if (value.empty()) throw std::runtime_error(message);
}

// phase is appended without seg; callers here pass only the two phase constants.
std::string entrypointPath(const std::string& zoneId, const std::string& phase) {
  return "/zones/" + seg(zoneId) + "/rulesets/phases/" + phase + "/entrypoint";
}

// The entry-point ruleset, or nullopt when the zone has none (404).
std::optional<json> getEntrypoint(const std::string& zoneId, const std::string& phase) {
  try {
    return client.request("GET", entrypointPath(zoneId, phase)).result();
  } catch (const utils::CloudflareAPIError& e) {
    // Only a 404 means there is no entry point yet; every other API error is rethrown.
    if (e.status() == 404) return std::nullopt;
    throw;
  }
}

json phaseRules(const std::string& zoneId, const std::string& phase) {
  require(zoneId, "Zone ID is required");
  const auto ruleset = getEntrypoint(zoneId, phase);
  json rules = json::array();
  if (!ruleset || !ruleset->is_object()) return rules;
  // value() gives [] when rules is missing; a present rules that is not a list is caught by the
  // check below.
  const json listed = ruleset->value("rules", json::array());
  if (!listed.is_array()) return rules;
  // Each object rule is tagged with its ruleset's id so it can later be passed to deleteWAFRule; a
  // ruleset without an id leaves rules untagged, and non-object entries are kept as they are.
  const bool hasId = ruleset->contains("id") && !(*ruleset)["id"].is_null();
  for (json rule : listed) {
    if (rule.is_object() && hasId) rule["ruleset_id"] = (*ruleset)["id"];
    rules.push_back(std::move(rule));
  }
  return rules;
}

bool nonEmptyText(const json& v) {
  if (v.is_null()) return false;
  if (v.is_string()) return !v.get<std::string>().empty();
  return true;
}

}  // namespace

json listWAFRules(const std::string& zoneId) { return phaseRules(zoneId, CUSTOM_FIREWALL_PHASE); }

json listRateLimitRules(const std::string& zoneId) { return phaseRules(zoneId, RATE_LIMIT_PHASE); }

json createWAFRule(const std::string& zoneId, const json& rule) {
  require(zoneId, "Zone ID is required");
  if (!rule.is_object()) throw std::runtime_error("Rule object is required");
  const auto ruleset = getEntrypoint(zoneId, CUSTOM_FIREWALL_PHASE);
  RequestOptions o;
  // With an existing ruleset, its full rule list plus the new rule is PUT back to that ruleset,
  // replacing its rules; a rules value that is not a list starts from [].
  if (ruleset && ruleset->is_object() && ruleset->contains("id") && !(*ruleset)["id"].is_null()) {
    json rules = ruleset->value("rules", json::array());
    if (!rules.is_array()) rules = json::array();
    rules.push_back(rule);
    o.body = RequestBody::fromJson({{"rules", rules}});
    return client.request("PUT", "/zones/" + seg(zoneId) + "/rulesets/" + seg(toText((*ruleset)["id"])), o).result();
  }
  // No entry point (404), or one without an id: the entry point is created by a PUT holding just
  // this rule.
  o.body = RequestBody::fromJson({{"rules", json::array({rule})}});
  return client.request("PUT", entrypointPath(zoneId, CUSTOM_FIREWALL_PHASE), o).result();
}

json deleteWAFRule(const std::string& zoneId, const std::string& rulesetId, const std::string& ruleId) {
  require(zoneId, "Zone ID is required");
  require(ruleId, "Rule ID is required");
  std::string id = rulesetId;
  if (id.empty()) {
    // This GET is made directly rather than through getEntrypoint, so a zone with no entry point
    // raises the API's 404 error instead of the message below.
    const json ruleset = client.request("GET", entrypointPath(zoneId, CUSTOM_FIREWALL_PHASE)).result();
    if (!ruleset.is_object() || !ruleset.contains("id") || ruleset["id"].is_null())
      throw std::runtime_error("No custom firewall ruleset found for zone");
    id = toText(ruleset["id"]);
  }
  return client.request("DELETE", "/zones/" + seg(zoneId) + "/rulesets/" + seg(id) + "/rules/" + seg(ruleId)).result();
}

json listAccessRules(const std::string& zoneId, const json& params) {
  require(zoneId, "Zone ID is required");
  const std::string path = "/zones/" + seg(zoneId) + "/firewall/access_rules/rules";
  // A page of null counts as absent, so that case still walks every page.
  if (params.is_object() && params.contains("page") && !params["page"].is_null()) {
    RequestOptions o;
    o.params = params;
    const json result = client.request("GET", path, o).result();
    return result.is_null() ? json::array() : result;
  }
  return client.paginate(path, params.is_object() ? params : json::object());
}

json createAccessRule(const std::string& zoneId, const json& config) {
  require(zoneId, "Zone ID is required");
  if (!config.is_object()) throw std::runtime_error("Access rule configuration is required");
  // nonEmptyText accepts any value that is not null or empty text, so a numeric mode passes and is
  // sent as given.
  if (!nonEmptyText(config.value("mode", json())))
    throw std::runtime_error(
        "Access rule mode is required (block, challenge, whitelist, js_challenge, managed_challenge)");
  json target, value;
  if (config.contains("configuration") && config["configuration"].is_object()) {
    target = config["configuration"].value("target", json());
    value = config["configuration"].value("value", json());
  } else {
    target = config.value("target", json());
    value = config.value("value", json());
  }
  if (!nonEmptyText(target) || !nonEmptyText(value))
    throw std::runtime_error("Access rule requires target (e.g. ip, ip_range, asn, country) and value");
  const json notes = config.value("notes", json());
  // mode is copied unchanged; notes becomes empty text when missing, null or empty.
  json body = {{"mode", config["mode"]},
               {"configuration", {{"target", target}, {"value", value}}},
               {"notes", nonEmptyText(notes) ? notes : json("")}};
  RequestOptions o;
  o.body = RequestBody::fromJson(body);
  return client.request("POST", "/zones/" + seg(zoneId) + "/firewall/access_rules/rules", o).result();
}

json deleteAccessRule(const std::string& zoneId, const std::string& ruleId) {
  require(zoneId, "Zone ID is required");
  require(ruleId, "Rule ID is required");
  return client.request("DELETE", "/zones/" + seg(zoneId) + "/firewall/access_rules/rules/" + seg(ruleId)).result();
}

// Decided only by utils::isIPv6, so any text that is not IPv6, even a malformed address, maps to
// ip.
std::string addressTarget(const std::string& address) { return utils::isIPv6(address) ? "ip6" : "ip"; }

}  // namespace orvane::api
