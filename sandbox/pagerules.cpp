// Page rules: GET/POST /zones/{zone_id}/pagerules, GET/PUT/DELETE .../pagerules/{id};
// seeding of "pagerules" (keyed by zone name or id).
#include <algorithm>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "router.h"

namespace orvane::sandbox {

namespace {

constexpr int kValidation = 1004;

// Settings a page rule can override, with the values the API takes.
enum class Takes { OnOff, Nothing, Seconds, Choice, Forward, Anything };
// `choices` matters only for `Choice`, and `min`/`max` only for `Seconds`; both bounds are
// inclusive.
struct ActionSpec {
  Takes takes;
  std::vector<std::string> choices = {};
  long long min = 0, max = 0;
};

// The table is built once on first call and shared by validation and by `ruleFrom`.
const std::map<std::string, ActionSpec>& actionSpecs() {
  static const std::map<std::string, ActionSpec> specs = {
      {"always_use_https", {Takes::Nothing}},
      {"automatic_https_rewrites", {Takes::OnOff}},
      {"always_online", {Takes::OnOff}},
      {"browser_cache_ttl", {Takes::Seconds, {}, 0, 31536000}},
      {"browser_check", {Takes::OnOff}},
      {"bypass_cache_on_cookie", {Takes::Anything}},
      {"cache_by_device_type", {Takes::OnOff}},
      {"cache_deception_armor", {Takes::OnOff}},
      {"cache_key_fields", {Takes::Anything}},
      {"cache_level", {Takes::Choice, {"bypass", "basic", "simplified", "aggressive", "cache_everything"}}},
      {"cache_on_cookie", {Takes::Anything}},
      {"cache_ttl_by_status", {Takes::Anything}},
      {"disable_apps", {Takes::Nothing}},
      {"disable_performance", {Takes::Nothing}},
      {"disable_security", {Takes::Nothing}},
      {"disable_zaraz", {Takes::Nothing}},
      {"edge_cache_ttl", {Takes::Seconds, {}, 1, 2419200}},
      {"email_obfuscation", {Takes::OnOff}},
      {"explicit_cache_control", {Takes::OnOff}},
      {"forwarding_url", {Takes::Forward}},
      {"host_header_override", {Takes::Anything}},
      {"ip_geolocation", {Takes::OnOff}},
      {"mirage", {Takes::OnOff}},
      {"opportunistic_encryption", {Takes::OnOff}},
      {"origin_error_page_pass_thru", {Takes::OnOff}},
      {"polish", {Takes::Choice, {"off", "lossless", "lossy"}}},
      {"resolve_override", {Takes::Anything}},
      {"respect_strong_etag", {Takes::OnOff}},
      {"response_buffering", {Takes::OnOff}},
      {"rocket_loader", {Takes::OnOff}},
      {"security_level", {Takes::Choice, {"off", "essentially_off", "low", "medium", "high", "under_attack"}}},
      {"sort_query_string_for_cache", {Takes::OnOff}},
      {"ssl", {Takes::Choice, {"off", "flexible", "full", "strict"}}},
      {"true_client_ip_header", {Takes::OnOff}},
      {"waf", {Takes::OnOff}},
  };
  return specs;
}

// Marked noreturn so callers can use it as a one-line guard; every page-rule validation error is a
// 400 with the same code and prefix.
[[noreturn]] void invalid(const std::string& detail) {
  throw ApiError(400, kValidation, "Page Rule validation failed: " + detail);
}

void checkTargets(const json& body, const std::string& zoneName) {
  if (!body.contains("targets") || !body["targets"].is_array() || body["targets"].empty())
    invalid("targets is required");
  // A target list with two entries is refused even when both are valid.
  if (body["targets"].size() > 1) invalid("a Page Rule takes exactly one target");
  const json& t = body["targets"][0];
  // `value` with a null default means a missing "target" key fails the same way as a wrong one.
  if (!t.is_object() || t.value("target", json()) != "url") invalid("target must be \"url\"");
  const json c = t.value("constraint", json());
  if (!c.is_object() || !c.contains("value") || !c["value"].is_string()) invalid("constraint.value is required");
  static const std::set<std::string> ops{"matches", "contains", "equals", "not_equal", "not_contain"};
  if (!c.contains("operator") || !c["operator"].is_string() || !ops.count(c["operator"].get<std::string>()))
    invalid("constraint.operator must be one of matches, contains, equals, not_equal, not_contain");
  const std::string value = c["value"];
  static const std::regex pattern(R"(^(https?://)?(([-a-zA-Z0-9*]*\.)+[-a-zA-Z0-9]{2,20})(:(8080|8443|443|80))?(/\S+)?$)");
  std::smatch m;
  if (!std::regex_match(value, m, pattern)) invalid(fmt::format("\"{}\" is not a valid URL pattern", value));
  if (std::count(value.begin(), value.end(), '*') > 4) invalid("a URL pattern may hold at most four asterisks");
  // Leading asterisks and then one dot are stripped before comparing with the zone.
  // "*.example.com" becomes "example.com" and so matches the zone exactly.
  std::string host = toLower(m[2].str());
  const std::string zone = toLower(zoneName);
  while (!host.empty() && host.front() == '*') host.erase(0, 1);
  if (!host.empty() && host.front() == '.') host.erase(0, 1);
  const bool inZone = host == zone || (host.size() > zone.size() && host.compare(host.size() - zone.size(), zone.size(), zone) == 0 &&
                                       host[host.size() - zone.size() - 1] == '.');
  // "*example.com" covers example.com itself as well.
  const bool wildcardApex = m[2].str().front() == '*' && host.size() >= zone.size() &&
                            host.compare(host.size() - zone.size(), zone.size(), zone) == 0;
  if (!inZone && !wildcardApex) invalid(fmt::format("the URL pattern \"{}\" is not within the zone {}", value, zoneName));
}

// Needs at least one action. Each action must have a string id found in `actionSpecs`, may appear
// only once, and must carry a value of the kind its spec asks for.
void checkActions(const json& body) {
  if (!body.contains("actions") || !body["actions"].is_array() || body["actions"].empty())
    invalid("actions is required");
  const json& actions = body["actions"];
  std::set<std::string> seen;
  for (const auto& a : actions) {
    if (!a.is_object() || !a.contains("id") || !a["id"].is_string()) invalid("every action needs an id");
    const std::string id = a["id"];
    auto it = actionSpecs().find(id);
    if (it == actionSpecs().end()) invalid(fmt::format("\"{}\" is not a valid action", id));
    if (!seen.insert(id).second) invalid(fmt::format("action \"{}\" is given more than once", id));
    const ActionSpec& action = it->second;
    const json value = a.value("value", json());
    // With forwarding_url or always_use_https, the array must hold that single action; any second
    // entry fails here, whatever it is.
    if ((id == "forwarding_url" || id == "always_use_https") && actions.size() > 1)
      invalid(fmt::format("the {} action cannot be combined with other actions", id));
    switch (action.takes) {
      case Takes::Nothing:
        break;
      case Takes::OnOff:
        if (value != "on" && value != "off") invalid(fmt::format("{} takes \"on\" or \"off\"", id));
        break;
      case Takes::Seconds:
        // Only integer JSON numbers pass, so 3600.0 or "3600" fails; for edge_cache_ttl, 0 fails
        // because its minimum is 1.
        if (!value.is_number_integer() || value.get<long long>() < action.min || value.get<long long>() > action.max)
          invalid(fmt::format("{} takes a number of seconds from {} to {}", id, action.min, action.max));
        break;
      case Takes::Choice:
        if (!value.is_string() || std::find(action.choices.begin(), action.choices.end(), value.get<std::string>()) ==
                                      action.choices.end())
          invalid(fmt::format("invalid value for {}", id));
        break;
      case Takes::Forward: {
        if (!value.is_object() || !value.contains("url") || !value["url"].is_string() ||
            value["url"].get<std::string>().empty())
          invalid("forwarding_url needs a value with a url");
        const json code = value.value("status_code", json());
        // Comparing JSON with an int means a string "301" does not pass.
        if (code != 301 && code != 302) invalid("forwarding_url status_code must be 301 or 302");
        break;
      }
      case Takes::Anything:
        // Any non-null value passes, so these actions are not checked further.
        if (value.is_null()) invalid(fmt::format("{} needs a value", id));
        break;
    }
  }
}

// The stored rule for a validated body; id and created_on come from `existing` when given.
json ruleFrom(const json& body, const json* existing) {
  std::string now = nowIso();
  // A rule created without a status is stored disabled, while a seeded rule defaults to active.
  json status = body.value("status", json("disabled"));
  if (!status.is_string() || (status != "active" && status != "disabled"))
    invalid("status must be \"active\" or \"disabled\"");
  json priority = body.value("priority", json(1));
  if (!priority.is_number_integer() || priority.get<long long>() < 1) invalid("priority must be a whole number from 1");
  json actions = json::array();
  for (const auto& a : body["actions"]) {
    json action = {{"id", a["id"]}};
    // `at` cannot throw because `checkActions` has already accepted every id. Values given to
    // actions that take none are dropped instead of stored.
    if (a.contains("value") && !a["value"].is_null() && actionSpecs().at(a["id"]).takes != Takes::Nothing)
      action["value"] = a["value"];
    actions.push_back(action);
  }
  // On update, id and created_on come from the old rule and modified_on is always set to now;
  // `priority` and `status` are stored as validated JSON values.
  return json{{"id", existing ? (*existing)["id"] : json(newId())},
              {"targets", body["targets"]},
              {"actions", actions},
              {"priority", priority},
              {"status", status},
              {"created_on", existing ? existing->value("created_on", now) : now},
              {"modified_on", now}};
}

json& requireRule(Request& req, json& rules) {
  // An unknown rule id answers with the same 404 as an unknown zone.
  json* rule = State::findById(rules, req.param("pagerule_id"));
  if (!rule) throw notRoutable(req);
  return *rule;
}

// Seeded rules are not validated: every given key overwrites the defaults as it is.
json completeSeeded(const json& given) {
  std::string now = nowIso();
  json r = json{{"id", newId()},
                {"targets", json::array()},
                {"actions", json::array()},
                {"priority", 1},
                {"status", "active"},
                {"created_on", now},
                {"modified_on", now}};
  for (auto& [k, v] : given.items()) r[k] = v;
  return r;
}

}  // namespace

void registerPageRuleRoutes(Router& r) {
  r.seeder("pagerules", [](State& st, const json& value) {
    // All zones' page rules are cleared first, so a reseed leaves none from the previous seed.
    st.scoped["pagerules"].clear();
    if (!value.is_object()) return;
    for (auto& [key, rules] : value.items()) {
      json* z = st.zoneByName(key);
      // A key that names a known zone is turned into its id; any other key is used as a zone id as
      // it is. The list is created even when `rules` is not an array.
      json& list = st.zoneList("pagerules", z ? (*z)["id"].get<std::string>() : key);
      if (!rules.is_array()) continue;
      for (auto& given : rules)
        if (given.is_object()) list.push_back(completeSeeded(given));
    }
  });

  r.get("/zones/{zone_id}/pagerules", [](Request& req) {
    json& zone = requireZone(req);
    const std::string status = req.query("status");
    if (!status.empty() && status != "active" && status != "disabled")
      throw ApiError(400, kValidation, "status must be \"active\" or \"disabled\"");
    // With no parameters the list is ordered by priority, highest first.
    const std::string order = req.query("order", "priority");
    const std::string direction = req.query("direction", "desc");
    if (order != "priority" && order != "status") throw ApiError(400, kValidation, "order must be status or priority");
    if (direction != "asc" && direction != "desc") throw ApiError(400, kValidation, "direction must be asc or desc");
    json selected = json::array();
    for (auto& rule : req.state.zoneList("pagerules", zone["id"]))
      if (status.empty() || rule.value("status", "") == status) selected.push_back(rule);
    // Sorting ascending and then reversing means that for desc, rules with equal keys appear in
    // reverse stored order.
    std::stable_sort(selected.begin(), selected.end(), [&](const json& a, const json& b) {
      if (order == "status") return a.value("status", "") < b.value("status", "");
      return a.value("priority", 0) < b.value("priority", 0);
    });
    if (direction == "desc") std::reverse(selected.begin(), selected.end());
    return ok(selected);
  });

  r.post("/zones/{zone_id}/pagerules", [](Request& req) {
    json& zone = requireZone(req);
    json body = req.jsonObject();
    checkTargets(body, zone.value("name", ""));
    checkActions(body);
    json& rules = req.state.zoneList("pagerules", zone["id"]);
    // Without an integer `meta.page_rule_quota` on the zone, three rules are allowed. For example,
    // with three stored and quota 3, the fourth POST fails.
    long long quota = 3;
    if (zone.contains("meta") && zone["meta"].is_object() && zone["meta"].contains("page_rule_quota") &&
        zone["meta"]["page_rule_quota"].is_number_integer())
      quota = zone["meta"]["page_rule_quota"];
    if (static_cast<long long>(rules.size()) >= quota)
      invalid(fmt::format("this zone has used all {} of its Page Rules", quota));
    // Validation of status and priority in `ruleFrom` happens after the quota check, so a full
    // zone reports the quota first.
    json rule = ruleFrom(body, nullptr);
    rules.push_back(rule);
    return ok(rule);
  });

  r.get("/zones/{zone_id}/pagerules/{pagerule_id}", [](Request& req) {
    json& zone = requireZone(req);
    return ok(requireRule(req, req.state.zoneList("pagerules", zone["id"])));
  });

  r.put("/zones/{zone_id}/pagerules/{pagerule_id}", [](Request& req) {
    json& zone = requireZone(req);
    json& rule = requireRule(req, req.state.zoneList("pagerules", zone["id"]));
    json body = req.jsonObject();
    checkTargets(body, zone.value("name", ""));
    checkActions(body);
    // `ruleFrom` reads `rule` while building its result, and the new value is assigned only once
    // that result is complete.
    rule = ruleFrom(body, &rule);
    return ok(rule);
  });

  r.del("/zones/{zone_id}/pagerules/{pagerule_id}", [](Request& req) {
    json& zone = requireZone(req);
    json& rules = req.state.zoneList("pagerules", zone["id"]);
    // The id is copied out before erasing, because the reference from `requireRule` points into
    // the array that `eraseById` changes.
    std::string id = requireRule(req, rules)["id"];
    State::eraseById(rules, id);
    return ok(json{{"id", id}});
  });
}

}  // namespace orvane::sandbox
