#include "sandbox.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "router.h"

namespace orvane::sandbox {

// Every route family, in one place. Add new families here.
static void registerAllRoutes(Router& r) {
  registerAccountRoutes(r);
  registerZoneRoutes(r);
  registerDnsRoutes(r);
  registerMemberRoutes(r);
  registerSSLRoutes(r);
  registerSecurityRoutes(r);
}

namespace {

// Only paths under this root reach handleApi, and the route pattern guarantees that each such path
// starts with it.
constexpr const char* kApiRoot = "/client/v4";
// Enough workers that concurrent clients are served concurrently, also while idle
// keep-alive connections hold some of them.
constexpr size_t kWorkerThreads = 32;
// Used by the second listen() call in bind.
constexpr int kListenBacklog = 512;

// Used for HTML fault pages and error envelope messages; a status not listed here reads "Error".
std::string reasonPhrase(int status) {
  switch (status) {
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Temporarily Unavailable";
    case 504: return "Gateway Time-out";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    default: return "Error";
  }
}

json faultToJson(const Fault& f) {
  return json{{"method", f.method}, {"path", f.path},       {"count", f.count},     {"status", f.status},
              {"retryAfter", f.retryAfter}, {"nonJson", f.nonJson}, {"body", f.body}, {"delayMs", f.delayMs}};
}

// A member absent from j keeps the Fault default. retryAfter and body accept any JSON: a number
// such as 30 becomes "30", and an object body is sent as its serialized text.
Fault faultFromJson(const json& j) {
  Fault f;
  f.method = j.value("method", f.method);
  f.path = j.value("path", f.path);
  f.count = j.value("count", f.count);
  f.status = j.value("status", f.status);
  if (j.contains("retryAfter")) {
    const json& v = j["retryAfter"];
    f.retryAfter = v.is_string() ? v.get<std::string>() : v.dump();
  }
  f.nonJson = j.value("nonJson", f.nonJson);
  if (j.contains("body")) f.body = j["body"].is_string() ? j["body"].get<std::string>() : j["body"].dump();
  f.delayMs = j.value("delayMs", f.delayMs);
  return f;
}

json journalToJson(const JournalEntry& e) {
  return json{{"method", e.method}, {"path", e.path},       {"rawPath", e.rawPath},
              {"query", e.query},   {"headers", e.headers}, {"body", e.body}};
}

// Zero or a negative value does nothing.
void sleepMs(long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

struct Sandbox::Impl {
  Options options;
  Router router;
  httplib::Server server;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<long> latencyMs{0};
  int listenSocket = -1;

  mutable std::mutex stateMutex;
  State state;

  mutable std::mutex journalMutex;
  std::vector<JournalEntry> journal;

  std::mutex faultMutex;
  std::vector<Fault> faults;

  // Takes one answer from the first matching fault, if any.
  std::optional<Fault> takeFault(const std::string& method, const std::string& path) {
    std::lock_guard lock(faultMutex);
    // Faults are tried in the order they were added. One matches when its method is "*" or equal
    // and its path is empty or a prefix of the decoded path below /client/v4.
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (it->method != "*" && it->method != method) continue;
      if (!it->path.empty() && path.rfind(it->path, 0) != 0) continue;
      Fault f = *it;
      // A count of 3 answers three requests and the fault is then removed; a count of 0 or less
      // never runs out.
      if (it->count > 0 && --it->count == 0) faults.erase(it);
      return f;
    }
    return std::nullopt;
  }

  // nullopt when the credentials are accepted, else the refusal.
  std::optional<Reply> checkAuth(const httplib::Request& req) const {
    std::string authz = req.get_header_value("Authorization");
    // A present Authorization header decides alone; X-Auth-Key and X-Auth-Email are then ignored.
    if (req.has_header("Authorization")) {
      const std::string prefix = "Bearer ";
      // "Bearer " with nothing after it, or another scheme, is a 400 with error chain code 6111,
      // not a 401.
      if (authz.size() <= prefix.size() || authz.compare(0, prefix.size(), prefix) != 0) {
        Reply r;
        r.status = 400;
        r.body = errorEnvelope(6003, "Invalid request headers",
                               json::array({{{"code", 6111}, {"message", "Invalid format for Authorization header"}}}));
        return r;
      }
      std::string token = authz.substr(prefix.size());
      if (token == options.token) return std::nullopt;
      for (auto& t : options.extraTokens)
        if (token == t) return std::nullopt;
      return fail(401, 1000, "Invalid API Token");
    }
    bool hasKey = req.has_header("X-Auth-Key"), hasEmail = req.has_header("X-Auth-Email");
    // Key and email must both be present and both match: a missing one is 400, a wrong one 403.
    if (!hasKey || !hasEmail) return fail(400, 9106, "Missing X-Auth-Key, X-Auth-Email or Authorization headers");
    if (req.get_header_value("X-Auth-Key") == options.apiKey && req.get_header_value("X-Auth-Email") == options.email)
      return std::nullopt;
    return fail(403, 9103, "Unknown X-Auth-Key or X-Auth-Email");
  }

  static void send(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    for (auto& [k, v] : r.headers) res.set_header(k, v);
    if (r.isRaw)
      res.set_content(r.raw, r.contentType);
    else
      res.set_content(r.body.dump(-1, ' ', false, json::error_handler_t::replace), r.contentType);
  }

  // nonJson gives an HTML page. Otherwise a non-empty body is sent raw as application/json, and
  // otherwise an error envelope is built. Example: 502 without a body gives code 10002 "Bad
  // Gateway", 503 gives 10003, 418 gives 10000 "Error".
  static Reply faultReply(const Fault& f) {
    Reply r;
    r.status = f.status;
    if (!f.retryAfter.empty()) r.headers.emplace_back("Retry-After", f.retryAfter);
    if (f.nonJson) {
      r.isRaw = true;
      r.contentType = "text/html";
      r.raw = f.body.empty() ? "<html><body>" + std::to_string(f.status) + " " + reasonPhrase(f.status) + "</body></html>"
                             : f.body;
    } else if (!f.body.empty()) {
      r.isRaw = true;
      r.raw = f.body;
    } else if (f.status == 429) {
      r.body = errorEnvelope(971, "Please wait and consider throttling your request speed");
    } else if (f.status >= 500) {
      r.body = errorEnvelope(10000 + (f.status - 500), f.status == 503 ? "Service unavailable" : reasonPhrase(f.status));
    } else {
      r.body = errorEnvelope(10000, reasonPhrase(f.status));
    }
    return r;
  }

  void handleApi(const httplib::Request& req, httplib::Response& res) {
    // rawPath keeps its percent-encoding. The router gets rawBelow still encoded, while faults and
    // the journal use the decoded path.
    std::string rawPath = req.target.substr(0, req.target.find('?'));
    std::string rawQuery = req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?') + 1);
    std::string rawBelow = rawPath.substr(std::string(kApiRoot).size());
    std::string below = urlDecode(rawBelow, false);

    // The request is journaled before latency, faults and authentication, so refused and faulted
    // requests are recorded too.
    JournalEntry entry;
    entry.method = req.method;
    entry.path = urlDecode(rawPath, false);
    entry.rawPath = rawPath;
    entry.query = rawQuery;
    for (auto& [k, v] : req.headers) {
      std::string name = toLower(k);
      // httplib files the peer's addresses among the headers; they were never sent.
      if (name == "remote_addr" || name == "remote_port" || name == "local_addr" || name == "local_port") continue;
      entry.headers.emplace(name, v);
    }
    entry.body = req.body;
    {
      std::lock_guard lock(journalMutex);
      journal.push_back(std::move(entry));
    }

    // Both sleeps happen with no lock held, so other requests proceed meanwhile.
    sleepMs(latencyMs.load());
    // Faults are checked before credentials, so a fault answers even a request with bad
    // credentials.
    if (auto f = takeFault(req.method, below)) {
      sleepMs(f->delayMs);
      send(res, faultReply(*f));
      return;
    }
    if (auto refusal = checkAuth(req)) {
      send(res, *refusal);
      return;
    }
    Reply r;
    {
      // Handlers run one at a time under stateMutex. Any exception escaping dispatch becomes a 500
      // envelope with code 10001 and a message prefixed by "sandbox: ".
      std::lock_guard lock(stateMutex);
      try {
        r = router.dispatch(req, state, rawBelow);
      } catch (const std::exception& e) {
        r = fail(500, 10001, std::string("sandbox: ") + e.what());
      }
    }
    send(res, r);
  }

  // Non-object data is ignored. A member with a registered seeder is handed to it; any other
  // member is stored generically.
  void seed(const json& data) {
    if (!data.is_object()) return;
    std::lock_guard lock(stateMutex);
    auto apply = [&](const std::string& name, const json& value) {
      auto it = router.seeders().find(name);
      if (it != router.seeders().end()) {
        it->second(state, value);
        return;
      }
      // A non-empty object whose members are all arrays is treated as per-owner lists. Anything
      // else, including {} or an array, replaces state.data[name]; {"dns_records": {"example.com":
      // [...]}} lands in scoped["dns_records"] under that zone's id.
      bool scopedLists = value.is_object() && !value.empty();
      if (scopedLists)
        for (auto& [k, item] : value.items()) scopedLists = scopedLists && item.is_array();
      if (!scopedLists) {
        state.data[name] = value;
        return;
      }
      // Per-zone collections may be keyed by zone name for convenience.
      auto& owners = state.scoped[name];
      // The whole scoped collection is replaced, not merged with owners seeded earlier.
      owners.clear();
      for (auto& [k, item] : value.items()) {
        json* z = state.zoneByName(k);
        owners[z ? (*z)["id"].get<std::string>() : k] = item;
      }
    };
    // Zones refer to accounts, and other collections to zones.
    if (data.contains("accounts")) apply("accounts", data["accounts"]);
    if (data.contains("zones")) apply("zones", data["zones"]);
    // The two members applied above are skipped, so each member is applied once.
    for (auto& [k, v] : data.items())
      if (k != "accounts" && k != "zones") apply(k, v);
  }

  void registerAdminRoutes() {
    auto sendJson = [](httplib::Response& res, const json& j) {
      res.set_content(j.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    };
    // Parses without exceptions; a malformed body answers 400 and the caller returns early.
    auto parse = [](const httplib::Request& req, httplib::Response& res) -> std::optional<json> {
      json j = json::parse(req.body, nullptr, false);
      if (j.is_discarded()) {
        res.status = 400;
        res.set_content(R"({"error":"malformed JSON"})", "application/json");
        return std::nullopt;
      }
      return j;
    };
    // These routes lie outside /client/v4, so they bypass the journal, faults, latency and
    // authentication.
    server.Get("/__sandbox/journal", [this, sendJson](const httplib::Request&, httplib::Response& res) {
      json out = json::array();
      std::lock_guard lock(journalMutex);
      for (auto& e : journal) out.push_back(journalToJson(e));
      sendJson(res, out);
    });
    server.Delete("/__sandbox/journal", [this, sendJson](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(journalMutex);
      journal.clear();
      sendJson(res, json{{"ok", true}});
    });
    server.Post("/__sandbox/faults", [this, sendJson, parse](const httplib::Request& req, httplib::Response& res) {
      auto j = parse(req, res);
      if (!j) return;
      Fault f = faultFromJson(*j);
      {
        std::lock_guard lock(faultMutex);
        faults.push_back(f);
      }
      sendJson(res, faultToJson(f));
    });
    server.Delete("/__sandbox/faults", [this, sendJson](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(faultMutex);
      faults.clear();
      sendJson(res, json{{"ok", true}});
    });
    server.Post("/__sandbox/seed", [this, sendJson, parse](const httplib::Request& req, httplib::Response& res) {
      auto j = parse(req, res);
      if (!j) return;
      seed(*j);
      sendJson(res, json{{"ok", true}});
    });
    server.Put("/__sandbox/latency", [this, sendJson, parse](const httplib::Request& req, httplib::Response& res) {
      auto j = parse(req, res);
      if (!j) return;
      // A body without "ms" sets the latency to 0.
      latencyMs = j->value("ms", 0L);
      sendJson(res, json{{"ms", latencyMs.load()}});
    });
    server.Get("/__sandbox/state", [this, sendJson](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(stateMutex);
      sendJson(res, state.toJson());
    });
  }

  void setUpServer() {
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_tcp_nodelay(true);
    // Records the listening socket so that bind can listen on it again with a larger backlog.
    server.set_socket_options([this](socket_t sock) {
      httplib::default_socket_options(sock);
      listenSocket = sock;
    });
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(30);
    auto api = [this](const httplib::Request& req, httplib::Response& res) { handleApi(req, res); };
    // Matches the root itself and any path below it, for each of the five methods registered next.
    const std::string pattern = std::string(kApiRoot) + "(/.*)?";
    server.Get(pattern, api);
    server.Post(pattern, api);
    server.Put(pattern, api);
    server.Patch(pattern, api);
    server.Delete(pattern, api);
    registerAdminRoutes();
  }

  // A wanted port of 0 asks for any free port. The chosen port is stored in port and returned, and
  // failure throws.
  int bind(int wanted) {
    int p = 0;
    if (wanted == 0) {
      p = server.bind_to_any_port("127.0.0.1");
    } else if (server.bind_to_port("127.0.0.1", wanted)) {
      p = wanted;
    }
    if (p <= 0) throw std::runtime_error("sandbox: cannot bind 127.0.0.1:" + std::to_string(wanted));
    // httplib listens with a backlog of 5; a burst of connections beyond that loses SYNs
    // and waits a full second for the retry. Listening again only widens the queue.
    if (listenSocket >= 0) ::listen(listenSocket, kListenBacklog);
    port = p;
    return p;
  }
};

Sandbox::Sandbox(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->latencyMs = impl_->options.latencyMs;
  // Routes are registered before seeding because seed looks up router.seeders(). The defaults
  // hooks run after the default seed, under stateMutex.
  registerAllRoutes(impl_->router);
  impl_->setUpServer();
  if (impl_->options.seedDefaults) {
    impl_->seed(defaultSeed());
    std::lock_guard lock(impl_->stateMutex);
    for (auto& hook : impl_->router.defaultsHooks()) hook(impl_->state);
  }
}

Sandbox::~Sandbox() { stop(); }

int Sandbox::start(int port) {
  // Binding happens on the caller's thread, so a bind failure throws here; serving then runs on
  // impl_->thread.
  int p = impl_->bind(port);
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() is a no-op until the loop runs, so don't hand out a server that could miss it.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return p;
}

// Serves on the calling thread until stop() is called from another one.
void Sandbox::run(int port) {
  impl_->bind(port);
  impl_->server.listen_after_bind();
}

void Sandbox::stop() {
  impl_->server.stop();
  // Joins only when start() created the thread.
  if (impl_->thread.joinable()) impl_->thread.join();
}

int Sandbox::port() const { return impl_->port; }

std::string Sandbox::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port()) + kApiRoot; }

std::vector<JournalEntry> Sandbox::journal() const {
  std::lock_guard lock(impl_->journalMutex);
  return impl_->journal;
}

// path is matched exactly against the decoded full path, /client/v4 included, without the query;
// "*" matches any method.
std::vector<JournalEntry> Sandbox::requests(const std::string& method, const std::string& path) const {
  std::vector<JournalEntry> out;
  const std::string full = kApiRoot + path;
  std::lock_guard lock(impl_->journalMutex);
  for (auto& e : impl_->journal)
    if ((method == "*" || e.method == method) && e.path == full) out.push_back(e);
  return out;
}

void Sandbox::clearJournal() {
  std::lock_guard lock(impl_->journalMutex);
  impl_->journal.clear();
}

void Sandbox::addFault(const Fault& fault) {
  std::lock_guard lock(impl_->faultMutex);
  impl_->faults.push_back(fault);
}

void Sandbox::clearFaults() {
  std::lock_guard lock(impl_->faultMutex);
  impl_->faults.clear();
}

void Sandbox::setLatency(long ms) { impl_->latencyMs = ms; }

void Sandbox::seed(const json& data) { impl_->seed(data); }

json Sandbox::state() const {
  std::lock_guard lock(impl_->stateMutex);
  return impl_->state.toJson();
}

// ---- JournalEntry --------------------------------------------------------------

std::vector<std::string> JournalEntry::params(const std::string& key) const {
  // Splits the raw query on '&' and decodes keys and values with '+' as space. Example:
  // "a=1&b&a=x+y" gives ["1", "x y"] for "a" and [""] for "b"; empty parts are skipped.
  std::vector<std::string> out;
  size_t i = 0;
  // The <= lets the part after the last '&' be read; i then becomes size + 1 and the loop ends.
  while (i <= query.size()) {
    size_t j = query.find('&', i);
    if (j == std::string::npos) j = query.size();
    std::string part = query.substr(i, j - i);
    auto eq = part.find('=');
    if (!part.empty() && urlDecode(part.substr(0, eq), true) == key)
      out.push_back(eq == std::string::npos ? "" : urlDecode(part.substr(eq + 1), true));
    i = j + 1;
  }
  return out;
}

std::string JournalEntry::param(const std::string& key) const {
  auto all = params(key);
  // "" both when the key is absent and when it appears without a value.
  return all.empty() ? "" : all.front();
}

std::string JournalEntry::header(const std::string& lowerName) const {
  // Stored names are lowercase, so the lookup name is lowercased too and any case works.
  auto it = headers.find(toLower(lowerName));
  return it == headers.end() ? "" : it->second;
}

}  // namespace orvane::sandbox
