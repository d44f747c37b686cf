// Zone rulesets: phase entry points (GET/PUT .../rulesets/phases/{phase}/entrypoint),
// GET/PUT .../rulesets/{ruleset_id}, DELETE .../rulesets/{ruleset_id}/rules/{rule_id};
// seeding of "rulesets" ({zone: [{phase, rules, ...}]}).
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "router.h"

namespace orvane::sandbox {

namespace {

// kNotFound marks missing rulesets, entry points and rules (404). kInvalid marks every 400
// validation failure in this file, from bad phases to bad rules.
constexpr int kNotFound = 10003;
constexpr int kInvalid = 20021;

// The set is built once, on first call. checkedPhase accepts only these names, so a phase missing
// here answers 400 on every route with a {ruleset_phase} parameter.
const std::set<std::string>& phases() {
  static const std::set<std::string> all = {
      "ddos_l4", "ddos_l7", "http_config_settings", "http_custom_errors", "http_log_custom_fields", "http_ratelimit",
      "http_request_cache_settings", "http_request_dynamic_redirect", "http_request_firewall_custom",
      "http_request_firewall_managed", "http_request_late_transform", "http_request_origin", "http_request_redirect",
      "http_request_sanitize", "http_request_sbfm", "http_request_select_configuration", "http_request_transform",
      "http_response_compression", "http_response_firewall_managed", "http_response_headers_transform",
      "magic_transit", "magic_transit_ids_managed", "magic_transit_managed"};
  return all;
}

// An empty list means no restriction, so checkRule accepts any action string for phases other than
// these two.
std::vector<std::string> actionsFor(const std::string& phase) {
  if (phase == "http_request_firewall_custom") return {"block", "challenge", "js_challenge", "managed_challenge", "log", "skip"};
  if (phase == "http_ratelimit") return {"block", "challenge", "js_challenge", "managed_challenge", "log"};
  return {};
}

// A zone without a "plan" object, or whose plan has no "legacy_id", counts as "free", so checkRule
// refuses the log action for it.
std::string planOf(const json& zone) {
  if (zone.contains("plan") && zone["plan"].is_object()) return zone["plan"].value("legacy_id", "free");
  return "free";
}

// Builds messages such as "rules[2].action: is required", where the number is the rule's index in
// the request body.
[[noreturn]] void invalid(size_t index, const std::string& member, const std::string& message) {
  throw ApiError(400, kInvalid, fmt::format("rules[{}].{}: {}", index, member, message));
}

// Parentheses balance and quotes close; enough to catch a mistyped expression.
bool expressionParses(const std::string& e) {
  // depth counts open parentheses outside quotes. "(a and (b))" ends at 0 and passes, while "a)"
  // returns false at once because depth drops below 0.
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < e.size(); ++i) {
    char c = e[i];
    if (quoted) {
      // A backslash inside quotes skips the next character, so an escaped quote does not close the
      // string.
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(') ++depth;
    else if (c == ')' && --depth < 0) return false;
  }
  // An unclosed parenthesis such as "(a", or an unclosed quote, fails here.
  return depth == 0 && !quoted;
}

// Checks run in a fixed order and the first failure throws. A rule with both a missing expression
// and a bad action reports only the expression.
void checkRule(const json& rule, size_t i, const std::string& phase, const json& zone) {
  if (!rule.is_object()) throw ApiError(400, kInvalid, fmt::format("rules[{}]: must be an object", i));
  if (!rule.contains("expression") || !rule["expression"].is_string() || rule["expression"].get<std::string>().empty())
    invalid(i, "expression", "is required");
  if (!expressionParses(rule["expression"]))
    invalid(i, "expression", fmt::format("filter parsing error: {}", rule["expression"].get<std::string>()));
  if (!rule.contains("action") || !rule["action"].is_string()) invalid(i, "action", "is required");
  const std::string action = rule["action"];
  const auto allowed = actionsFor(phase);
  if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), action) == allowed.end())
    invalid(i, "action", fmt::format("'{}' is not a valid action for the {} phase", action, phase));
  if (rule.contains("enabled") && !rule["enabled"].is_boolean()) invalid(i, "enabled", "must be a boolean");
  if (rule.contains("description") && !rule["description"].is_string()) invalid(i, "description", "must be a string");
  if (rule.contains("id") && (!rule["id"].is_string() || !isHexId(rule["id"])))
    invalid(i, "id", "must be a 32-character hexadecimal id");
  if (action == "skip" && !(rule.contains("action_parameters") && rule["action_parameters"].is_object()))
    invalid(i, "action_parameters", "are required for the skip action");
  // This runs after the action-list check, so "log" in http_request_firewall_custom passes the
  // list and then fails here unless the zone's legacy_id is "enterprise".
  if (action == "log" && planOf(zone) != "enterprise")
    invalid(i, "action", "not entitled: the log action requires an Enterprise plan");
  // Every rule in http_ratelimit needs a ratelimit object with a non-empty characteristics array
  // and an integer period; other ratelimit members are not checked.
  if (phase == "http_ratelimit") {
    const json rl = rule.value("ratelimit", json());
    if (!rl.is_object()) invalid(i, "ratelimit", "is required in the http_ratelimit phase");
    if (!rl.contains("characteristics") || !rl["characteristics"].is_array() || rl["characteristics"].empty())
      invalid(i, "ratelimit.characteristics", "is required");
    if (!rl.contains("period") || !rl["period"].is_number_integer()) invalid(i, "ratelimit.period", "is required");
  }
}

// Server-set members are not taken from a request.
json storedRule(const json& given, const json* previous, const std::string& now) {
  json r = json::object();
  // The id comes from the replaced rule when there is one, else from the request, else a fresh
  // one. An id in the request that names no stored rule is kept as given.
  r["id"] = previous ? (*previous)["id"] : json(given.value("id", newId()));
  long long version = 1;
  json content = given;
  for (const char* k : {"id", "version", "last_updated", "ref", "categories", "ruleset_id"}) content.erase(k);
  bool changed = true;
  if (previous) {
    json before = *previous;
    for (const char* k : {"id", "version", "last_updated", "ref", "categories"}) before.erase(k);
    // The previous rule, minus server-set members, is compared with the request content. Example:
    // previous version "3" with an identical body keeps "3" and the old last_updated; any
    // difference gives "4" and now.
    changed = before != content;
    version = std::stoll(previous->value("version", "1")) + (changed ? 1 : 0);
  }
  r["version"] = std::to_string(version);
  r["action"] = content["action"];
  if (content.contains("action_parameters")) r["action_parameters"] = content["action_parameters"];
  r["expression"] = content["expression"];
  // Description defaults to "" and enabled to true when the request omits them.
  r["description"] = content.value("description", "");
  r["last_updated"] = previous && !changed ? previous->value("last_updated", now) : now;
  // ref stays fixed across replacements; a new rule takes the request's ref or, failing that, its
  // own id.
  r["ref"] = previous ? previous->value("ref", r["id"].get<std::string>()) : given.value("ref", r["id"].get<std::string>());
  r["enabled"] = content.value("enabled", true);
  // Any other request member, such as ratelimit, is copied as given. The named members are set
  // first, so their computed values win.
  for (auto& [k, v] : content.items())
    if (!r.contains(k)) r[k] = v;
  return r;
}

json newRuleset(const std::string& phase, const std::string& now) {
  return json{{"id", newId()},  {"name", "default"},      {"description", ""},   {"kind", "zone"},
              {"version", "1"}, {"rules", json::array()}, {"last_updated", now}, {"phase", phase}};
}

// Replaces the ruleset's rules with those of the body; rules keep ids they name.
void replaceRules(json& ruleset, const json& body, const json& zone) {
  // Every rule is validated before anything is written, so a 400 leaves the ruleset exactly as it
  // was.
  if (!body.contains("rules") || !body["rules"].is_array()) throw ApiError(400, kInvalid, "rules: is required");
  const std::string phase = ruleset["phase"];
  const json& given = body["rules"];
  std::set<std::string> ids;
  for (size_t i = 0; i < given.size(); ++i) {
    checkRule(given[i], i, phase, zone);
    // Two rules naming the same id in one body are refused; checkRule has already ensured each id
    // is a hex string.
    if (given[i].contains("id") && !ids.insert(given[i]["id"].get<std::string>()).second)
      invalid(i, "id", "is used by more than one rule");
  }
  const std::string now = nowIso();
  // old is a copy because ruleset["rules"] is overwritten below. The previous pointers point into
  // this copy and stay valid while the new list is built.
  json old = ruleset.value("rules", json::array());
  json rules = json::array();
  for (const auto& g : given) {
    // A rule matches its predecessor only by id. A rule without an id gets a new id and version
    // "1", and stored rules not named in the body are dropped.
    json* previous = g.contains("id") ? State::findById(old, g["id"]) : nullptr;
    rules.push_back(storedRule(g, previous, now));
  }
  ruleset["rules"] = rules;
  for (const char* k : {"name", "description"})
    if (body.contains(k) && body[k].is_string()) ruleset[k] = body[k];
  // The ruleset version rises on every replacement, even when no rule changed; for example "4"
  // becomes "5".
  ruleset["version"] = std::to_string(std::stoll(ruleset.value("version", "1")) + 1);
  ruleset["last_updated"] = now;
}

// An unknown phase answers 400, not 404, before any ruleset lookup.
std::string checkedPhase(const Request& req) {
  std::string phase = req.param("ruleset_phase");
  if (!phases().count(phase)) throw ApiError(400, kInvalid, fmt::format("'{}' is not a valid ruleset phase", phase));
  return phase;
}

// Returns the first ruleset of that phase whose kind is "zone"; rulesets of other kinds are never
// entry points.
json* entrypoint(json& rulesets, const std::string& phase) {
  for (auto& rs : rulesets)
    if (rs.value("phase", "") == phase && rs.value("kind", "") == "zone") return &rs;
  return nullptr;
}

json& requireRuleset(Request& req, json& rulesets) {
  json* rs = State::findById(rulesets, req.param("ruleset_id"));
  if (!rs) throw ApiError(404, kNotFound, fmt::format("could not find ruleset {}", req.param("ruleset_id")));
  return *rs;
}

}  // namespace

void registerRulesetRoutes(Router& r) {
  // The seeder clears every owner's rulesets first, so seeding "rulesets" replaces the whole
  // collection. A key that names a zone is mapped to its id; any other key is used as the owner id
  // as it stands.
  r.seeder("rulesets", [](State& st, const json& value) {
    st.scoped["rulesets"].clear();
    if (!value.is_object()) return;
    for (auto& [key, given] : value.items()) {
      json* z = st.zoneByName(key);
      // The owner's list is created even when its value is not an array, so that owner ends with
      // an empty list.
      json& list = st.zoneList("rulesets", z ? (*z)["id"].get<std::string>() : key);
      if (!given.is_array()) continue;
      const std::string now = nowIso();
      for (auto& g : given) {
        if (!g.is_object()) continue;
        // Phase defaults to http_request_firewall_custom. Every other seeded member, id and
        // version included, overrides the new ruleset's defaults, and seeded rules never pass
        // through checkRule.
        json rs = newRuleset(g.value("phase", "http_request_firewall_custom"), now);
        for (auto& [k, v] : g.items())
          if (k != "rules") rs[k] = v;
        for (auto& rule : g.value("rules", json::array())) {
          json stored = storedRule(rule, nullptr, now);
          // A seeded rule keeps its own version; storedRule alone would give "1".
          if (rule.contains("version")) stored["version"] = rule["version"];
          rs["rules"].push_back(stored);
        }
        list.push_back(rs);
      }
    }
  });

  r.get("/zones/{zone_id}/rulesets/phases/{ruleset_phase}/entrypoint", [](Request& req) {
    json& zone = requireZone(req);
    const std::string phase = checkedPhase(req);
    json* rs = entrypoint(req.state.zoneList("rulesets", zone["id"]), phase);
    if (!rs) throw ApiError(404, kNotFound, fmt::format("could not find entrypoint ruleset in the {} phase", phase));
    return ok(*rs);
  });

  r.put("/zones/{zone_id}/rulesets/phases/{ruleset_phase}/entrypoint", [](Request& req) {
    json& zone = requireZone(req);
    const std::string phase = checkedPhase(req);
    json body = req.jsonObject();
    json& rulesets = req.state.zoneList("rulesets", zone["id"]);
    json* rs = entrypoint(rulesets, phase);
    // An existing entry point is updated in place and keeps its id.
    if (rs) {
      replaceRules(*rs, body, zone);
      return ok(*rs);
    }
    json created = newRuleset(phase, nowIso());
    replaceRules(created, body, zone);
    // replaceRules has already raised the new ruleset to "2", so a created entry point is set back
    // to "1".
    created["version"] = "1";
    rulesets.push_back(created);
    // The list element is returned, not the local, since created was copied into the list.
    return ok(rulesets.back());
  });

  r.get("/zones/{zone_id}/rulesets/{ruleset_id}", [](Request& req) {
    json& zone = requireZone(req);
    return ok(requireRuleset(req, req.state.zoneList("rulesets", zone["id"])));
  });

  r.put("/zones/{zone_id}/rulesets/{ruleset_id}", [](Request& req) {
    json& zone = requireZone(req);
    // The ruleset is looked up before the body is parsed, so an unknown id answers 404 even with a
    // malformed body.
    json& rs = requireRuleset(req, req.state.zoneList("rulesets", zone["id"]));
    json body = req.jsonObject();
    // phase may appear in the body only with its current value.
    if (body.contains("phase") && body["phase"] != rs["phase"])
      throw ApiError(400, kInvalid, "phase: cannot change the phase of a ruleset");
    replaceRules(rs, body, zone);
    return ok(rs);
  });

  r.del("/zones/{zone_id}/rulesets/{ruleset_id}/rules/{rule_id}", [](Request& req) {
    json& zone = requireZone(req);
    json& rs = requireRuleset(req, req.state.zoneList("rulesets", zone["id"]));
    json& rules = rs["rules"];
    const std::string ruleId = req.param("rule_id");
    // Deleting a rule raises the ruleset's version and last_updated; the other rules are left
    // untouched, and the whole ruleset is returned.
    if (!State::eraseById(rules, ruleId))
      throw ApiError(404, kNotFound, fmt::format("could not find rule {} in ruleset {}", ruleId, rs["id"].get<std::string>()));
    rs["version"] = std::to_string(std::stoll(rs.value("version", "1")) + 1);
    rs["last_updated"] = nowIso();
    return ok(rs);
  });
}

}  // namespace orvane::sandbox
