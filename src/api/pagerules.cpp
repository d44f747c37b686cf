/*
 * Page-rule create, list, update and delete calls against a zone's pagerules path through the
 * shared client, plus parseActionValue, which turns command-line text into an action value. Create
 * validates its input and rebuilds the body from a fixed set of fields, while update sends the
 * caller's rule unchanged.
 */
#include "api/pagerules.h"

#include <stdexcept>

#include "api/client.h"

namespace orvane::api {

namespace {

void require(const std::string& value, const char* message) {
  if (value.empty()) throw std::runtime_error(message);
}

// Missing, non-list or empty all fail; for example, targets: [] is rejected.
bool nonEmptyList(const json& rule, const char* key) {
  return rule.contains(key) && rule[key].is_array() && !rule[key].empty();
}

// Only parse errors are caught; the whole text must be JSON, so on (with no quotes) gives nullopt.
std::optional<json> parseJson(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const json::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace

json listPageRules(const std::string& zoneId, const json& params) {
  require(zoneId, "Zone ID is required");
  RequestOptions o;
  // The default is set first and params is copied over it, so a caller's status replaces active; a
  // null status stays in params and is skipped when the query is built.
  o.params = {{"status", "active"}};
  if (params.is_object())
    for (const auto& [k, v] : params.items()) o.params[k] = v;
  const json result = client.request("GET", "/zones/" + seg(zoneId) + "/pagerules", o).result();
  return result.is_null() ? json::array() : result;
}

json createPageRule(const std::string& zoneId, const json& rule) {
  require(zoneId, "Zone ID is required");
  if (!rule.is_object()) throw std::runtime_error("Page rule definition is required");
  if (!nonEmptyList(rule, "targets")) throw std::runtime_error("Page rule requires at least one target constraint");
  if (!nonEmptyList(rule, "actions")) throw std::runtime_error("Page rule requires at least one action");
  json body = {{"targets", rule["targets"]}, {"actions", rule["actions"]}};
  const json status = rule.value("status", json());
  // A status that is not text, or is empty text, falls back to active.
  body["status"] = status.is_string() && !status.get<std::string>().empty() ? status : json("active");
  // priority is dropped unless it is a JSON number, so the text "1" is not sent.
  if (rule.contains("priority") && rule["priority"].is_number()) body["priority"] = rule["priority"];
  RequestOptions o;
  o.body = RequestBody::fromJson(body);
  return client.request("POST", "/zones/" + seg(zoneId) + "/pagerules", o).result();
}

json updatePageRule(const std::string& zoneId, const std::string& ruleId, const json& rule) {
  require(zoneId, "Zone ID is required");
  require(ruleId, "Rule ID is required");
  if (!rule.is_object()) throw std::runtime_error("Page rule definition is required");
  RequestOptions o;
  o.body = RequestBody::fromJson(rule);
  return client.request("PUT", "/zones/" + seg(zoneId) + "/pagerules/" + seg(ruleId), o).result();
}

json deletePageRule(const std::string& zoneId, const std::string& ruleId) {
  require(zoneId, "Zone ID is required");
  require(ruleId, "Rule ID is required");
  return client.request("DELETE", "/zones/" + seg(zoneId) + "/pagerules/" + seg(ruleId)).result();
}

std::optional<json> parseActionValue(const std::string& type, const std::optional<std::string>& rawValue) {
  if (!rawValue || rawValue->empty()) {
    if (type == "always_use_https") return json("on");
    return std::nullopt;
  }
  // JSON text wins over the type rules: for forwarding_url, "302" parses to the number 302, while
  // a plain URL text fails to parse and becomes {url: that text, status_code: 301}; other plain
  // text stays a string.
  if (auto parsed = parseJson(*rawValue)) return *parsed;
  if (type == "forwarding_url") return json{{"url", *rawValue}, {"status_code", 301}};
  return json(*rawValue);
}

}  // namespace orvane::api
