/*
 * Sends every Cloudflare API call through one client. request builds the address from BASE_URL and
 * params, adds token or key/email headers, encodes the body, retries rate limits, network errors
 * and 5xx replies, and turns each reply into a Response whose envelope carries result. paginate,
 * graphql, getZoneId and getAccountId are built on request. Credentials and the cached account id
 * sit in the client behind mutex_; zone ids sit in a file-wide map behind gZoneMutex that every
 * instance shares. Changing credentials clears the cached account id but not the zone cache.
 */
#include "api/client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <unordered_map>

#include "platform/process.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/validators.h"

namespace orvane::api {

using utils::CloudflareAPIError;
using utils::ConfigError;
using utils::Credentials;
using utils::debug;

// The single instance that the api functions reach as client.
CloudflareClient client;

namespace {

// Used whenever CLOUDFLARE_API_BASE_URL is unset or blank after trimming.
constexpr const char* kPublicRoot = "https://api.cloudflare.com/client/v4";
// Later pages of a listing are fetched this many at a time once page 1 says how many exist.
constexpr size_t kPageConcurrency = 8;

// Guards gZoneCache, which is keyed by normalizeDomain output and emptied only by clearZoneCache.
std::mutex gZoneMutex;
std::unordered_map<std::string, std::string> gZoneCache;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Form encoding: alphanumerics and * - . _ are kept, a space becomes '+', and every other byte
// becomes %XX in upper-case hex, so a multi-byte character yields several escapes; "a b/c" becomes
// "a+b%2Fc".
std::string formEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Reverses formEncode: '+' becomes a space and %XX a byte, while a '%' without two hex digits
// after it is kept literally, so "50%" stays "50%".
std::string formDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits on '&' and keeps order and duplicate keys; empty segments are dropped, and a key without
// '=' gets an empty value, so "a&&b=1" gives (a,"") and (b,"1").
Pairs parseQuery(const std::string& query) {
  Pairs pairs;
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    size_t amp = query.find('&', start);
    std::string part = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!part.empty()) {
      size_t eq = part.find('=');
      if (eq == std::string::npos)
        pairs.emplace_back(formDecode(part), "");
      else
        pairs.emplace_back(formDecode(part.substr(0, eq)), formDecode(part.substr(eq + 1)));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return pairs;
}

std::string paramText(const json& v) {
  // Strings go in raw, without JSON quotes; other values are rendered by toText.
  if (v.is_string()) return v.get<std::string>();
  return toText(v);
}

// Builds the address: a query already in the path stays; params are laid on as
// URLSearchParams would (set replaces, lists append), then re-serialised.
std::string buildAddress(const std::string& cleanPath, const json& params) {
  std::string address = BASE_URL() + cleanPath;
  // Without usable params the address keeps the path's own query exactly as written.
  if (!params.is_object() || params.empty()) return address;
  std::string fragment;
  // The fragment is cut off first so it can be put back after the rebuilt query.
  if (auto hash = address.find('#'); hash != std::string::npos) {
    fragment = address.substr(hash);
    address.erase(hash);
  }
  std::string query;
  if (auto q = address.find('?'); q != std::string::npos) {
    query = address.substr(q + 1);
    address.erase(q);
  }
  Pairs pairs = parseQuery(query);
  bool touched = false;
  for (const auto& [key, value] : params.items()) {
    // Null values are skipped and do not count as a change.
    if (value.is_null()) continue;
    touched = true;
    // Arrays append one pair per non-null item and keep any existing pairs with that key.
    if (value.is_array()) {
      for (const auto& item : value)
        if (!item.is_null()) pairs.emplace_back(key, paramText(item));
      continue;
    }
    // A scalar replaces the first pair with its key and deletes later ones, so that key keeps its
    // first position; example: "/x?a=1&b=2&a=3" with {"a":9} gives "a=9&b=2".
    auto first = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
    if (first == pairs.end()) {
      pairs.emplace_back(key, paramText(value));
    } else {
      first->second = paramText(value);
      auto idx = first - pairs.begin();
      pairs.erase(std::remove_if(pairs.begin() + idx + 1, pairs.end(), [&](const auto& p) { return p.first == key; }),
                  pairs.end());
    }
  }
  // When every param was null, the original query is returned unencoded again, not normalised.
  if (!touched && query.empty()) return address + fragment;
  if (!touched) return address + "?" + query + fragment;
  // Otherwise every pair is re-encoded, so an original "a%20b=1" comes out as "a+b=1".
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += formEncode(k) + "=" + formEncode(v);
  }
  return out.empty() ? address + fragment : address + "?" + out + fragment;
}

// Replaces the header case-insensitively and moves it to the end, keeping the new name's casing.
void setHeader(std::vector<std::pair<std::string, std::string>>& headers, const std::string& name,
               const std::string& value) {
  const std::string key = lower(name);
  headers.erase(std::remove_if(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == key; }),
                headers.end());
  headers.emplace_back(name, value);
}

bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name) {
  const std::string key = lower(name);
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == key; });
}

// Lenient integer read: leading spaces, an optional sign, then up to 12 digits, stopping at the
// first non-digit. "120 s" gives 120, and a header value that starts with a letter gives nullopt.
std::optional<long> leadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digitsStart = i;
  long value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - digitsStart < 12)
    value = value * 10 + (text[i++] - '0');
  if (i == digitsStart) return std::nullopt;
  return negative ? -value : value;
}

// Each error adds its non-empty message, or failing that its non-zero code, or else its compact
// JSON; the parts are joined with ", ". A non-array gives "", so the caller falls back to a
// status-based message.
std::string joinErrorMessages(const json& errors) {
  std::string message;
  if (!errors.is_array()) return message;
  for (const auto& e : errors) {
    std::string part;
    if (e.is_object() && e.contains("message") && !e["message"].is_null() &&
        !(e["message"].is_string() && e["message"].get<std::string>().empty()))
      part = toText(e["message"]);
    else if (e.is_object() && e.contains("code") && !e["code"].is_null() && !(e["code"].is_number() && e["code"] == 0))
      part = toText(e["code"]);
    else
      part = dumpCompact(e);
    if (!message.empty()) message += ", ";
    message += part;
  }
  return message;
}

bool isBytesType(const std::string& contentType) {
  // Media types match by prefix, while octet-stream and "binary" match anywhere in the header
  // value.
  return contentType.rfind("image/", 0) == 0 || contentType.rfind("audio/", 0) == 0 ||
         contentType.rfind("video/", 0) == 0 || contentType.find("application/octet-stream") != std::string::npos ||
         contentType.find("binary") != std::string::npos;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

}  // namespace

std::string BASE_URL() {
  std::string base = utils::trim(platform::getEnv("CLOUDFLARE_API_BASE_URL").value_or(""));
  if (base.empty()) return kPublicRoot;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

double timeScale() {
  // Computed once per process; a negative value or text that stod cannot parse falls back to 1.0.
  static const double scale = [] {
    auto v = platform::getEnv("ORVANE_TIME_SCALE");
    if (!v) return 1.0;
    try {
      double d = std::stod(*v);
      return d >= 0 ? d : 1.0;
    } catch (...) {
      return 1.0;
    }
  }();
  return scale;
}

void sleepScaled(long milliseconds) {
  // Example: 2000 ms at scale 0.5 sleeps 1000 ms; scale 0 gives 0 ms, which skips the sleep
  // entirely.
  long ms = static_cast<long>(std::llround(static_cast<double>(milliseconds) * timeScale()));
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string normalizeDomain(const std::string& domain) {
  std::string d = lower(utils::trim(domain));
  for (const char* scheme : {"http://", "https://"})
    if (d.rfind(scheme, 0) == 0) {
      d.erase(0, std::char_traits<char>::length(scheme));
      break;
    }
  if (auto slash = d.find('/'); slash != std::string::npos) d.erase(slash);
  if (auto colon = d.rfind(':'); colon != std::string::npos && colon + 1 < d.size() &&
                                 std::all_of(d.begin() + static_cast<long>(colon) + 1, d.end(),
                                             [](unsigned char c) { return std::isdigit(c); }))
    d.erase(colon);
  if (!d.empty() && d.back() == '.') d.pop_back();
  return d;
}

std::string seg(const std::string& value) { return platform::urlEncode(value); }

const json& Response::result() const {
  // A static null lets result() always return a reference; otherwise the reference lives only as
  // long as this Response.
  static const json null = nullptr;
  if (envelope.is_object() && envelope.contains("result")) return envelope["result"];
  return null;
}

// ---- credentials ----

Credentials CloudflareClient::getAuth() {
  {
    // Precedence: an override token, then API key with email (both needed), then
    // utils::getAuthCredentials, which is called after the lock is released.
    std::lock_guard lock(mutex_);
    if (overrideToken_) return {Credentials::Kind::Token, *overrideToken_, "", ""};
    if (apiKey_ && email_) return {Credentials::Kind::Key, "", *apiKey_, *email_};
  }
  return utils::getAuthCredentials();
}

std::string CloudflareClient::getToken() {
  auto c = getAuth();
  // Under key auth this returns the API key, so the value is not always a bearer token.
  return c.kind == Credentials::Kind::Token ? c.token : c.apiKey;
}

void CloudflareClient::setToken(const std::optional<std::string>& token) {
  std::lock_guard lock(mutex_);
  // A blank or whitespace token clears the override, so getAuth falls back to the stored
  // credentials.
  std::string t = token ? utils::trim(*token) : std::string();
  overrideToken_ = t.empty() ? std::nullopt : std::optional<std::string>(t);
  apiKey_.reset();
  email_.reset();
  // The cached account id is dropped so the next getAccountId resolves it again under the new
  // credentials.
  accountId_.reset();
}

void CloudflareClient::setApiKey(const std::string& apiKey, const std::string& email) {
  std::lock_guard lock(mutex_);
  auto k = utils::trim(apiKey);
  auto e = utils::trim(email);
  // Key and email are stored separately, but getAuth uses them only when both are set.
  apiKey_ = k.empty() ? std::nullopt : std::optional<std::string>(k);
  email_ = e.empty() ? std::nullopt : std::optional<std::string>(e);
  overrideToken_.reset();
  accountId_.reset();
}

void CloudflareClient::clearToken() {
  std::lock_guard lock(mutex_);
  overrideToken_.reset();
  apiKey_.reset();
  email_.reset();
  accountId_.reset();
}

void CloudflareClient::clearAccountCache() {
  std::lock_guard lock(mutex_);
  accountId_.reset();
}

void CloudflareClient::setCachedAccountId(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  auto id = utils::trim(accountId);
  accountId_ = id.empty() ? std::nullopt : std::optional<std::string>(id);
}

void CloudflareClient::clearZoneCache() {
  // The map is file-wide, so this clears zone ids for every client instance.
  std::lock_guard lock(gZoneMutex);
  gZoneCache.clear();
}

void CloudflareClient::setCachedZoneId(const std::string& domain, const std::string& zoneId) {
  auto d = normalizeDomain(domain);
  if (d.empty() || zoneId.empty()) return;
  std::lock_guard lock(gZoneMutex);
  gZoneCache[d] = zoneId;
}

// ---- requests ----

Response CloudflareClient::request(const std::string& method, const std::string& path,
                                   const RequestOptions& options) {
  // Credentials are read once per call; a change during retries does not affect this request.
  const Credentials auth = getAuth();
  // "zones" and "/zones" give the same address.
  const std::string cleanPath = (!path.empty() && path[0] == '/') ? path : "/" + path;
  const std::string address = buildAddress(cleanPath, options.params);
  // The wire method is upper-cased, while the retry log shows method as the caller passed it.
  const std::string METHOD = upper(method);

  platform::HttpRequest http;
  http.method = METHOD;
  http.url = address;
  if (auth.kind == Credentials::Kind::Token) {
    http.headers.emplace_back("Authorization", "Bearer " + auth.token);
  } else {
    http.headers.emplace_back("X-Auth-Key", auth.apiKey);
    http.headers.emplace_back("X-Auth-Email", auth.email);
  }
  // Caller headers replace defaults case-insensitively, Authorization included.
  for (const auto& [name, value] : options.headers) setHeader(http.headers, name, value);

  switch (options.body.kind) {
    case RequestBody::Kind::Multipart:
      // For multipart, any Content-Type, the caller's too, is dropped and the parts are passed on
      // as they are.
      http.headers.erase(std::remove_if(http.headers.begin(), http.headers.end(),
                                        [](const auto& h) { return lower(h.first) == "content-type"; }),
                         http.headers.end());
      http.multipart = options.body.parts;
      break;
    case RequestBody::Kind::Text:
      http.body = options.body.text;
      http.hasBody = true;
      if (!hasHeader(http.headers, "Content-Type")) http.headers.emplace_back("Content-Type", "application/json");
      break;
    case RequestBody::Kind::Json:
      // A null JSON value sends no body and no Content-Type.
      if (options.body.value.is_null()) break;
      http.body = dumpCompact(options.body.value);
      http.hasBody = true;
      if (!hasHeader(http.headers, "Content-Type")) http.headers.emplace_back("Content-Type", "application/json");
      break;
    case RequestBody::Kind::None:
      break;
  }

  std::optional<CloudflareAPIError> lastError;
  // MAX_RETRIES + 1 attempts in all.
  for (int attempt = 0; attempt <= MAX_RETRIES; ++attempt) {
    if (attempt > 0) {
      // Backoff doubles: attempt 1 waits RETRY_DELAY, attempt 2 twice that, attempt 3 four times,
      // before time scaling.
      long delay = RETRY_DELAY * (1L << (attempt - 1));
      // Only a 429 with a Retry-After value overrides the backoff; seconds become milliseconds, so
      // 3 waits 3000 ms.
      if (lastError && lastError->status() == 429 && lastError->retryAfter()) delay = *lastError->retryAfter() * 1000;
      debug("Retry attempt " + std::to_string(attempt) + "/" + std::to_string(MAX_RETRIES) + " after " +
            std::to_string(delay) + "ms for " + method + " " + cleanPath + "...");
      sleepScaled(delay);
    }
    debug(METHOD + " " + address);

    platform::HttpResponse res;
    try {
      res = platform::defaultTransport().send(http);
    } catch (const platform::TransportError& e) {
      debug("Network error on " + METHOD + " " + cleanPath + ": " + e.what());
      // Network failures are recorded with status 0 and retried like a 5xx.
      lastError.emplace(std::string("Network error: ") + e.what(), 0, json::array({{{"message", e.what()}}}));
      continue;
    }
    const int status = static_cast<int>(res.status);

    if (status == 429) {
      std::string header = res.header("retry-after");
      CloudflareAPIError err("Cloudflare API rate limit exceeded", 429);
      // A zero or unreadable Retry-After leaves it unset, so the doubling backoff applies.
      if (auto seconds = leadingInteger(header); seconds && *seconds != 0) err.setRetryAfter(*seconds);
      debug("Received 429 Rate Limited. Retry-After: " + (header.empty() ? std::string("not specified") : header));
      lastError = err;
      continue;
    }
    // 204 ends the call as a success with a null result, whatever the content type.
    if (status == 204) {
      Response r;
      r.envelope = {{"success", true}, {"result", nullptr}};
      r.status = status;
      return r;
    }

    const std::string contentType = res.header("content-type");
    if (contentType.find("application/json") == std::string::npos) {
      if (status < 200 || status > 299) {
        // The reply body is preferred over the status text as the detail.
        std::string detail = res.body.empty() ? res.statusText : res.body;
        std::string message;
        if (status == 400)
          message = "Bad Request (HTTP 400): " + (detail.empty() ? std::string("Invalid request payload or parameters") : detail);
        else if (status == 403)
          message = "Forbidden (HTTP 403): " + (detail.empty() ? std::string("Insufficient permissions or invalid API token") : detail);
        else
          message = "HTTP " + std::to_string(status) + ": " + detail;
        CloudflareAPIError err(message, status);
        // Non-JSON 5xx replies are retried; other non-2xx replies throw at once.
        if (status >= 500) {
          lastError = err;
          continue;
        }
        throw err;
      }
      Response r;
      r.status = status;
      r.raw = std::move(res.body);
      // Binary 2xx replies keep their bytes in raw with a null result, while other text becomes
      // the result string.
      if (isBytesType(contentType)) {
        r.kind = Response::Kind::Bytes;
        r.contentType = contentType;
        r.envelope = {{"success", true}, {"result", nullptr}, {"contentType", contentType}};
      } else {
        r.kind = Response::Kind::Text;
        r.envelope = {{"success", true}, {"result", r.raw}};
      }
      return r;
    }

    json body;
    try {
      body = json::parse(res.body);
    } catch (const json::parse_error& e) {
      std::string what = e.what();
      // Keeps only the parser's text after the first "] " in the error message.
      if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
      CloudflareAPIError err("Failed to parse JSON response: " + what, status);
      if (status >= 500) {
        lastError = err;
        continue;
      }
      throw err;
    }

    // GraphQL replies have no success flag: the call fails only when errors come with no data, and
    // partial data is returned with its errors copied into the envelope.
    if (cleanPath == "/graphql") {
      const bool hasErrors = body.is_object() && body.contains("errors") && body["errors"].is_array() && !body["errors"].empty();
      const bool noData = !body.is_object() || !body.contains("data") || body["data"].is_null();
      if (hasErrors && noData) {
        std::string message;
        for (const auto& e : body["errors"]) {
          if (!message.empty()) message += ", ";
          message += (e.is_object() && e.contains("message") && !e["message"].is_null()) ? toText(e["message"]) : dumpCompact(e);
        }
        throw CloudflareAPIError(message, status, body["errors"]);
      }
      Response r;
      r.status = status;
      r.envelope = {{"success", true}, {"result", body.is_object() && body.contains("data") ? body["data"] : json(nullptr)}};
      if (body.is_object() && body.contains("errors")) r.envelope["errors"] = body["errors"];
      return r;
    }

    // success must be exactly true, so a 2xx body without it is still an error.
    const bool succeeded = body.is_object() && body.contains("success") && body["success"] == true;
    if (!succeeded) {
      json errors = body.is_object() && body.contains("errors") && body["errors"].is_array() ? body["errors"] : json::array();
      std::string message = joinErrorMessages(errors);
      if (message.empty()) {
        if (status == 400)
          message = "Bad Request (HTTP 400): The request was invalid or malformed.";
        else if (status == 403)
          message = "Forbidden (HTTP 403): Insufficient permissions or invalid API token.";
        else
          message = "Cloudflare API error (HTTP " + std::to_string(status) + ")";
      }
      CloudflareAPIError err(message, status, errors);
      // 5xx is retried and any other failing status throws with the joined messages and the errors
      // array.
      if (status >= 500) {
        lastError = err;
        debug("Cloudflare 5xx Server Error (" + std::to_string(status) + "): " + message);
        continue;
      }
      throw err;
    }

    Response r;
    r.status = status;
    r.envelope = std::move(body);
    return r;
  }
  // When every attempt fails, the last retryable error is rethrown, so a final 429 still carries
  // its Retry-After.
  if (lastError) throw *lastError;
  throw CloudflareAPIError("Request failed after maximum retries", 0);
}

Response CloudflareClient::requestRaw(const std::string& method, const std::string& path, RequestOptions options,
                                      const std::string& contentType) {
  // options is a copy, so the Content-Type is replaced here only, and request's JSON default then
  // does not apply.
  setHeader(options.headers, "Content-Type", contentType);
  // The caller's own headers stay on top of the default content type.
  return request(method, path, options);
}

namespace {

// Array results are flattened, a single object is appended, and null or scalar results add
// nothing.
void appendItems(json& items, const json& result) {
  if (result.is_array()) {
    for (const auto& item : result) items.push_back(item);
  } else if (result.is_object()) {
    items.push_back(result);
  }
}

long numberOr(const json& obj, const char* key, long fallback) {
  // The fallback is used when the key is missing or not a number.
  if (obj.is_object() && obj.contains(key) && obj[key].is_number()) return obj[key].get<long>();
  return fallback;
}

}  // namespace

json CloudflareClient::paginate(const std::string& path, json params) {
  if (!params.is_object()) params = json::object();
  // The walk starts at params.page or 1, with 25 items per page unless per_page is given.
  long page = params.contains("page") && params["page"].is_number() ? params["page"].get<long>() : 1;
  long perPage = params.contains("per_page") && params["per_page"].is_number() ? params["per_page"].get<long>() : 25;
  json items = json::array();

  auto fetch = [&](long p) {
    json q = params;
    q["page"] = p;
    q["per_page"] = perPage;
    RequestOptions o;
    o.params = std::move(q);
    return request("GET", path, o);
  };
  // Applies one page; true when the listing goes on past it.
  auto take = [&](const Response& r, long p) {
    const json& result = r.result();
    appendItems(items, result);
    const json& env = r.envelope;
    if (!env.is_object() || !env.contains("result_info") || env["result_info"].is_null()) return false;
    const json& info = env["result_info"];
    // Stops at the last page, once the items collected reach total_count, on an empty page, or
    // when result_info is missing.
    if (info.contains("total_pages") && info["total_pages"].is_number() && p >= info["total_pages"].get<long>()) return false;
    if (info.contains("total_count") && info["total_count"].is_number() &&
        static_cast<long>(items.size()) >= info["total_count"].get<long>())
      return false;
    if (result.is_array() && result.empty()) return false;
    return true;
  };

  // The first page is fetched alone to learn total_pages.
  Response first = fetch(page);
  if (!take(first, page)) return items;
  long next = page + 1;

  // Once the first page says how many there are, fetch the rest a few at a time;
  // pages are applied in order, so results and errors read as a sequential walk.
  long totalPages = numberOr(first.envelope.value("result_info", json::object()), "total_pages", 0);
  // Example: page 1 of 5 gives count 4, so three threads plus the calling thread share pages 2 to
  // 5.
  if (totalPages >= next) {
    const long count = totalPages - next + 1;
    std::vector<std::optional<Response>> pages(static_cast<size_t>(count));
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    std::atomic<long> cursor{0};
    auto worker = [&] {
      // The atomic cursor hands each index to exactly one worker, so each slot of pages and
      // failures has one writer.
      for (long i = cursor++; i < count; i = cursor++) {
        try {
          pages[static_cast<size_t>(i)] = fetch(next + i);
        } catch (...) {
          failures[static_cast<size_t>(i)] = std::current_exception();
        }
      }
    };
    std::vector<std::thread> threads;
    const size_t n = std::min<size_t>(kPageConcurrency, static_cast<size_t>(count));
    for (size_t i = 1; i < n; ++i) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    // All pages are fetched before any is applied; the first failed page in order rethrows, and
    // pages after a stop are discarded.
    for (long i = 0; i < count; ++i) {
      if (failures[static_cast<size_t>(i)]) std::rethrow_exception(failures[static_cast<size_t>(i)]);
      if (!take(*pages[static_cast<size_t>(i)], next + i)) return items;
    }
    // Reached only if every page said the listing goes on, for example when a later page reports
    // more pages.
    next = totalPages + 1;
  }
  // Without total_pages, or beyond it, pages are fetched one at a time until take stops.
  for (long p = next;; ++p)
    if (!take(fetch(p), p)) return items;
}

json CloudflareClient::graphql(const std::string& query, const json& variables) {
  RequestOptions o;
  o.body = RequestBody::fromJson({{"query", query}, {"variables", variables}});
  // Returns the data object; GraphQL errors throw only when no data came back.
  return request("POST", "/graphql", o).result();
}

std::string CloudflareClient::getZoneId(const std::string& domain) {
  const std::string d = normalizeDomain(domain);
  // An input that normalises to nothing fails with status 400 before any request.
  if (d.empty()) throw CloudflareAPIError("A valid domain name is required to resolve Zone ID", 400);
  {
    std::lock_guard lock(gZoneMutex);
    // The lock is released before the lookups, so concurrent misses may each query and the last
    // write wins.
    if (auto it = gZoneCache.find(d); it != gZoneCache.end()) {
      debug("Zone ID cache hit for " + d + ": " + it->second);
      return it->second;
    }
  }
  debug("Looking up Zone ID for " + d + "...");
  auto lookup = [&](json params) -> std::optional<std::string> {
    RequestOptions o;
    o.params = std::move(params);
    const json result = request("GET", "/zones", o).result();
    if (result.is_array() && !result.empty() && result[0].is_object() && result[0].contains("id")) {
      std::string id = toText(result[0]["id"]);
      std::lock_guard lock(gZoneMutex);
      gZoneCache[d] = id;
      return id;
    }
    return std::nullopt;
  };
  // An active zone is preferred; otherwise the first zone of that name in any status is used and
  // cached.
  if (auto id = lookup({{"name", d}, {"status", "active"}})) return *id;
  if (auto id = lookup({{"name", d}})) return *id;
  throw CloudflareAPIError("Zone not found for domain: " + d, 404);
}

// Order: cached id, then CLOUDFLARE_ACCOUNT_ID, then config accountId, then the first account
// returned by /accounts. Each value found is cached until credentials change or clearAccountCache
// runs.
std::string CloudflareClient::getAccountId() {
  {
    std::lock_guard lock(mutex_);
    if (accountId_) return *accountId_;
  }
  if (auto env = utils::trim(platform::getEnv("CLOUDFLARE_ACCOUNT_ID").value_or("")); !env.empty()) {
    setCachedAccountId(env);
    return env;
  }
  json config = utils::getConfig();
  if (config.is_object() && config.contains("accountId") && config["accountId"].is_string()) {
    auto id = utils::trim(config["accountId"].get<std::string>());
    if (!id.empty()) {
      setCachedAccountId(id);
      return id;
    }
  }
  debug("Looking up accessible accounts from Cloudflare API...");
  RequestOptions o;
  // Only the first of up to 50 accounts is used; the name serves only the debug log.
  o.params = {{"per_page", 50}};
  const json result = request("GET", "/accounts", o).result();
  if (result.is_array() && !result.empty() && result[0].is_object() && result[0].contains("id") &&
      !result[0]["id"].is_null()) {
    std::string id = toText(result[0]["id"]);
    std::string name = result[0].contains("name") && result[0]["name"].is_string() && !result[0]["name"].get<std::string>().empty()
                           ? result[0]["name"].get<std::string>()
                           : "Unnamed";
    setCachedAccountId(id);
    debug("Account ID resolved: " + id + " (" + name + ")");
    return id;
  }
  throw CloudflareAPIError(
      "No accessible Cloudflare accounts found for this API token. Ensure your token has Account permissions, or set "
      "it via \"orvane config set --account-id <id>\" or export CLOUDFLARE_ACCOUNT_ID.",
      404);
}

}  // namespace orvane::api
