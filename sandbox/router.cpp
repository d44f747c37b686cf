/*
 * Routing core of the emulator. A `Router` keeps routes whose patterns are split into path
 * segments when they are registered. `dispatch` decodes the request path and matches it segment by
 * segment, capturing `{name}` segments as parameters. It then runs the first route that matches
 * both path and method, with a `Request` that points at the shared `State`, and turns any
 * `ApiError` into an error envelope. `State` keeps top-level lists in `data` and per-owner lists
 * in `scoped` (name, then owner id, then array), creating each on first use. The remaining helpers
 * wrap results in envelopes, page lists, look up zones and accounts with a 404, and produce ids,
 * timestamps and decoded strings.
 */
#include "router.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <random>

#include <fmt/format.h>

namespace orvane::sandbox {

namespace {

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  // Using `<=` lets the last segment be taken. Empty segments are dropped, so "/zones//a/" gives
  // ["zones", "a"] and both "" and "/" give an empty list.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Query pairs straight from the raw target, so that a repeated key keeps every value.
std::vector<std::pair<std::string, std::string>> queryPairs(const httplib::Request& http) {
  // The target is parsed again on every call; "a=1&a=2&b" gives (a,1), (a,2), (b,""), and '+' is
  // decoded as a space.
  std::vector<std::pair<std::string, std::string>> out;
  auto q = http.target.find('?');
  if (q == std::string::npos) return out;
  std::string raw = http.target.substr(q + 1);
  size_t i = 0;
  while (i <= raw.size()) {
    size_t j = raw.find('&', i);
    if (j == std::string::npos) j = raw.size();
    std::string part = raw.substr(i, j - i);
    if (!part.empty()) {
      auto eq = part.find('=');
      std::string k = eq == std::string::npos ? part : part.substr(0, eq);
      std::string v = eq == std::string::npos ? "" : part.substr(eq + 1);
      out.emplace_back(urlDecode(k, true), urlDecode(v, true));
    }
    i = j + 1;
  }
  return out;
}

bool idEquals(const json& item, const std::string& id) {
  // Only string ids match; an item whose id is the number 5 is never found by "5".
  return item.is_object() && item.contains("id") && item["id"].is_string() && item["id"].get<std::string>() == id;
}

}  // namespace

// ---- State -------------------------------------------------------------------

json& State::list(const std::string& name) {
  json& v = data[name];
  // A missing name, or a value under that name that is not an array, is replaced by an empty
  // array, so callers can always push to the result.
  if (!v.is_array()) v = json::array();
  return v;
}

json& State::zoneList(const std::string& name, const std::string& zoneId) {
  // Both map levels are created on demand, so merely reading an unknown zone's list adds an empty
  // entry for it.
  json& v = scoped[name][zoneId];
  if (!v.is_array()) v = json::array();
  return v;
}

json State::toJson() const {
  json out = json::object();
  for (auto& [k, v] : data) out[k] = v;
  // Scoped lists are written after `data`, so a name present in both comes out in its scoped form.
  for (auto& [k, owners] : scoped) {
    json m = json::object();
    for (auto& [owner, v] : owners) m[owner] = v;
    out[k] = std::move(m);
  }
  return out;
}

// The pointer aims into the array and must not be kept across an insertion into or erasure from
// that array.
json* State::findById(json& array, const std::string& id) {
  if (!array.is_array()) return nullptr;
  for (auto& item : array)
    if (idEquals(item, id)) return &item;
  return nullptr;
}

bool State::eraseById(json& array, const std::string& id) {
  if (!array.is_array()) return false;
  // Only the first item with a matching id is removed.
  for (auto it = array.begin(); it != array.end(); ++it) {
    if (idEquals(*it, id)) {
      array.erase(it);
      return true;
    }
  }
  return false;
}

json* State::zone(const std::string& id) { return findById(list("zones"), id); }

json* State::zoneByName(const std::string& name) {
  std::string want = toLower(name);
  for (auto& z : list("zones"))
    if (z.value("name", "") != "" && toLower(z["name"].get<std::string>()) == want) return &z;
  return nullptr;
}

json* State::account(const std::string& id) { return findById(list("accounts"), id); }

// ---- Request -----------------------------------------------------------------

std::string Request::param(const std::string& name) const {
  auto it = pathParams.find(name);
  // A missing parameter reads as an empty string instead of failing.
  return it == pathParams.end() ? "" : it->second;
}

std::string Request::query(const std::string& name, const std::string& fallback) const {
  // With a repeated key, the first value wins; `queries` returns all of them.
  for (auto& [k, v] : queryPairs(http))
    if (k == name) return v;
  return fallback;
}

bool Request::hasQuery(const std::string& name) const {
  for (auto& [k, v] : queryPairs(http))
    if (k == name) return true;
  return false;
}

std::vector<std::string> Request::queries(const std::string& name) const {
  std::vector<std::string> out;
  for (auto& [k, v] : queryPairs(http))
    if (k == name) out.push_back(v);
  return out;
}

long long Request::queryInt(const std::string& name, long long fallback) const {
  // An empty value, as in "?page=", falls back the same way as an absent key.
  if (!hasQuery(name)) return fallback;
  std::string v = query(name);
  if (v.empty()) return fallback;
  try {
    size_t used = 0;
    // The value is parsed as a double and truncated toward zero, so "2.9" gives 2 and "1e2" gives
    // 100. Trailing text such as "3x" or a value out of range becomes a 400.
    double d = std::stod(v, &used);
    if (used != v.size()) throw std::invalid_argument(v);
    return static_cast<long long>(d);
  } catch (const std::exception&) {
    throw ApiError(400, 1004, fmt::format("{} must be a number", name));
  }
}

json Request::jsonBody() const {
  // An empty body and a body that is not JSON get different error codes, 9207 and 6007.
  if (http.body.empty()) throw ApiError(400, 9207, "Request body is invalid.");
  json v = json::parse(http.body, nullptr, false);
  if (v.is_discarded())
    throw ApiError(400, 6007, "Malformed JSON in request body");
  return v;
}

json Request::jsonObject() const {
  json v = jsonBody();
  if (!v.is_object()) throw ApiError(400, 9207, "Request body is invalid.");
  return v;
}

std::string Request::header(const std::string& name) const { return http.get_header_value(name); }

// ---- Router ------------------------------------------------------------------

void Router::add(const std::string& method, const std::string& pattern, Handler h) {
  // The pattern is split once here, so `dispatch` compares segments without parsing patterns
  // again.
  routes_.push_back(Route{method, splitPath(pattern), std::move(h)});
}

Reply Router::dispatch(const httplib::Request& http, State& state, const std::string& rawPath) const {
  // Segments are split before decoding: an encoded '/' inside an id stays in its segment.
  std::vector<std::string> segs = splitPath(rawPath);
  for (auto& s : segs) s = urlDecode(s, false);

  std::string decodedPath;
  // Rebuilt from decoded segments, so "/zones/a%2Fb" becomes "/zones/a/b"; this form is what
  // handlers and 404 messages see.
  for (auto& s : segs) decodedPath += "/" + s;
  if (decodedPath.empty()) decodedPath.push_back('/');

  bool pathMatched = false;
  for (const auto& route : routes_) {
    // The segment count must match exactly, so "/zones/x" never reaches a route registered for
    // "/zones/{zone_id}/pagerules".
    if (route.segments.size() != segs.size()) continue;
    std::map<std::string, std::string> params;
    bool match = true;
    for (size_t i = 0; i < segs.size() && match; ++i) {
      const std::string& p = route.segments[i];
      // A `{name}` segment captures any value; "{}" is too short to be a parameter and must match
      // literally.
      if (p.size() > 2 && p.front() == '{' && p.back() == '}')
        params[p.substr(1, p.size() - 2)] = segs[i];
      else
        match = p == segs[i];
    }
    if (!match) continue;
    // The path match is recorded before the method check so that a known path with the wrong
    // method answers 405 instead of 404.
    pathMatched = true;
    if (route.method != http.method) continue;
    Request req{http, state, http.method, decodedPath, std::move(params)};
    try {
      // The first matching route wins, so registration order decides between overlapping patterns.
      // Only `ApiError` is turned into a reply; other exceptions leave `dispatch`.
      return route.handler(req);
    } catch (const ApiError& e) {
      Reply r;
      r.status = e.status;
      r.body = errorEnvelope(e.code, e.what(), e.errorChain);
      return r;
    }
  }
  if (pathMatched) return fail(405, 7001, "Method not allowed for this endpoint");
  return fail(404, 7000, "No route for that URI");
}

// ---- envelopes ---------------------------------------------------------------

json envelope(json result) {
  return json{{"success", true}, {"errors", json::array()}, {"messages", json::array()}, {"result", std::move(result)}};
}

json errorEnvelope(int code, const std::string& message, const json& errorChain) {
  json err{{"code", code}, {"message", message}};
  // The error_chain key is present only when a chain was given.
  if (!errorChain.is_null()) err["error_chain"] = errorChain;
  return json{{"success", false}, {"errors", json::array({err})}, {"messages", json::array()}, {"result", nullptr}};
}

Reply ok(json result) {
  Reply r;
  r.body = envelope(std::move(result));
  return r;
}

Reply fail(int status, int code, const std::string& message) {
  Reply r;
  r.status = status;
  r.body = errorEnvelope(code, message);
  return r;
}

// ---- paging ------------------------------------------------------------------

Page paginate(const json& list, const Request& req, PageLimits limits) {
  // A page below 1 is raised to 1, and per_page is clamped to the route's limits. For example,
  // with 25 items, per_page=10 and page=3: first is 20, items 20 to 24, count 5, total_pages 3. A
  // page past the end returns no items but keeps the totals.
  long long page = std::max(1LL, req.queryInt("page", 1));
  long long perPage = std::clamp(req.queryInt("per_page", limits.defaultPerPage), limits.minPerPage, limits.maxPerPage);
  long long total = list.is_array() ? static_cast<long long>(list.size()) : 0;
  long long totalPages = (total + perPage - 1) / perPage;

  Page out{json::array(), nullptr};
  long long first = (page - 1) * perPage;
  for (long long i = first; i < total && i < first + perPage; ++i) out.items.push_back(list[static_cast<size_t>(i)]);
  out.info = json{{"page", page},
                  {"per_page", perPage},
                  {"count", out.items.size()},
                  {"total_count", total},
                  {"total_pages", totalPages}};
  return out;
}

Reply okList(const json& list, const Request& req, PageLimits limits) {
  Page p = paginate(list, req, limits);
  Reply r;
  r.body = envelope(std::move(p.items));
  // The paging info sits beside `result` in the envelope, not inside it.
  r.body["result_info"] = std::move(p.info);
  return r;
}

// ---- lookups -----------------------------------------------------------------

ApiError notRoutable(const Request& req) {
  // The message quotes the decoded path, so encoded characters appear decoded in it.
  return ApiError(404, 7003, fmt::format("Could not route to {}, perhaps your object identifier is invalid?", req.path));
}

json& requireZone(Request& req, const std::string& param) {
  // A missing parameter reads as "", which matches no zone and so gives the same 404.
  json* z = req.state.zone(req.param(param));
  if (!z) throw notRoutable(req);
  return *z;
}

json& requireAccount(Request& req, const std::string& param) {
  json* a = req.state.account(req.param(param));
  if (!a) throw notRoutable(req);
  return *a;
}

// ---- values ------------------------------------------------------------------

std::string newId() {
  // Each thread seeds its own generator once; every one of the 32 characters comes from the low
  // four bits of a draw, so ids are lowercase hex.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s(32, '0');
  for (auto& c : s) c = hex[rng() & 15];
  return s;
}

std::string nowIso() {
  auto now = std::chrono::system_clock::now();
  // Time is taken once in microseconds, so seconds and the fraction come from the same instant;
  // the result is UTC with six fractional digits and a trailing Z.
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(us / 1000000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, us % 1000000);
}

bool isHexId(const std::string& s) {
  // Upper-case hex digits are accepted as well, although `newId` produces lowercase only.
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string toLower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string urlDecode(const std::string& s, bool plusAsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Only '%' followed by two hex digits is decoded; "%zz" or a trailing "%4" is copied
    // literally.
    if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void setDefault(json& obj, const std::string& key, json value) {
  // A key that is present is left alone even when its value is null.
  if (!obj.contains(key)) obj[key] = std::move(value);
}

}  // namespace orvane::sandbox
