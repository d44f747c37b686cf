#pragma once
// The single road to the Cloudflare v4 REST and GraphQL APIs.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "utils/config.h"
#include "utils/json.h"

namespace orvane::api {

inline constexpr int MAX_RETRIES = 3;
inline constexpr long RETRY_DELAY = 1000;
// CLOUDFLARE_API_BASE_URL when set, else the public v4 root.
std::string BASE_URL();

struct RequestBody {
  enum class Kind { None, Text, Json, Multipart } kind = Kind::None;
  std::string text;
  json value;
  std::vector<platform::MultipartPart> parts;

  static RequestBody none() { return {}; }
  static RequestBody fromText(std::string t) { RequestBody b; b.kind = Kind::Text; b.text = std::move(t); return b; }
  static RequestBody fromJson(json v) { RequestBody b; b.kind = Kind::Json; b.value = std::move(v); return b; }
  static RequestBody fromParts(std::vector<platform::MultipartPart> p) { RequestBody b; b.kind = Kind::Multipart; b.parts = std::move(p); return b; }
};

struct RequestOptions {
  RequestBody body;
  // Query parameters in order: null skipped, lists give repeated keys, other values their text.
  json params = json::object();
  std::vector<std::pair<std::string, std::string>> headers;
};

// What request returns.
struct Response {
  enum class Kind { Json, Text, Bytes } kind = Kind::Json;
  json envelope;            // the API's envelope (success, errors, messages, result, result_info)
  std::string raw;          // body text/bytes for Text and Bytes
  std::string contentType;  // for Bytes
  int status = 0;
  const json& result() const;
};

class CloudflareClient {
 public:
  utils::Credentials getAuth();
  utils::Credentials getAuthCredentials() { return getAuth(); }
  std::string getToken();
  void setToken(const std::optional<std::string>& token);
  void setApiKey(const std::string& apiKey, const std::string& email);
  void clearToken();
  void clearAccountCache();
  void setCachedAccountId(const std::string& accountId);
  void clearZoneCache();
  void setCachedZoneId(const std::string& domain, const std::string& zoneId);

  // Throws CloudflareAPIError or ConfigError.
  Response request(const std::string& method, const std::string& path, const RequestOptions& options = {});
  // request with Content-Type set to contentType under any caller headers.
  Response requestRaw(const std::string& method, const std::string& path, RequestOptions options,
                      const std::string& contentType = "application/javascript");
  // Every item of every page, in order (25 per page unless params.per_page).
  json paginate(const std::string& path, json params = json::object());
  // The GraphQL data object.
  json graphql(const std::string& query, const json& variables = json::object());
  std::string getZoneId(const std::string& domain);
  std::string getAccountId();

 private:
  std::mutex mutex_;
  std::optional<std::string> overrideToken_;
  std::optional<std::string> apiKey_;
  std::optional<std::string> email_;
  std::optional<std::string> accountId_;
};

extern CloudflareClient client;

// Lower-cased bare host name: scheme, path, port and one trailing dot removed.
std::string normalizeDomain(const std::string& domain);
// Percent-encodes a user-given id or name as one path segment.
std::string seg(const std::string& value);

// Multiplier for every wait the client and timers make (ORVANE_TIME_SCALE, default 1);
// tests set 0 to check retry schedules without sleeping.
double timeScale();
// Sleeps ms × timeScale().
void sleepScaled(long milliseconds);

}  // namespace orvane::api
