// Zones and zone settings; seeding of "zones" and the default seed.
#include <algorithm>
#include <functional>
#include <regex>

#include <fmt/format.h>

#include "router.h"

namespace orvane::sandbox {

namespace {

// ---- plans and name servers ---------------------------------------------------

json plan(const std::string& legacyId) {
  // Only "pro" is recognised; any other legacy id, such as "free", "business" or "", gets the free
  // plan, so unknown seed plans degrade to free instead of failing.
  if (legacyId == "pro")
    return json{{"id", "94f3b7b6bd6ce4c7e5d3fb4ff6c4e2b9"}, {"name", "Pro Plan"}, {"price", 20},
                {"currency", "USD"}, {"frequency", "monthly"}, {"is_subscribed", true},
                {"can_subscribe", true}, {"legacy_id", "pro"}, {"legacy_discount", false},
                {"externally_managed", false}};
  return json{{"id", "0feeeeeeeeeeeeeeeeeeeeeeeeeeeeee"}, {"name", "Free Website"}, {"price", 0},
              {"currency", "USD"}, {"frequency", ""}, {"is_subscribed", false},
              {"can_subscribe", false}, {"legacy_id", "free"}, {"legacy_discount", false},
              {"externally_managed", false}};
}

// Cloudflare hands out two first-name servers per zone; stable per name here.
json assignedNameServers(const std::string& zoneName) {
  // Sixteen names; the two picks depend only on the lower-cased zone name, so "Example.com" and
  // "example.com" get the same pair on every call within a run.
  static const char* names[] = {"ada", "bob", "cruz", "dana", "elle", "finn", "gail", "hugo",
                                "iris", "jack", "kara", "liam", "mona", "nash", "olga", "pete"};
  constexpr size_t n = sizeof(names) / sizeof(names[0]);
  size_t h = std::hash<std::string>{}(toLower(zoneName));
  // a takes the low digit of the hash in base n and b the next digit reduced to n-1 choices;
  // bumping b past a keeps the two names distinct. If h were 85: a = 85 % 16 = 5, b = (85 / 16) %
  // 15 = 5, so b becomes 6, giving finn and gail.
  size_t a = h % n, b = (h / n) % (n - 1);
  if (b >= a) ++b;
  return json::array({std::string(names[a]) + ".ns.cloudflare.com", std::string(names[b]) + ".ns.cloudflare.com"});
}

// ---- settings -------------------------------------------------------------------

struct SettingRule {
  // kind selects which of the other members matter: strings for Strings, numbers for Numbers, min
  // and max for Range; Object and Array use none of them.
  enum Kind { Strings, Numbers, Range, Object, Array } kind;
  std::vector<std::string> strings;
  std::vector<long long> numbers;
  long long min = 0, max = 0;
};

// Helpers that build rules by kind, keeping the table below readable; unused members stay empty or
// zero.
SettingRule oneOf(std::vector<std::string> v) { return {SettingRule::Strings, std::move(v), {}, 0, 0}; }
SettingRule oneOfNumbers(std::vector<long long> v) { return {SettingRule::Numbers, {}, std::move(v), 0, 0}; }
SettingRule between(long long min, long long max) { return {SettingRule::Range, {}, {}, min, max}; }
SettingRule anObject() { return {SettingRule::Object, {}, {}, 0, 0}; }
SettingRule aList() { return {SettingRule::Array, {}, {}, 0, 0}; }

// The table is a function-local static, built once on first use and shared by validation and by
// findSetting's defaults. Ids missing from it are still served when seeded, but with looser
// validation.
const std::map<std::string, SettingRule>& settingRules() {
  static const std::vector<std::string> onOff{"on", "off"};
  static const std::map<std::string, SettingRule> rules = {
      {"0rtt", oneOf(onOff)},
      {"advanced_ddos", oneOf(onOff)},
      {"always_online", oneOf(onOff)},
      {"always_use_https", oneOf(onOff)},
      {"automatic_https_rewrites", oneOf(onOff)},
      {"automatic_platform_optimization", anObject()},
      {"brotli", oneOf(onOff)},
      {"browser_cache_ttl",
       oneOfNumbers({0, 30, 60, 120, 300, 1200, 1800, 3600, 7200, 10800, 14400, 18000, 28800, 43200, 57600, 72000,
                         86400, 172800, 259200, 345600, 432000, 691200, 1382400, 2073600, 2678400, 5356800, 16070400,
                         31536000})},
      {"browser_check", oneOf(onOff)},
      {"cache_level", oneOf({"aggressive", "basic", "simplified"})},
      {"challenge_ttl",
       oneOfNumbers({300, 900, 1800, 2700, 3600, 7200, 10800, 14400, 28800, 57600, 86400, 604800, 2592000, 31536000})},
      {"ciphers", aList()},
      {"cname_flattening", oneOf({"flatten_at_root", "flatten_all"})},
      {"development_mode", oneOf(onOff)},
      {"early_hints", oneOf(onOff)},
      {"edge_cache_ttl",
       oneOfNumbers({30, 60, 300, 1200, 1800, 3600, 7200, 10800, 14400, 18000, 28800, 43200, 57600, 72000, 86400,
                         172800, 259200, 345600, 432000, 518400, 604800})},
      {"email_obfuscation", oneOf(onOff)},
      {"h2_prioritization", oneOf({"on", "off", "custom"})},
      {"hotlink_protection", oneOf(onOff)},
      {"http2", oneOf(onOff)},
      {"http3", oneOf(onOff)},
      {"image_resizing", oneOf({"on", "off", "open"})},
      {"ip_geolocation", oneOf(onOff)},
      {"ipv6", oneOf(onOff)},
      {"max_upload", oneOfNumbers({100, 200, 500})},
      {"min_tls_version", oneOf({"1.0", "1.1", "1.2", "1.3"})},
      {"minify", anObject()},
      {"mirage", oneOf(onOff)},
      {"mobile_redirect", anObject()},
      {"nel", anObject()},
      {"opportunistic_encryption", oneOf(onOff)},
      {"opportunistic_onion", oneOf(onOff)},
      {"orange_to_orange", oneOf(onOff)},
      {"origin_error_page_pass_thru", oneOf(onOff)},
      {"polish", oneOf({"off", "lossless", "lossy"})},
      {"prefetch_preload", oneOf(onOff)},
      {"proxy_read_timeout", between(1, 6000)},
      {"pseudo_ipv4", oneOf({"off", "add_header", "overwrite_header"})},
      {"replace_insecure_js", oneOf(onOff)},
      {"response_buffering", oneOf(onOff)},
      {"rocket_loader", oneOf(onOff)},
      {"security_header", anObject()},
      {"security_level", oneOf({"off", "essentially_off", "low", "medium", "high", "under_attack"})},
      {"server_side_exclude", oneOf(onOff)},
      {"sha1_support", oneOf(onOff)},
      {"sort_query_string_for_cache", oneOf(onOff)},
      {"ssl", oneOf({"off", "flexible", "full", "strict"})},
      {"tls_1_2_only", oneOf(onOff)},
      {"tls_1_3", oneOf({"on", "off", "zrt"})},
      {"tls_client_auth", oneOf(onOff)},
      {"true_client_ip_header", oneOf(onOff)},
      {"waf", oneOf(onOff)},
      {"webp", oneOf(onOff)},
      {"websockets", oneOf(onOff)},
  };
  return rules;
}

bool valueAllowed(const std::string& id, const json& value) {
  auto it = settingRules().find(id);
  if (it == settingRules().end()) return !value.is_null();  // a seeded setting we know nothing about
  const SettingRule& rule = it->second;
  // Strings and Numbers need the exact type plus membership. Range takes any number, so 1.5 passes
  // for proxy_read_timeout. Numbers needs an integer, so 14400.0 is rejected for
  // browser_cache_ttl.
  switch (rule.kind) {
    case SettingRule::Strings:
      return value.is_string() &&
             std::find(rule.strings.begin(), rule.strings.end(), value.get<std::string>()) != rule.strings.end();
    case SettingRule::Numbers:
      return value.is_number_integer() &&
             std::find(rule.numbers.begin(), rule.numbers.end(), value.get<long long>()) != rule.numbers.end();
    case SettingRule::Range:
      return value.is_number() && value.get<double>() >= rule.min && value.get<double>() <= rule.max;
    case SettingRule::Array: return value.is_array();
    case SettingRule::Object:
      if (!value.is_object()) return false;
      // minify alone has its shape checked: only the keys css, html and js, each "on" or "off". An
      // empty object passes, and the merge in applySetting then changes nothing.
      if (id == "minify") {
        for (auto& [k, v] : value.items())
          if ((k != "css" && k != "html" && k != "js") || !v.is_string() || (v != "on" && v != "off")) return false;
      }
      return true;
  }
  return false;
}

// Every setting entry has these four members. modified_on stays null until a PATCH sets it.
json setting(const std::string& id, json value, bool editable = true) {
  return json{{"id", id}, {"value", std::move(value)}, {"editable", editable}, {"modified_on", nullptr}};
}

// The baseline list every zone starts from. Entries built with editable false, such as http2 or
// polish, are refused by PATCH with 1025.
json defaultSettings() {
  json off = "off", on = "on";
  json s = json::array({
      setting("0rtt", off),
      setting("advanced_ddos", on, false),
      setting("always_online", off),
      setting("always_use_https", off),
      setting("automatic_https_rewrites", on),
      setting("brotli", on),
      setting("browser_cache_ttl", 14400),
      setting("browser_check", on),
      setting("cache_level", "aggressive"),
      setting("challenge_ttl", 1800),
      setting("ciphers", json::array()),
      setting("cname_flattening", "flatten_at_root"),
      setting("development_mode", off),
      setting("early_hints", off),
      setting("email_obfuscation", on),
      setting("hotlink_protection", off),
      setting("http2", on, false),
      setting("http3", on),
      setting("ip_geolocation", on),
      setting("ipv6", on),
      setting("max_upload", 100),
      setting("min_tls_version", "1.0"),
      setting("minify", json{{"css", "off"}, {"html", "off"}, {"js", "off"}}),
      setting("opportunistic_encryption", on),
      setting("opportunistic_onion", on),
      setting("orange_to_orange", off, false),
      setting("polish", off, false),
      setting("rocket_loader", off),
      setting("security_header",
              json{{"strict_transport_security",
                    {{"enabled", false}, {"max_age", 0}, {"include_subdomains", false}, {"preload", false}, {"nosniff", false}}}}),
      setting("security_level", "medium"),
      setting("server_side_exclude", on),
      setting("ssl", "full"),
      setting("tls_1_3", on),
      setting("tls_client_auth", off),
      setting("webp", off, false),
      setting("websockets", on),
  });
  // development_mode alone carries a time_remaining member, kept in step with the zone's own
  // development_mode field by applySetting.
  for (auto& item : s)
    if (item["id"] == "development_mode") item["time_remaining"] = 0;
  return s;
}

// Seeded entries overlay the defaults by id, so a test names only what it cares about.
json settingsWith(const json& given) {
  // The defaults are rebuilt for each call, so zones never share one settings array.
  json s = defaultSettings();
  if (!given.is_array()) return s;
  for (auto& g : given) {
    // Entries that are not objects with a string id are skipped without an error.
    if (!g.is_object() || !g.contains("id") || !g["id"].is_string()) continue;
    json* existing = State::findById(s, g["id"].get<std::string>());
    // update overwrites top-level members, so a seed of {"id":"ssl","value":"strict"} changes only
    // value and keeps editable true and modified_on null.
    if (existing) {
      existing->update(g);
    } else {
      // An id not in the defaults is added as an editable entry, and then every given member is
      // laid over it.
      json item = setting(g["id"].get<std::string>(), g.value("value", json()));
      item.update(g);
      s.push_back(item);
    }
  }
  return s;
}

// ---- zones ----------------------------------------------------------------------

json accountRef(State& st, const json& given) {
  std::string id;
  if (given.is_object() && given.contains("id") && given["id"].is_string()) id = given["id"];
  // No id means the first account, or none when there are no accounts. A given id is looked up in
  // the current state, so accounts must already be present when a zone refers to them.
  json* a = id.empty() ? (st.list("accounts").empty() ? nullptr : &st.list("accounts")[0]) : st.account(id);
  if (a) return json{{"id", (*a)["id"]}, {"name", (*a).value("name", "")}};
  // Unknown or absent account: echo the given id and name, leaving empty strings where nothing was
  // given.
  return json{{"id", id}, {"name", given.is_object() ? given.value("name", "") : ""}};
}

// Builds a full zone object with a fresh id on the free plan. Callers change the plan or other
// members afterwards (completeZone) or use it as is (POST /zones).
json makeZone(State& st, const std::string& name, const json& account, const std::string& status,
              const std::string& type) {
  // One timestamp serves created_on, modified_on and, for active zones, activated_on, so all three
  // are equal on a new zone.
  std::string now = nowIso();
  return json{{"id", newId()},
              {"name", name},
              {"status", status},
              {"paused", false},
              {"type", type},
              {"development_mode", 0},
              {"name_servers", assignedNameServers(name)},
              {"original_name_servers", json::array({"dns1.registrar-servers.com", "dns2.registrar-servers.com"})},
              {"original_registrar", "namecheap, inc."},
              {"original_dnshost", nullptr},
              {"modified_on", now},
              {"created_on", now},
              {"activated_on", status == "active" ? json(now) : json(nullptr)},
              {"meta",
               {{"step", 2},
                {"custom_certificate_quota", 0},
                {"page_rule_quota", 3},
                {"phishing_detected", false},
                {"multiple_railguns_allowed", false}}},
              {"owner", {{"id", nullptr}, {"type", "user"}, {"email", nullptr}}},
              {"account", accountRef(st, account)},
              {"tenant", {{"id", nullptr}, {"name", nullptr}}},
              {"tenant_unit", {{"id", nullptr}}},
              {"permissions", json::array({"#zone:read", "#zone:edit", "#dns_records:read", "#dns_records:edit"})},
              {"plan", plan("free")}};
}

bool validDomain(const std::string& name) {
  // Needs at least one dot; labels start with a letter or digit; the last label is 2 to 20
  // letters, digits or hyphens. "example.com" matches, while "localhost" and "a.b" do not. The 253
  // limit is checked separately.
  static const std::regex re(R"(^([a-zA-Z0-9][\-a-zA-Z0-9]*\.)+[\-a-zA-Z0-9]{2,20}$)");
  return name.size() <= 253 && std::regex_match(name, re);
}

// The list filter on name takes the real API's optional "operator:value" form.
bool nameMatches(const std::string& zoneName, const std::string& filter) {
  // A prefix before ':' counts as an operator only if it is listed; otherwise the whole filter,
  // colon included, is compared for equality, so "foo:bar" must equal the name literally.
  std::string op = "equal", value = filter;
  auto colon = filter.find(':');
  if (colon != std::string::npos) {
    static const std::vector<std::string> ops{"equal", "not_equal", "starts_with", "ends_with", "contains"};
    std::string maybe = filter.substr(0, colon);
    if (std::find(ops.begin(), ops.end(), maybe) != ops.end()) {
      op = maybe;
      value = filter.substr(colon + 1);
    }
  }
  // All comparisons ignore case: "ends_with:.COM" matches "example.com".
  std::string z = toLower(zoneName), v = toLower(value);
  if (op == "not_equal") return z != v;
  if (op == "starts_with") return z.rfind(v, 0) == 0;
  if (op == "ends_with") return z.size() >= v.size() && z.compare(z.size() - v.size(), v.size(), v) == 0;
  if (op == "contains") return z.find(v) != std::string::npos;
  return z == v;
}

// Walks a dot-separated key path such as "account.id". It returns "" for a missing key, a
// non-object step or a non-string leaf, so sorting on a numeric field like "meta.step" sees only
// equal keys.
std::string dotted(const json& obj, const std::string& path) {
  const json* cur = &obj;
  size_t i = 0;
  while (true) {
    size_t j = path.find('.', i);
    std::string key = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!cur->is_object() || !cur->contains(key)) return "";
    cur = &(*cur)[key];
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return cur->is_string() ? cur->get<std::string>() : "";
}

// A zone with an empty list gets the full defaults on first access. GET /zones/{id}/settings
// therefore never returns an empty list.
json& zoneSettings(State& st, const std::string& zoneId) {
  json& s = st.zoneList("zone_settings", zoneId);
  if (s.empty()) s = defaultSettings();
  return s;
}

// The zone's entry for a setting; known settings missing from the list appear with defaults.
json* findSetting(State& st, const std::string& zoneId, const std::string& id) {
  json& list = zoneSettings(st, zoneId);
  if (json* s = State::findById(list, id)) return s;
  // Ids absent from both the zone's list and the rule table give nullptr, and callers answer 404
  // with code 1006.
  if (!settingRules().count(id)) return nullptr;
  const SettingRule& rule = settingRules().at(id);
  // The default for a known setting missing from the list: the second allowed string, or "off"
  // when there is only one (on/off gives "off", cache_level gives "basic"). Otherwise the first
  // listed number (edge_cache_ttl gives 30), 100 for a range, an empty array, or an empty object.
  json value = rule.kind == SettingRule::Strings   ? json(rule.strings.size() > 1 ? rule.strings[1] : "off")
               : rule.kind == SettingRule::Numbers ? json(rule.numbers.front())
               : rule.kind == SettingRule::Range   ? json(100)
               : rule.kind == SettingRule::Array   ? json::array()
                                                   : json::object();
  // The synthesised entry is stored, so even a GET adds it to the zone's list, and later reads see
  // the same entry.
  list.push_back(setting(id, value));
  return &list.back();
}

// Checks run in a fixed order that decides the error: unknown setting 404/1006, then missing value
// 400/1007, then not editable 400/1025, then value not allowed 400/1007. The stored entry changes
// only after all of them pass.
json applySetting(State& st, json& zone, const std::string& id, const json& body) {
  std::string zoneId = zone["id"];
  json* s = findSetting(st, zoneId, id);
  if (!s) throw ApiError(404, 1006, "Unrecognized zone setting name");
  if (!body.is_object() || !body.contains("value"))
    throw ApiError(400, 1007, fmt::format("Invalid value for zone setting {}", id));
  if (!s->value("editable", true))
    throw ApiError(400, 1025, fmt::format("Zone setting {} is not editable on this zone's plan", id));
  const json& value = body["value"];
  if (!valueAllowed(id, value)) throw ApiError(400, 1007, fmt::format("Invalid value for zone setting {}", id));
  if (id == "minify") {
    // minify takes any subset of css/html/js; the rest keep their values.
    json merged = (*s)["value"].is_object() ? (*s)["value"] : json::object();
    // Example: the stored value is {css:off, html:off, js:off} and the body is {js:on}, giving
    // {css:off, html:off, js:on}.
    merged.update(value);
    (*s)["value"] = merged;
  } else {
    (*s)["value"] = value;
  }
  std::string now = nowIso();
  (*s)["modified_on"] = now;
  if (id == "development_mode") {
    // Any value other than "on" clears the counter. The same number goes into the setting's
    // time_remaining and the zone's development_mode field so that both reads agree.
    int remaining = value == "on" ? 10800 : 0;
    (*s)["time_remaining"] = remaining;
    zone["development_mode"] = remaining;
  }
  // The zone's modified_on changes with every accepted setting edit, including edits that store an
  // unchanged value.
  zone["modified_on"] = now;
  return *s;
}

// Turns a seed entry into a full zone: makeZone supplies every member, then given members
// overwrite them, including id, created_on and status. settings and account are handled elsewhere
// and are skipped here.
json completeZone(State& st, const json& given) {
  std::string name = given.value("name", "");
  json z = makeZone(st, name, given.value("account", json()), given.value("status", "active"), given.value("type", "full"));
  // A string plan names a legacy id, e.g. "pro". An object plan starts from the plan its legacy_id
  // names and has its own members laid over that.
  std::string planId = given.contains("plan") && given["plan"].is_string() ? given["plan"].get<std::string>() : "";
  if (!planId.empty()) z["plan"] = plan(planId);
  for (auto& [k, v] : given.items()) {
    if (k == "settings" || k == "account" || (k == "plan" && v.is_string())) continue;
    if (k == "plan" && v.is_object()) {
      z["plan"] = plan(v.value("legacy_id", "free"));
      z["plan"].update(v);
      continue;
    }
    z[k] = v;
  }
  // Zones that are not active keep only an activated_on the seed gives explicitly, else null,
  // replacing the timestamp makeZone may have set from the default status.
  if (z["status"] != "active") z["activated_on"] = given.value("activated_on", json());
  return z;
}

}  // namespace

json defaultSeed() {
  // Fixed timestamps and ids make the default seed identical on every run, so tests can compare
  // these values exactly.
  const std::string created = "2024-01-15T09:30:00.000000Z";
  auto zone = [&](const char* id, const char* name, const char* status, const char* planId) {
    json z{{"id", id}, {"name", name}, {"status", status}, {"plan", planId},
           {"account", {{"id", kDefaultAccountId}}}, {"created_on", created}, {"modified_on", created}};
    if (std::string(status) == "active") z["activated_on"] = "2024-01-15T10:02:11.000000Z";
    return z;
  };
  return json{{"accounts", json::array({{{"id", kDefaultAccountId},
                                         {"name", kDefaultAccountName},
                                         {"type", "standard"},
                                         {"created_on", "2023-06-01T08:00:00.000000Z"}}})},
              {"zones", json::array({zone(kExampleComZoneId, "example.com", "active", "free"),
                                     zone(kExampleNetZoneId, "example.net", "active", "pro"),
                                     zone(kStagingExampleOrgZoneId, "staging-example.org", "pending", "free")})}};
}

void registerZoneRoutes(Router& r) {
  // Seeding zones replaces the whole list and drops all zone settings, even when value is not an
  // array. Each zone's settings are keyed by its final id, after a seeded id has replaced the
  // generated one.
  r.seeder("zones", [](State& st, const json& value) {
    json& list = st.list("zones");
    list = json::array();
    st.scoped["zone_settings"].clear();
    if (!value.is_array()) return;
    for (auto& given : value) {
      // Entries without a name are skipped, so a zone can never be seeded with an empty name
      // through this path.
      if (!given.is_object() || !given.contains("name")) continue;
      json z = completeZone(st, given);
      st.scoped["zone_settings"][z["id"].get<std::string>()] = settingsWith(given.value("settings", json()));
      list.push_back(std::move(z));
    }
  });
  // Keys may be zone names or ids: a key that resolves to a zone by name is stored under that
  // zone's id, any other key is used as given. Every earlier settings list is cleared first.
  r.seeder("zone_settings", [](State& st, const json& value) {
    st.scoped["zone_settings"].clear();
    if (!value.is_object()) return;
    for (auto& [key, settings] : value.items()) {
      json* z = st.zoneByName(key);
      st.scoped["zone_settings"][z ? (*z)["id"].get<std::string>() : key] = settingsWith(settings);
    }
  });

  // Filters combine with AND. name and account.name accept the "operator:value" form, while status
  // and account.id must match exactly.
  r.get("/zones", [](Request& req) {
    std::string name = req.query("name"), status = req.query("status");
    std::string accountId = req.query("account.id"), accountName = req.query("account.name");
    json selected = json::array();
    for (auto& z : req.state.list("zones")) {
      if (!name.empty() && !nameMatches(z.value("name", ""), name)) continue;
      if (!status.empty() && z.value("status", "") != status) continue;
      if (!accountId.empty() && dotted(z, "account.id") != accountId) continue;
      if (!accountName.empty() && !nameMatches(dotted(z, "account.name"), accountName)) continue;
      selected.push_back(z);
    }
    std::string order = req.query("order");
    if (!order.empty()) {
      // The sort key is the string at the dotted path. ISO timestamps therefore sort
      // chronologically, and zones lacking the key sort as "" ahead of the rest.
      std::stable_sort(selected.begin(), selected.end(),
                       [&](const json& a, const json& b) { return dotted(a, order) < dotted(b, order); });
    }
    // desc reverses after sorting, and also reverses the stored order when no order is given.
    if (req.query("direction") == "desc") std::reverse(selected.begin(), selected.end());
    return okList(selected, req, kZonePaging);
  });

  r.get("/zones/{zone_id}", [](Request& req) { return ok(requireZone(req)); });

  r.post("/zones", [](Request& req) {
    json body = req.jsonObject();
    if (!body.contains("name") || !body["name"].is_string() || body["name"].get<std::string>().empty())
      throw ApiError(400, 1049, "Zone name is required");
    // The name is lower-cased and trailing dots are stripped before validation and the duplicate
    // check, so "Example.COM." is stored as "example.com" and clashes with an existing
    // "example.com".
    std::string name = toLower(body["name"].get<std::string>());
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (!validDomain(name)) throw ApiError(400, 1049, fmt::format("{} is not a registered domain", name));
    if (req.state.zoneByName(name)) throw ApiError(400, 1061, fmt::format("{} already exists", name));
    if (body.contains("jump_start") && !body["jump_start"].is_boolean())
      throw ApiError(400, 1004, "jump_start must be a boolean");
    std::string type = body.value("type", "full");
    if (type != "full" && type != "partial" && type != "secondary")
      throw ApiError(400, 1004, fmt::format("Invalid zone type {}", type));
    json account = body.value("account", json());
    if (!account.is_null()) {
      if (!account.is_object()) throw ApiError(400, 1004, "account must be an object");
      if (account.contains("id") && (!account["id"].is_string() || !req.state.account(account["id"])))
        throw ApiError(400, 1099, "Invalid account identifier");
    }
    // Creation needs at least one account to exist, even when the body names none.
    if (req.state.list("accounts").empty()) throw ApiError(400, 1099, "Invalid account identifier");
    // New zones always start pending, whatever the body says.
    json z = makeZone(req.state, name, account, "pending", type);
    // Creates the default settings list now, so the zone's settings exist from the start.
    zoneSettings(req.state, z["id"]);
    req.state.list("zones").push_back(z);
    return ok(z);
  });

  r.del("/zones/{zone_id}", [](Request& req) {
    std::string id = requireZone(req)["id"];
    State::eraseById(req.state.list("zones"), id);
    // Everything kept per zone goes with it.
    for (auto& [name, owners] : req.state.scoped) owners.erase(id);
    return ok(json{{"id", id}});
  });

  // Checks nothing and changes nothing; the zone's status stays as it is.
  r.put("/zones/{zone_id}/activation_check", [](Request& req) { return ok(json{{"id", requireZone(req)["id"]}}); });

  r.get("/zones/{zone_id}/settings", [](Request& req) {
    json& zone = requireZone(req);
    return ok(zoneSettings(req.state, zone["id"]));
  });

  r.get("/zones/{zone_id}/settings/{setting_id}", [](Request& req) {
    json& zone = requireZone(req);
    json* s = findSetting(req.state, zone["id"], req.param("setting_id"));
    if (!s) throw ApiError(404, 1006, "Unrecognized zone setting name");
    return ok(*s);
  });

  r.patch("/zones/{zone_id}/settings/{setting_id}", [](Request& req) {
    json& zone = requireZone(req);
    json body = req.jsonObject();
    return ok(applySetting(req.state, zone, req.param("setting_id"), body));
  });

  // Bulk edit: {"items": [{"id": ..., "value": ...}, ...]}; all or nothing.
  r.patch("/zones/{zone_id}/settings", [](Request& req) {
    json& zone = requireZone(req);
    json body = req.jsonObject();
    if (!body.contains("items") || !body["items"].is_array()) throw ApiError(400, 1007, "items must be a list");
    // Copies taken after the defaults are filled in, so a rollback restores a complete list. zone
    // is a reference into the zones list, so assigning zoneBefore restores the stored zone.
    json before = zoneSettings(req.state, zone["id"]);
    json zoneBefore = zone;
    json changed = json::array();
    try {
      for (auto& item : body["items"]) {
        if (!item.is_object() || !item.contains("id") || !item["id"].is_string())
          throw ApiError(400, 1007, "Each item needs an id");
        // Each item is passed whole as the body, so it needs its own value member. An id given
        // twice is applied twice and appears twice in the answer.
        changed.push_back(applySetting(req.state, zone, item["id"], item));
      }
    } catch (const ApiError&) {
      zoneSettings(req.state, zone["id"]) = before;
      zone = zoneBefore;
      throw;
    }
    return ok(changed);
  });
}

}  // namespace orvane::sandbox
