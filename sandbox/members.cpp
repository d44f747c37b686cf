// Account members: GET /accounts/{account_id}/members; seeding of "account_members"
// ({accountId: [member, ...]}) and three members for the default account.
#include <algorithm>

#include "router.h"

namespace orvane::sandbox {

namespace {

// Builds the per-area read/write flags used inside a role's permissions.
json grants(bool read, bool write) { return json{{"read", read}, {"write", write}}; }

// Every listed area is readable; only `write` varies, and it is true only for the Administrator
// role.
json permissions(bool write) {
  json p = json::object();
  for (const char* area : {"analytics", "billing", "cache_purge", "dns", "dns_records", "lb", "logs", "organization",
                           "ssl", "waf", "zone_settings", "zones"})
    p[area] = grants(true, write);
  return p;
}

// Roles with a known name get a fixed id and description. Any other name gets a fresh `newId()` on
// each call, so two members naming the same unknown role carry different ids. "Administrator"
// falls through to the last return.
json role(const std::string& name) {
  if (name == "Administrator Read Only")
    return json{{"id", "e58cefd75d7adae0b761796c28815e5c"},
                {"name", name},
                {"description", "Can access the full account in read-only mode."},
                {"permissions", permissions(false)}};
  if (name == "DNS")
    return json{{"id", "3536bcfad5faccb111b47003c79917fa"},
                {"name", name},
                {"description", "Can edit and view DNS records."},
                {"permissions", permissions(false)}};
  if (name != "Administrator")
    return json{{"id", newId()}, {"name", name}, {"description", ""}, {"permissions", permissions(false)}};
  return json{{"id", "05784afa30c1afe1440e79d9351c7430"},
              {"name", "Administrator"},
              {"description", "Can access the full account, except for membership management and billing."},
              {"permissions", permissions(true)}};
}

// Fills what the API always sends; roles may be given as names.
json completeMember(const json& given) {
  json m = json::object();
  // A given id is kept as it is, of any JSON type; otherwise a random one is made.
  m["id"] = given.contains("id") ? given["id"] : json(newId());
  json user = json{{"id", newId()},
                   {"first_name", nullptr},
                   {"last_name", nullptr},
                   {"email", "member@example.com"},
                   {"two_factor_authentication_enabled", false}};
  // `update` lays the given user fields over the defaults, so a seeded user with only an email
  // still has every key the API sends.
  if (given.contains("user") && given["user"].is_object()) user.update(given["user"]);
  m["user"] = user;
  // Only a default: the copy loop at the end overwrites it with a given status, which is how the
  // third default member stays "pending".
  m["status"] = "accepted";
  json roles = json::array();
  // Role names are expanded through `role`; entries that are not strings are kept unchanged. With
  // no role list, the member becomes an Administrator.
  if (given.contains("roles") && given["roles"].is_array())
    for (const auto& r : given["roles"]) roles.push_back(r.is_string() ? role(r.get<std::string>()) : r);
  else
    roles.push_back(role("Administrator"));
  m["roles"] = roles;
  m["policies"] = json::array();
  // Anything else given, or given in another shape (a null user, roles that are no
  // list), is kept as given, so tests can seed what a client must tolerate.
  for (auto& [k, v] : given.items())
    if (!((k == "user" && v.is_object()) || (k == "roles" && v.is_array()))) m[k] = v;
  return m;
}

// The only values the `order` query accepts; the check in the GET handler and `sortKey` both rely
// on them.
const char* kOrderFields[] = {"user.first_name", "user.last_name", "user.email", "status"};

// For user fields the "user." prefix (5 characters) is dropped, so "user.email" looks up "email".
// The value is lower-cased for a case-insensitive order; a missing or non-string field sorts as
// "", which puts it first.
std::string sortKey(const json& member, const std::string& order) {
  if (order == "status") return member.value("status", "");
  const json& user = member["user"];
  const std::string key = order.substr(5);
  return user.is_object() && user.contains(key) && user[key].is_string() ? toLower(user[key].get<std::string>()) : "";
}

}  // namespace

void registerMemberRoutes(Router& r) {
  // Only accounts named in the seed get their list replaced; other accounts keep their members. An
  // entry that is not an array leaves that account with an empty list.
  r.seeder("account_members", [](State& st, const json& value) {
    if (!value.is_object()) return;
    for (auto& [accountId, members] : value.items()) {
      json& list = st.accountList("account_members", accountId);
      list = json::array();
      if (!members.is_array()) continue;
      for (auto& m : members)
        if (m.is_object()) list.push_back(completeMember(m));
    }
  });

  // Gives the default account three members covering both statuses and one, two and one roles.
  r.defaults([](State& st) {
    json& list = st.accountList("account_members", kDefaultAccountId);
    list = json::array({
        completeMember({{"id", "4536bcfad5faccb111b47003c79917fa"},
                        {"user",
                         {{"id", "7c5dae5552338874e5053f2534d2767a"},
                          {"first_name", "Ada"},
                          {"last_name", "Lovelace"},
                          {"email", "sandbox@example.com"},
                          {"two_factor_authentication_enabled", true}}},
                        {"status", "accepted"},
                        {"roles", json::array({"Administrator"})}}),
        completeMember({{"id", "9f2c41d7e0b84a6c8d3e5f7a1b2c3d4e"},
                        {"user",
                         {{"id", "b1e2d3c4f5a60718293a4b5c6d7e8f90"},
                          {"first_name", "Grace"},
                          {"last_name", "Hopper"},
                          {"email", "grace@example.com"},
                          {"two_factor_authentication_enabled", false}}},
                        {"status", "accepted"},
                        {"roles", json::array({"Administrator Read Only", "DNS"})}}),
        completeMember({{"id", "0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a"},
                        {"user",
                         {{"id", "5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d"},
                          {"first_name", nullptr},
                          {"last_name", nullptr},
                          {"email", "invitee@example.org"},
                          {"two_factor_authentication_enabled", false}}},
                        {"status", "pending"},
                        {"roles", json::array({"DNS"})}}),
    });
  });

  r.get("/accounts/{account_id}/members", [](Request& req) {
    // An unknown account id ends the request with the 404 from `requireAccount`.
    json& account = requireAccount(req);
    json selected = json::array();
    const std::string status = req.query("status");
    // An unknown status is refused with a 400, not treated as matching nothing.
    if (!status.empty() && status != "accepted" && status != "pending" && status != "rejected")
      throw ApiError(400, 1001, "status must be one of accepted, pending, rejected");
    for (auto& m : req.state.accountList("account_members", account["id"].get<std::string>()))
      if (status.empty() || m.value("status", "") == status) selected.push_back(m);
    const std::string order = req.query("order");
    if (!order.empty()) {
      if (std::find(std::begin(kOrderFields), std::end(kOrderFields), order) == std::end(kOrderFields))
        throw ApiError(400, 1001, "order must be one of user.first_name, user.last_name, user.email, status");
      // A stable sort keeps stored order among equal keys, such as two members with no first name.
      std::stable_sort(selected.begin(), selected.end(),
                       [&](const json& a, const json& b) { return sortKey(a, order) < sortKey(b, order); });
    }
    // Reversal happens whether or not `order` was given, so a bare direction=desc returns the
    // stored order backwards.
    if (req.query("direction") == "desc") std::reverse(selected.begin(), selected.end());
    // Filtering and sorting come before paging, so `total_count` counts only the selected members.
    return okList(selected, req, kMemberPaging);
  });
}

}  // namespace orvane::sandbox
