// IP access rules of a zone: GET/POST /zones/{zone_id}/firewall/access_rules/rules,
// DELETE .../rules/{rule_id}; seeding of "access_rules" ({zone: [...]}). Also the
// registration of the whole security family (page rules, rulesets, access rules).
#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "router.h"

namespace orvane::sandbox {

namespace {

// Error code sent with status 400 for every failed check raised through invalid().
constexpr int kInvalid = 10014;
// Error code for a POST whose target and value, compared without case, match a rule the zone
// already holds.
constexpr int kDuplicate = 10009;
// Paging limits handed to okList by the list endpoint.
constexpr PageLimits kAccessRulePaging{20, 1, 1000};

// Modes accepted by both the list filter and POST; the error messages spell out the same set by
// hand, so a change here needs them edited too.
const std::vector<std::string> kModes = {"block", "challenge", "whitelist", "js_challenge", "managed_challenge"};
// Targets POST accepts; checkedValue branches on ip, ip6, ip_range and asn and treats everything
// else as a country, so a new entry here needs its own branch there.
const std::vector<std::string> kTargets = {"ip", "ip6", "ip_range", "asn", "country"};

bool isIPv4(const std::string& s) {
  static const std::regex re(R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$)");
  return std::regex_match(s, re);
}

bool hexGroups(const std::string& part, int& count, bool allowV4Tail) {
  if (part.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t colon = part.find(':', start);
    std::string g = part.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Only the last group may be an IPv4 tail; a dot in an earlier group fails the hex test below.
    if (colon == std::string::npos && allowV4Tail && g.find('.') != std::string::npos) {
      if (!isIPv4(g)) return false;
      count += 2;
      return true;
    }
    // Each group is 1–4 hex digits; an empty group comes from a stray single colon, as in "1:2:"
    // or ":1".
    if (g.empty() || g.size() > 4 || !std::all_of(g.begin(), g.end(), [](unsigned char c) { return std::isxdigit(c); }))
      return false;
    ++count;
    if (colon == std::string::npos) return true;
    start = colon + 1;
  }
}

// Without "::" exactly eight groups are needed; with one "::" both sides together must hold fewer
// than eight, since the gap stands for at least one group. For "fe80::1" the head and tail give 1
// + 1 = 2 < 8, so it passes; a second "::" fails.
bool isIPv6(const std::string& s) {
  // A string with no colon, such as a dotted quad, is never IPv6; the ip branch of checkedValue
  // relies on this to tell the two apart.
  if (s.find(':') == std::string::npos) return false;
  size_t dbl = s.find("::");
  int count = 0;
  if (dbl == std::string::npos) return hexGroups(s, count, true) && count == 8;
  if (s.find("::", dbl + 1) != std::string::npos) return false;
  std::string head = s.substr(0, dbl), tail = s.substr(dbl + 2);
  // Only the tail, after the gap, may end in an IPv4 part.
  return hexGroups(head, count, false) && hexGroups(tail, count, true) && count < 8;
}

// Every check failure ends the request with status 400 and kInvalid; the message names the
// offending field.
[[noreturn]] void invalid(const std::string& message) { throw ApiError(400, kInvalid, message); }

// Checks value for target; country codes are stored in upper case.
std::string checkedValue(const std::string& target, const std::string& value) {
  if (target == "ip") {
    // An IPv6 literal sent with the ip target gets a message pointing at ip6 instead of the
    // generic IPv4 one.
    if (isIPv6(value)) invalid("configuration.value: use the ip6 target for an IPv6 address");
    if (!isIPv4(value)) invalid(fmt::format("configuration.value: \"{}\" is not a valid IPv4 address", value));
    return value;
  }
  if (target == "ip6") {
    if (!isIPv6(value)) invalid(fmt::format("configuration.value: \"{}\" is not a valid IPv6 address", value));
    return value;
  }
  if (target == "ip_range") {
    size_t slash = value.find('/');
    std::string addr = slash == std::string::npos ? value : value.substr(0, slash);
    std::string prefix = slash == std::string::npos ? "" : value.substr(slash + 1);
    if (isIPv4(addr) && (prefix == "16" || prefix == "24")) return value;
    if (isIPv6(addr) && (prefix == "32" || prefix == "48" || prefix == "64")) return value;
    // invalid throws, so control never falls through into the asn branch.
    invalid(fmt::format(
        "configuration.value: \"{}\" is not a valid range; IPv4 ranges take /16 or /24, IPv6 ranges /32, /48 or /64",
        value));
  }
  if (target == "asn") {
    // An optional AS prefix in any case, then 1–10 digits; the value is stored as given, not
    // normalised, so "as12" and "AS12" are only told apart by POST's case-blind duplicate check.
    static const std::regex re(R"(^(AS)?\d{1,10}$)", std::regex::icase);
    if (!std::regex_match(value, re)) invalid(fmt::format("configuration.value: \"{}\" is not a valid AS number", value));
    return value;
  }
  // country: ISO 3166-1 alpha-2, plus T1 for Tor and XX for unknown origin.
  std::string upper = value;
  // Upper-cased before matching, so "us" or "t1" pass and are stored as "US" and "T1".
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::regex re(R"(^([A-Z]{2}|T1)$)");
  if (!std::regex_match(upper, re))
    invalid(fmt::format("configuration.value: \"{}\" is not a valid two-letter country code", value));
  // Only the country branch changes the value; every other target returns it as sent.
  return upper;
}

// Builds a stored rule with a fresh id, paused false, created_on and modified_on both set to
// created, and a zone scope; the zone must hold an id, and one without a name gets an empty scope
// name.
json makeRule(const json& zone, const std::string& mode, const std::string& target, const std::string& value,
              const std::string& notes, const std::string& created) {
  return json{{"id", newId()},
              {"paused", false},
              {"modified_on", created},
              {"allowed_modes", json::array({"whitelist", "block", "challenge", "js_challenge", "managed_challenge"})},
              {"mode", mode},
              {"notes", notes},
              {"configuration", {{"target", target}, {"value", value}}},
              {"scope", {{"id", zone["id"]}, {"name", zone.value("name", "")}, {"type", "zone"}}},
              {"created_on", created}};
}

// Reads obj[outer][inner] as a string, giving "" when either level is missing, outer isn't an
// object or the value isn't a string, so filters and duplicate checks never throw on malformed
// seeded rules.
std::string text(const json& obj, const char* outer, const char* inner) {
  if (!obj.contains(outer) || !obj[outer].is_object()) return "";
  const json& v = obj[outer].value(inner, json());
  return v.is_string() ? v.get<std::string>() : "";
}

}  // namespace

void registerAccessRuleRoutes(Router& r) {
  // Seeding replaces the rules of every zone: the whole scoped table is cleared first, so zones
  // absent from the seed end up with none. Keys are zone names; a key matching no zone is used as
  // both id and name.
  r.seeder("access_rules", [](State& st, const json& value) {
    st.scoped["access_rules"].clear();
    if (!value.is_object()) return;
    for (auto& [key, rules] : value.items()) {
      json* z = st.zoneByName(key);
      json zone = z ? *z : json{{"id", key}, {"name", key}};
      // The zone's list is created even when its value isn't an array, leaving that zone with an
      // empty list.
      json& list = st.zoneList("access_rules", zone["id"].get<std::string>());
      if (!rules.is_array()) continue;
      for (auto& g : rules) {
        if (!g.is_object()) continue;
        // Defaults are built first and then every seeded field is copied over them, so a seeded
        // id, scope or configuration wins; seeded rules get no value or duplicate check.
        json rule = makeRule(zone, g.value("mode", "block"), text(g, "configuration", "target"),
                             text(g, "configuration", "value"), g.value("notes", ""), g.value("created_on", nowIso()));
        for (auto& [k, v] : g.items()) rule[k] = v;
        list.push_back(rule);
      }
    }
  });

  r.get("/zones/{zone_id}/firewall/access_rules/rules", [](Request& req) {
    json& zone = requireZone(req);
    // Value and notes filters are lower-cased here and compared with lower-cased rule fields, so
    // both match without case, while mode and target must match exactly.
    const std::string mode = req.query("mode"), target = req.query("configuration.target");
    const std::string value = toLower(req.query("configuration.value")), notes = toLower(req.query("notes"));
    const std::string match = req.query("match", "all");
    // Only mode is validated; an unknown target filter simply matches nothing.
    if (!mode.empty() && std::find(kModes.begin(), kModes.end(), mode) == kModes.end())
      invalid("mode: must be one of block, challenge, whitelist, js_challenge, managed_challenge");
    if (match != "all" && match != "any") invalid("match: must be all or any");
    json selected = json::array();
    for (auto& rule : req.state.zoneList("access_rules", zone["id"])) {
      // One boolean per filter given; match=all needs every one, match=any at least one, and no
      // filters keeps every rule. With mode=block&notes=x&match=any, a challenge rule whose notes
      // contain "X" is kept.
      std::vector<bool> tests;
      if (!mode.empty()) tests.push_back(rule.value("mode", "") == mode);
      if (!target.empty()) tests.push_back(text(rule, "configuration", "target") == target);
      if (!value.empty()) tests.push_back(toLower(text(rule, "configuration", "value")) == value);
      // Notes match as a substring, while value must match whole.
      if (!notes.empty()) tests.push_back(toLower(rule.value("notes", "")).find(notes) != std::string::npos);
      bool keep = tests.empty() || (match == "all" ? std::all_of(tests.begin(), tests.end(), [](bool b) { return b; })
                                                   : std::any_of(tests.begin(), tests.end(), [](bool b) { return b; }));
      if (keep) selected.push_back(rule);
    }
    const std::string order = req.query("order");
    if (!order.empty()) {
      // Sort key: mode for order=mode, the target for order=configuration.target, and the value
      // for any other non-empty order, unknown ones included.
      auto key = [&](const json& rule) {
        if (order == "mode") return rule.value("mode", "");
        return text(rule, "configuration", order == "configuration.target" ? "target" : "value");
      };
      // stable_sort keeps stored order among equal keys; keys compare byte by byte, so upper case
      // sorts before lower case.
      std::stable_sort(selected.begin(), selected.end(), [&](const json& a, const json& b) { return key(a) < key(b); });
    }
    // desc reverses after sorting, so equal keys come out in reverse stored order; with no order
    // given it reverses stored order alone.
    if (req.query("direction") == "desc") std::reverse(selected.begin(), selected.end());
    return okList(selected, req, kAccessRulePaging);
  });

  r.post("/zones/{zone_id}/firewall/access_rules/rules", [](Request& req) {
    json& zone = requireZone(req);
    // Fields are checked in order (mode, configuration, target, value, notes, then the value's
    // format), and the first failure is the one reported.
    json body = req.jsonObject();
    const json mode = body.value("mode", json());
    if (!mode.is_string() || std::find(kModes.begin(), kModes.end(), mode.get<std::string>()) == kModes.end())
      invalid("mode: must be one of block, challenge, whitelist, js_challenge, managed_challenge");
    const json conf = body.value("configuration", json());
    if (!conf.is_object()) invalid("configuration: is required");
    const json target = conf.value("target", json());
    if (!target.is_string() || std::find(kTargets.begin(), kTargets.end(), target.get<std::string>()) == kTargets.end())
      invalid("configuration.target: must be one of ip, ip6, ip_range, asn, country");
    const json value = conf.value("value", json());
    // An empty string counts as missing, so it fails here with "is required" rather than in
    // checkedValue.
    if (!value.is_string() || value.get<std::string>().empty()) invalid("configuration.value: is required");
    const json notes = body.value("notes", json(""));
    if (!notes.is_string()) invalid("notes: must be a string");
    // target and value convert implicitly from json to strings; for a country the stored value
    // comes back upper-cased.
    const std::string stored = checkedValue(target, value);
    json& rules = req.state.zoneList("access_rules", zone["id"]);
    // A rule with the same target and the same value ignoring case is a duplicate whatever its
    // mode, so an existing ip6 "FE80::1" blocks a new "fe80::1" even under another mode.
    for (auto& existing : rules)
      if (text(existing, "configuration", "target") == target.get<std::string>() &&
          toLower(text(existing, "configuration", "value")) == toLower(stored))
        throw ApiError(400, kDuplicate, "firewallaccessrules.api.duplicate_of_existing");
    json rule = makeRule(zone, mode, target, stored, notes, nowIso());
    rules.push_back(rule);
    return ok(rule);
  });

  r.del("/zones/{zone_id}/firewall/access_rules/rules/{rule_id}", [](Request& req) {
    json& zone = requireZone(req);
    const std::string id = req.param("rule_id");
    // A false result from eraseById, meaning no rule with this id was removed, gives a 404.
    if (!State::eraseById(req.state.zoneList("access_rules", zone["id"]), id))
      throw ApiError(404, 10001, "firewallaccessrules.api.not_found");
    return ok(json{{"id", id}});
  });
}

void registerPageRuleRoutes(Router& r);  // pagerules.cpp
void registerRulesetRoutes(Router& r);   // rulesets.cpp

// Registers page rules, then rulesets, then access rules on the same router.
void registerSecurityRoutes(Router& r) {
  registerPageRuleRoutes(r);
  registerRulesetRoutes(r);
  registerAccessRuleRoutes(r);
}

}  // namespace orvane::sandbox
