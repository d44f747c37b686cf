// Accounts: GET /accounts, GET /accounts/{account_id}; seeding of "accounts".
#include "router.h"

namespace orvane::sandbox {

namespace {

// Fills defaults for id, name, type, settings, legacy_flags and created_on, then copies every
// given field over them. Given settings are merged key by key, so a seed giving only
// enforce_twofactor keeps the other defaults; any other field, legacy_flags included, or a
// non-object settings value replaces the default whole.
json completeAccount(const json& given) {
  json a = json::object();
  a["id"] = given.contains("id") ? given["id"] : json(newId());
  a["name"] = given.value("name", "Sandbox Account");
  a["type"] = given.value("type", "standard");
  a["settings"] = json{{"enforce_twofactor", false},
                       {"api_access_enabled", nullptr},
                       {"access_approval_expiry", nullptr},
                       {"use_account_custom_ns_by_default", false},
                       {"default_nameservers", "cloudflare.standard"},
                       {"abuse_contact_email", nullptr}};
  a["legacy_flags"] = json{{"enterprise_zone_quota", {{"maximum", 0}, {"current", 0}, {"available", 0}}}};
  a["created_on"] = given.value("created_on", nowIso());
  for (auto& [k, v] : given.items()) {
    if (k == "settings" && v.is_object())
      a["settings"].update(v);
    else
      a[k] = v;
  }
  return a;
}

}  // namespace

void registerAccountRoutes(Router& r) {
  r.seeder("accounts", [](State& st, const json& value) {
    // Seeding replaces every account; a non-array seed leaves the list empty, and items that
    // aren't objects are dropped.
    json& list = st.list("accounts");
    list = json::array();
    if (!value.is_array()) return;
    for (auto& a : value)
      if (a.is_object()) list.push_back(completeAccount(a));
  });

  r.get("/accounts", [](Request& req) {
    json& all = req.state.list("accounts");
    std::string name = req.query("name");
    json selected = json::array();
    for (auto& a : all)
      if (name.empty() || toLower(a.value("name", "")).find(toLower(name)) != std::string::npos) selected.push_back(a);
    if (req.query("direction") == "desc") std::reverse(selected.begin(), selected.end());
    return okList(selected, req, kAccountPaging);
  });

  r.get("/accounts/{account_id}", [](Request& req) { return ok(requireAccount(req)); });
}

}  // namespace orvane::sandbox
