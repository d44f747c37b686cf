#pragma once
// A stateful, in-memory emulator of the Cloudflare v4 API subset orvane uses.
// Bound to 127.0.0.1 only. Speaks the real envelope, checks credentials, pages
// lists, keeps a journal and takes scripted faults.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::sandbox {

using json = nlohmann::ordered_json;

// Fixed ids of the default seed (Options.seedDefaults).
inline constexpr const char* kDefaultAccountId = "1a2b3c4d5e6f708192a3b4c5d6e7f809";
inline constexpr const char* kDefaultAccountName = "Sandbox Account";
inline constexpr const char* kExampleComZoneId = "023e105f4ecef8ad9ca31a8372d0c353";         // example.com, active, Free Website
inline constexpr const char* kExampleNetZoneId = "1b4e0f5a9c3d4e2f8a7b6c5d4e3f2a1b";         // example.net, active, Pro Plan
inline constexpr const char* kStagingExampleOrgZoneId = "9f8e7d6c5b4a39281706f5e4d3c2b1a0";  // staging-example.org, pending

struct JournalEntry {
  std::string method;
  std::string path;   // below the server root, e.g. "/client/v4/zones"
  std::string query;  // raw query string without '?'
  std::map<std::string, std::string> headers;  // lower-cased names
  std::string body;
  std::string rawPath;  // path as sent, percent-encoding kept
  // Query value of a key (first one), or "" when absent.
  std::string param(const std::string& key) const;
  std::vector<std::string> params(const std::string& key) const;  // all values of a repeated key
  std::string header(const std::string& lowerName) const;
};

struct Fault {
  std::string method = "*";  // "*" or an HTTP method
  std::string path;          // request path must start with this (below /client/v4), "" = any
  int count = 1;             // how many answers it takes
  int status = 503;
  std::string retryAfter;    // Retry-After header, when non-empty
  bool nonJson = false;      // answer a text/html body instead of an envelope
  std::string body;          // body to send (default: an error envelope or an HTML page)
  long delayMs = 0;          // wait before answering
};

struct Options {
  std::string token = "sandbox-token";     // accepted bearer token
  std::string apiKey = "sandbox-api-key";  // accepted X-Auth-Key ...
  std::string email = "sandbox@example.com";  // ... with this X-Auth-Email
  std::vector<std::string> extraTokens;    // further accepted bearer tokens
  long latencyMs = 0;                      // added to every answer
  bool seedDefaults = true;                // one account and a few zones to start with
};

class Sandbox {
 public:
  explicit Sandbox(Options options = {});
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Binds 127.0.0.1:port (0 = any free port) and serves on a background thread.
  int start(int port = 0);
  // Serves on the calling thread until stop() (standalone executable).
  void run(int port);
  void stop();
  int port() const;
  std::string baseUrl() const;  // http://127.0.0.1:<port>/client/v4

  std::vector<JournalEntry> journal() const;
  // Journal entries whose method matches (or "*") and whose path below /client/v4 equals path.
  std::vector<JournalEntry> requests(const std::string& method, const std::string& path) const;
  void clearJournal();
  // Faults match in the order added; a count below 0 never runs out.
  void addFault(const Fault& fault);
  void clearFaults();
  void setLatency(long ms);

  // Seed data (see README "Sandbox"): {"accounts": [...], "zones": [...], ...};
  // members replace the emulator's collections of the same name.
  void seed(const json& data);
  // A copy of the current state (for assertions).
  json state() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::sandbox
