#pragma once
// Routing and envelope helpers shared by every route family of the sandbox.
//
// How to add endpoints:
//   1. Make sandbox/<family>.cpp with `void registerXRoutes(Router& r)` and declare it
//      at the bottom of this header; call it from registerAllRoutes() in sandbox.cpp.
//   2. In it, add handlers with paths below /client/v4 and {name} for one path segment:
//        r.get("/zones/{zone_id}/dns_records", [](Request& req) {
//          json& zone = requireZone(req);                       // 404 envelope if unknown
//          json& records = req.state.zoneList("dns_records", zone["id"]);
//          return okList(records, req, kDnsRecordPaging);        // page / per_page / result_info
//        });
//        r.post("/zones/{zone_id}/dns_records", [](Request& req) {
//          json body = req.jsonBody();                           // 400 envelope on bad JSON
//          if (!body.contains("type")) throw ApiError(400, 9101, "type is required");
//          ...
//          return ok(record);
//        });
//   3. Handlers run with the state lock held, so they may read and change req.state
//      freely; throw ApiError (or return fail(...)) for error envelopes.
//   4. Seed data: a member of seed() JSON whose value is an object of lists, such as
//      "dns_records": {"example.com": [...]}, lands in state.scoped with zone names turned
//      into zone ids; any other member lands in state.data. For more (filling ids,
//      timestamps), register r.seeder("dns_records", fn). For content of the default
//      seed, register r.defaults(fn).
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sandbox.h"

namespace httplib {
struct Request;
}

namespace orvane::sandbox {

// The emulator's whole state. Node-based maps keep references to one collection valid
// while others are added (an element reference lasts until its own list changes).
struct State {
  // Top-level collections and values: "accounts": [...], "zones": [...], ...
  std::map<std::string, json> data;
  // Collections kept per owner id (a zone or an account): scoped["dns_records"][zoneId] = [...];
  // "zone_settings" lives here too.
  std::map<std::string, std::map<std::string, json>> scoped;

  // data[name] as an array (created empty when absent).
  json& list(const std::string& name);
  // scoped[name][ownerId] as an array (created empty when absent).
  json& zoneList(const std::string& name, const std::string& zoneId);
  json& accountList(const std::string& name, const std::string& accountId) { return zoneList(name, accountId); }
  // Element of an array whose "id" equals id, or nullptr.
  static json* findById(json& array, const std::string& id);
  // Removes the element whose "id" equals id; false when there was none.
  static bool eraseById(json& array, const std::string& id);

  json* zone(const std::string& id);
  json* zoneByName(const std::string& name);  // case-insensitive
  json* account(const std::string& id);
  // Everything as one JSON object (scoped members as {ownerId: [...]}).
  json toJson() const;
};

// An error envelope: {"success":false,"errors":[{"code":code,"message":message}],...}.
struct ApiError : std::runtime_error {
  ApiError(int status, int code, const std::string& message, json errorChain = nullptr)
      : std::runtime_error(message), status(status), code(code), errorChain(std::move(errorChain)) {}
  int status;
  int code;
  json errorChain;  // optional "error_chain" list of {code, message}
};

struct Request {
  const httplib::Request& http;
  State& state;
  std::string method;
  std::string path;  // decoded, below /client/v4
  std::map<std::string, std::string> pathParams;

  // Path parameter {name} (decoded); "" when the route has none of that name.
  std::string param(const std::string& name) const;
  // Query value (decoded, first of a repeated key), or fallback.
  std::string query(const std::string& name, const std::string& fallback = "") const;
  bool hasQuery(const std::string& name) const;
  std::vector<std::string> queries(const std::string& name) const;
  // Integer query value or fallback; throws ApiError 400 when not a number.
  long long queryInt(const std::string& name, long long fallback) const;
  // The body parsed as JSON; throws ApiError 400 on a missing or malformed body.
  json jsonBody() const;
  // As jsonBody, but the body must be an object.
  json jsonObject() const;
  std::string header(const std::string& name) const;
};

struct Reply {
  int status = 200;
  json body;                  // sent as JSON unless raw is set
  bool isRaw = false;
  std::string raw;            // sent as is with contentType
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

using Handler = std::function<Reply(Request&)>;
using Seeder = std::function<void(State&, const json& value)>;
using DefaultsHook = std::function<void(State&)>;

class Router {
 public:
  void get(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h)); }
  void post(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h)); }
  void put(const std::string& pattern, Handler h) { add("PUT", pattern, std::move(h)); }
  void patch(const std::string& pattern, Handler h) { add("PATCH", pattern, std::move(h)); }
  void del(const std::string& pattern, Handler h) { add("DELETE", pattern, std::move(h)); }
  void add(const std::string& method, const std::string& pattern, Handler h);

  // Custom seeding of the top-level seed member `member` (replaces the generic copy).
  void seeder(const std::string& member, Seeder fn) { seeders_[member] = std::move(fn); }
  // Runs after the default accounts and zones are seeded (Options.seedDefaults).
  void defaults(DefaultsHook fn) { defaults_.push_back(std::move(fn)); }

  // Answers a request: the matching handler's reply, or a 404/405 envelope.
  Reply dispatch(const httplib::Request& http, State& state, const std::string& rawPath) const;

  const std::map<std::string, Seeder>& seeders() const { return seeders_; }
  const std::vector<DefaultsHook>& defaultsHooks() const { return defaults_; }

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" = parameter
    Handler handler;
  };
  std::vector<Route> routes_;
  std::map<std::string, Seeder> seeders_;
  std::vector<DefaultsHook> defaults_;
};

// ---- envelopes -------------------------------------------------------------

json envelope(json result);
json errorEnvelope(int code, const std::string& message, const json& errorChain = nullptr);
Reply ok(json result);
Reply fail(int status, int code, const std::string& message);

// ---- paging ----------------------------------------------------------------

// per_page default and limits of one list endpoint; values outside are clamped, as the
// real API does.
struct PageLimits {
  long long defaultPerPage = 20;
  long long minPerPage = 5;
  long long maxPerPage = 50;
};
inline constexpr PageLimits kZonePaging{20, 5, 50};
inline constexpr PageLimits kAccountPaging{20, 5, 50};
inline constexpr PageLimits kMemberPaging{20, 5, 50};
inline constexpr PageLimits kDnsRecordPaging{100, 5, 5000000};

struct Page {
  json items;  // the slice for the requested page
  json info;   // result_info {page, per_page, count, total_count, total_pages}
};
// Slices list by the request's page / per_page.
Page paginate(const json& list, const Request& req, PageLimits limits = {});
// ok() with the slice as result plus result_info.
Reply okList(const json& list, const Request& req, PageLimits limits = {});

// ---- lookups that answer 404 -----------------------------------------------

// The zone named by path parameter `param`, or ApiError 404 (code 7003).
json& requireZone(Request& req, const std::string& param = "zone_id");
// The account named by path parameter `param`, or ApiError 404 (code 7003).
json& requireAccount(Request& req, const std::string& param = "account_id");
// An ApiError 404 code 7003 "Could not route to <path>, perhaps your object identifier is invalid?".
ApiError notRoutable(const Request& req);

// ---- values ----------------------------------------------------------------

std::string newId();      // 32 lowercase hex digits, random
std::string nowIso();     // "2024-01-01T12:00:00.123456Z"
bool isHexId(const std::string& s);  // 32 hex digits
std::string toLower(std::string s);
std::string urlDecode(const std::string& s, bool plusAsSpace);
// Fills member `key` of object `obj` with value when absent.
void setDefault(json& obj, const std::string& key, json value);

// ---- route families (call sites in registerAllRoutes, sandbox.cpp) ----------

void registerAccountRoutes(Router& r);
void registerZoneRoutes(Router& r);   // zones, activation check, zone settings
void registerMemberRoutes(Router& r);  // account members
void registerSSLRoutes(Router& r);  // SSL/TLS, Origin CA certificates, cache purge
void registerDnsRoutes(Router& r);  // DNS records, zone-file export/import, scan
void registerSecurityRoutes(Router& r);  // page rules, rulesets, IP access rules

// The accounts and zones of Options.seedDefaults, in seed() form.
json defaultSeed();

}  // namespace orvane::sandbox
