#pragma once
// The one HTTP transport: a request in, a response out. libcurl on POSIX.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::platform {

struct MultipartPart {
  std::string name;
  std::string data;
  std::string filename;     // empty: a plain field
  std::string contentType;  // empty: the transport's default
};

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool hasBody = false;
  std::vector<MultipartPart> multipart;  // non-empty: sent as multipart/form-data
  long connectTimeoutMs = 30000;
  long idleTimeoutMs = 300000;  // abort when nothing moves for this long
};

struct HttpResponse {
  long status = 0;
  std::string statusText;
  // Lower-cased names; last value wins for repeated headers.
  std::map<std::string, std::string> headers;
  std::string body;
  std::string header(const std::string& lowerName) const;
};

class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Throws TransportError for name resolution, connection, TLS and other failures.
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The process's transport: thread-safe, one shared connection/DNS/TLS-session cache;
// TLS verified, redirects followed, compressed answers accepted.
Transport& defaultTransport();

// Percent-encodes text for use as one URL path segment or query component.
std::string urlEncode(const std::string& text);

}  // namespace orvane::platform
