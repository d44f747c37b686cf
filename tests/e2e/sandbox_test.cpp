// The sandbox and the harness on their own, without the orvane binary.
#include <httplib.h>

#include <atomic>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using sandbox::json;
using ::testing::HasSubstr;

// start(0) is followed by reading port(), so the listening port is settled at start and clients
// must ask for it rather than assume one; each test gets a fresh sandbox.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override { sb_.start(0); }

  // A client preloaded with the bearer the sandbox accepts by default, so tests that are not about
  // auth can leave out headers.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", sb_.port());
    c.set_default_headers({{"Authorization", "Bearer sandbox-token"}});
    return c;
  }
  // An empty json stands in when the request got no response at all, so chained indexing in the
  // tests gives a mismatch instead of dereferencing a failed result.
  static json body(const httplib::Result& r) { return r ? json::parse(r->body, nullptr, false) : json(); }
  // Requests go to the /client/v4 prefix, while journal queries such as requests("GET", "/zones")
  // use the path without it.
  static std::string api(const std::string& path) { return "/client/v4" + path; }
  // Builds the path of the example.com zone plus an optional suffix such as /settings/ssl.
  std::string zonePath(const std::string& suffix = "") { return api(std::string("/zones/") + sandbox::kExampleComZoneId + suffix); }

  sandbox::Sandbox sb_;
};

// The journal records requests before credentials are checked, so the refused ones are counted at
// the end too.
TEST_F(SandboxTest, CredentialsAreCheckedAfterTheRequestIsJournaled) {
  struct Case {
    httplib::Headers headers;
    int status;
    int code;
  };
  // Each row pairs a header set with the expected HTTP status and the first error code; a code of
  // 0 means success, and no error code is checked. Key-and-email auth needs the sandbox key with
  // its matching email.
  const Case cases[] = {
      {{}, 400, 9106},
      {{{"Authorization", "Bearer wrong"}}, 401, 1000},
      {{{"Authorization", "Basic abc"}}, 400, 6003},
      {{{"X-Auth-Key", "sandbox-api-key"}, {"X-Auth-Email", "other@example.com"}}, 403, 9103},
      {{{"X-Auth-Key", "sandbox-api-key"}, {"X-Auth-Email", "sandbox@example.com"}}, 200, 0},
      {{{"Authorization", "Bearer sandbox-token"}}, 200, 0},
  };
  httplib::Client c("127.0.0.1", sb_.port());
  for (const auto& k : cases) {
    auto r = c.Get(api("/zones").c_str(), k.headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
    json b = body(r);
    EXPECT_EQ(b["success"], k.status == 200);
    if (k.code) {
      EXPECT_EQ(b["errors"][0]["code"], k.code);
    }
  }
  // All six requests were journaled, including the four refused ones.
  EXPECT_EQ(sb_.requests("GET", "/zones").size(), std::size(cases));
  // A Basic header also carries a nested entry in error_chain, checked here because the table only
  // looks at the top-level code.
  EXPECT_EQ(body(c.Get(api("/zones").c_str(), {{"Authorization", "Basic abc"}}))["errors"][0]["error_chain"][0]["code"],
            6111);
}

// Tokens from Options are accepted alongside the default one.
TEST(SandboxOptions, ExtraTokensAreAccepted) {
  sandbox::Options o;
  o.extraTokens = {"second"};
  sandbox::Sandbox sb(o);
  sb.start(0);
  httplib::Client c("127.0.0.1", sb.port());
  EXPECT_EQ(c.Get("/client/v4/accounts", {{"Authorization", "Bearer second"}})->status, 200);
}

// With 12 zones seeded, the default page size of 20 fits everything on one page; the rows below
// show per_page being clamped into a range from 5 to 50.
TEST_F(SandboxTest, ListsPageWithResultInfoAndClampPerPage) {
  json zones = json::array();
  for (int i = 0; i < 12; ++i) zones.push_back({{"name", "site" + std::to_string(i) + ".example"}});
  sb_.seed({{"zones", zones}});
  auto c = client();

  struct Case {
    std::string query;
    size_t count;
    json info;  // page, per_page, total_pages
  };
  // per_page=5 splits the 12 zones into pages of 5, 5 and 2, so total_pages is 3 and page 3 holds
  // 2. per_page=1 is raised to 5 and 500 is lowered to 50. A page past the end answers with zero
  // results but still reports the totals.
  const Case cases[] = {
      {"", 12, {1, 20, 1}},
      {"?per_page=5&page=3", 2, {3, 5, 3}},
      {"?per_page=1", 5, {1, 5, 3}},     // below the minimum
      {"?per_page=500", 12, {1, 50, 1}}, // above the maximum
      {"?page=9&per_page=5", 0, {9, 5, 3}},
  };
  for (const auto& k : cases) {
    json b = body(c.Get(api("/zones" + k.query).c_str()));
    SCOPED_TRACE(k.query);
    ASSERT_EQ(b["result"].size(), k.count);
    EXPECT_EQ(b["result_info"]["page"], k.info[0]);
    EXPECT_EQ(b["result_info"]["per_page"], k.info[1]);
    EXPECT_EQ(b["result_info"]["total_pages"], k.info[2]);
    EXPECT_EQ(b["result_info"]["count"], k.count);
    EXPECT_EQ(b["result_info"]["total_count"], 12);
  }
  // Page 3 at 5 per page starts at index 10, so its first zone is site10.example; zones keep their
  // seed order.
  json third = body(c.Get(api("/zones?per_page=5&page=3").c_str()));
  EXPECT_EQ(third["result"][0]["name"], "site10.example");
  // A non-numeric page is a 400 rather than falling back to page 1.
  EXPECT_EQ(c.Get(api("/zones?page=abc").c_str())->status, 400);
}

TEST_F(SandboxTest, ZoneFiltersAndEnvelope) {
  auto c = client();
  // Name matching ignores case: EXAMPLE.COM finds the seeded example.com.
  json b = body(c.Get(api("/zones?name=EXAMPLE.COM&status=active").c_str()));
  EXPECT_EQ(b["success"], true);
  EXPECT_EQ(b["errors"], json::array());
  EXPECT_EQ(b["messages"], json::array());
  // On success the envelope has success true with empty errors and messages arrays.
  ASSERT_EQ(b["result"].size(), 1u);
  const json& z = b["result"][0];
  EXPECT_EQ(z["id"], sandbox::kExampleComZoneId);
  EXPECT_EQ(z["plan"]["name"], "Free Website");
  EXPECT_EQ(z["account"]["id"], sandbox::kDefaultAccountId);
  EXPECT_EQ(z["name_servers"].size(), 2u);

  // The default seed also holds a pending zone and a zone on another plan; an unknown account.id
  // filters down to an empty list rather than an error.
  EXPECT_EQ(body(c.Get(api("/zones?status=pending").c_str()))["result"][0]["name"], "staging-example.org");
  EXPECT_EQ(body(c.Get(api("/zones?account.id=nope").c_str()))["result"].size(), 0u);
  EXPECT_EQ(body(c.Get(api(std::string("/zones/") + sandbox::kExampleNetZoneId).c_str()))["result"]["plan"]["name"],
            "Pro Plan");
  EXPECT_EQ(body(c.Get(api(std::string("/accounts/") + sandbox::kDefaultAccountId).c_str()))["result"]["name"],
            "Sandbox Account");
}

TEST_F(SandboxTest, CreateZoneValidatesAndDeleteRemovesIt) {
  auto c = client();
  struct Case {
    std::string body;
    int status;
    int code;
  };
  // Each malformed create must be refused with its own error code. Example.com differs from an
  // existing zone only in case and is still refused.
  const Case refused[] = {
      {"{not json", 400, 6007},
      {R"({"jump_start":true})", 400, 1049},
      {R"({"name":"not a domain"})", 400, 1049},
      {R"({"name":"Example.com"})", 400, 1061},
      {R"({"name":"new.example","jump_start":"yes"})", 400, 1004},
      {R"({"name":"new.example","account":{"id":"0123456789abcdef0123456789abcdef"}})", 400, 1099},
      {R"({"name":"new.example","type":"odd"})", 400, 1004},
  };
  for (const auto& k : refused) {
    auto r = c.Post(api("/zones").c_str(), k.body, "application/json");
    SCOPED_TRACE(k.body);
    EXPECT_EQ(r->status, k.status);
    EXPECT_EQ(body(r)["errors"][0]["code"], k.code);
  }
  // None of the refused posts added a zone; the default seed has three.
  EXPECT_EQ(sb_.state()["zones"].size(), 3u);

  json created = body(c.Post(api("/zones").c_str(),
                             R"({"name":"new.example","jump_start":true,"account":{"id":")" +
                                 std::string(sandbox::kDefaultAccountId) + "\"}}",
                             "application/json"))["result"];
  // New zones start pending, with no activation time and type full; the id is 32 lowercase hex
  // digits and created_on has microsecond precision with a Z suffix.
  EXPECT_EQ(created["status"], "pending");
  EXPECT_EQ(created["activated_on"], nullptr);
  EXPECT_EQ(created["type"], "full");
  EXPECT_THAT(created["id"].get<std::string>(), ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_THAT(created["created_on"].get<std::string>(),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z"));
  std::string id = created["id"];
  // A created zone gets its own settings, with ssl at full.
  EXPECT_EQ(body(c.Get(api("/zones/" + id + "/settings/ssl").c_str()))["result"]["value"], "full");

  // Delete answers with only the id, and the zone's settings go with it, so a later lookup is a
  // 404.
  EXPECT_EQ(body(c.Delete(api("/zones/" + id).c_str()))["result"], json({{"id", id}}));
  auto gone = c.Get(api("/zones/" + id).c_str());
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(body(gone)["errors"][0]["code"], 7003);
  EXPECT_FALSE(sb_.state()["zone_settings"].contains(id));
}

TEST_F(SandboxTest, SettingsAreValidatedLikeTheRealApi) {
  auto c = client();
  struct Case {
    std::string setting;
    std::string body;
    int status;
  };
  // Each setting insists on its own JSON type: min_tls_version wants a string, always_use_https
  // wants on or off rather than a boolean, and minify wants string values per asset.
  // browser_cache_ttl accepts 7200 but not 7201. A body without value and a read-only setting are
  // both 400; an unknown setting is 404.
  const Case cases[] = {
      {"min_tls_version", R"({"value":1.2})", 400},
      {"min_tls_version", R"({"value":"1.2"})", 200},
      {"ssl", R"({"value":"strict"})", 200},
      {"ssl", R"({"value":"very"})", 400},
      {"always_use_https", R"({"value":true})", 400},
      {"always_use_https", R"({"value":"on"})", 200},
      {"tls_1_3", R"({"value":"zrt"})", 200},
      {"security_level", R"({"value":"under_attack"})", 200},
      {"browser_cache_ttl", R"({"value":7200})", 200},
      {"browser_cache_ttl", R"({"value":7201})", 400},
      {"cache_level", R"({"value":"basic"})", 200},
      {"minify", R"({"value":{"css":"on"}})", 200},
      {"minify", R"({"value":{"css":true}})", 400},
      {"ssl", R"({"val":"full"})", 400},
      {"advanced_ddos", R"({"value":"off"})", 400},  // not editable
      {"no_such_setting", R"({"value":"on"})", 404},
  };
  for (const auto& k : cases) {
    auto r = c.Patch(zonePath("/settings/" + k.setting).c_str(), k.body, "application/json");
    SCOPED_TRACE(k.setting + " " + k.body);
    EXPECT_EQ(r->status, k.status);
  }
  EXPECT_EQ(body(c.Patch(zonePath("/settings/min_tls_version").c_str(), R"({"value":1.2})", "application/json"))
                ["errors"][0]["message"],
            "Invalid value for zone setting min_tls_version");

  // The earlier patch sent only css, and html and js still read off alongside it; modified_on is
  // set.
  json minify = body(c.Get(zonePath("/settings/minify").c_str()))["result"];
  EXPECT_EQ(minify["value"], json({{"css", "on"}, {"html", "off"}, {"js", "off"}}));
  EXPECT_NE(minify["modified_on"], nullptr);

  // Turning development mode on reports a positive time_remaining.
  json dev = body(c.Patch(zonePath("/settings/development_mode").c_str(), R"({"value":"on"})", "application/json"));
  EXPECT_GT(dev["result"]["time_remaining"].get<int>(), 0);

  json all = body(c.Get(zonePath("/settings").c_str()))["result"];
  // The full list has at least 20 settings, and settings are kept per zone: the patches to
  // example.com leave example.net's ssl at full.
  EXPECT_GE(all.size(), 20u);
  // The other zones keep their own values.
  EXPECT_EQ(body(c.Get(api(std::string("/zones/") + sandbox::kExampleNetZoneId + "/settings/ssl").c_str()))["result"]
                ["value"],
            "full");
}

// Seed entries are given by zone name; the sandbox assigns ids and rekeys per-zone collections
// such as dns_records by the new id. Settings listed in a zone overlay the defaults, so
// security_level keeps medium, and unknown top-level keys are stored as given.
TEST_F(SandboxTest, SeedOverlaysZoneSettingsAndRekeysCollectionsByZoneName) {
  sb_.seed({{"zones", json::array({{{"name", "a.example"}, {"settings", json::array({{{"id", "ssl"}, {"value", "flexible"}}})}},
                                   {{"name", "b.example"}, {"status", "pending"}}})},
            {"dns_records", {{"a.example", json::array({{{"id", "r1"}}})}}},
            {"future_family", {{"anything", 1}}}});
  json st = sb_.state();
  ASSERT_EQ(st["zones"].size(), 2u);
  std::string a = st["zones"][0]["id"];
  // A pending zone gets a null activated_on.
  EXPECT_EQ(st["zones"][1]["activated_on"], nullptr);
  EXPECT_EQ(st["dns_records"][a][0]["id"], "r1");
  EXPECT_EQ(st["future_family"]["anything"], 1);

  auto c = client();
  EXPECT_EQ(body(c.Get(api("/zones/" + a + "/settings/ssl").c_str()))["result"]["value"], "flexible");
  EXPECT_EQ(body(c.Get(api("/zones/" + a + "/settings/security_level").c_str()))["result"]["value"], "medium");
}

// Queued faults answer matching requests in order, one use each: rate matches any method on
// /zones, and html matches any GET. Once both are spent, requests are served normally.
TEST_F(SandboxTest, FaultsAnswerInOrderThenRunOut) {
  sandbox::Fault rate;
  rate.path = "/zones";
  rate.status = 429;
  rate.retryAfter = "3";
  sandbox::Fault html;
  html.method = "GET";
  html.status = 502;
  html.nonJson = true;
  sb_.addFault(rate);
  sb_.addFault(html);
  auto c = client();

  auto first = c.Get(api("/zones").c_str());
  EXPECT_EQ(first->status, 429);
  EXPECT_EQ(first->get_header_value("Retry-After"), "3");
  EXPECT_EQ(body(first)["success"], false);

  // The rate fault is spent, so /accounts falls through to the html one.
  auto second = c.Get(api("/accounts").c_str());
  EXPECT_EQ(second->status, 502);
  EXPECT_THAT(second->get_header_value("Content-Type"), HasSubstr("text/html"));
  EXPECT_THAT(second->body, HasSubstr("<html>"));

  // The third request is served normally, and all three were journaled, faults included.
  EXPECT_EQ(c.Get(api("/zones").c_str())->status, 200);
  EXPECT_EQ(sb_.journal().size(), 3u);
}

// Faults answer before the credentials check, and the /__sandbox admin routes need no credentials
// either.
TEST_F(SandboxTest, FaultsDoNotNeedCredentialsAndCanBeScriptedOverHttp) {
  httplib::Client admin("127.0.0.1", sb_.port());
  // count 2 lets this one fault answer twice.
  ASSERT_EQ(admin.Post("/__sandbox/faults", R"({"path":"/accounts","status":503,"count":2})", "application/json")->status,
            200);
  auto anon = admin.Get("/client/v4/accounts");
  EXPECT_EQ(anon->status, 503);
  EXPECT_EQ(body(anon)["errors"][0]["message"], "Service unavailable");
  EXPECT_EQ(admin.Get("/client/v4/accounts")->status, 503);
  EXPECT_EQ(admin.Get("/client/v4/accounts")->status, 400);  // faults used up: the missing credentials show

  json journal = body(admin.Get("/__sandbox/journal"));
  EXPECT_EQ(journal.size(), 3u);
  // Clearing over HTTP empties the same journal that the in-process API reads.
  admin.Delete("/__sandbox/journal");
  EXPECT_TRUE(sb_.journal().empty());
  // Latency can be set over HTTP as well; 0 keeps this test fast.
  admin.Put("/__sandbox/latency", R"({"ms":0})", "application/json");
  EXPECT_EQ(body(admin.Get("/__sandbox/state"))["zones"].size(), 3u);
}

// The journal decodes query values, keeps repeated parameters in order, matches header names
// without regard to case and returns empty for absent ones; rawPath keeps the percent-encoding.
TEST_F(SandboxTest, JournalKeepsQueryHeadersBodyAndEncodedPath) {
  auto c = client();
  c.Get(api("/zones?name=a%20b.example&status=active&tag=x&tag=y").c_str(), {{"X-Custom", "1"}});
  c.Post(zonePath("/dns_records/..%2F..%2Fsettings").c_str(), R"({"a":1})", "application/json");
  auto log = sb_.journal();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].param("name"), "a b.example");
  EXPECT_EQ(log[0].params("tag"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(log[0].param("absent"), "");
  EXPECT_EQ(log[0].header("x-custom"), "1");
  EXPECT_EQ(log[0].header("authorization"), "Bearer sandbox-token");
  EXPECT_EQ(log[1].body, R"({"a":1})");
  EXPECT_THAT(log[1].rawPath, HasSubstr("..%2F..%2Fsettings"));
  // Encoded slashes stay inside one segment: this names a setting "../ssl", not the list.
  auto dotted = c.Get(zonePath("/settings/..%2Fssl").c_str());
  EXPECT_EQ(dotted->status, 404);
  EXPECT_EQ(body(dotted)["errors"][0]["code"], 1006);
}

TEST_F(SandboxTest, LatencyHoldsAnswersWhileConcurrentRequestsAreAllTakenIn) {
  // Requests are journaled before the latency wait: with a serial server the eighth
  // would only arrive after seven answers.
  sb_.setLatency(1000);
  // answered counts finished calls; it must still be 0 once all eight are journaled, which shows
  // the latency is holding the answers.
  std::atomic<int> answered{0};
  std::atomic<bool> go{false};
  std::vector<std::future<int>> calls;
  // Threads and connections first, so only the requests themselves race.
  for (int i = 0; i < 8; ++i)
    calls.push_back(std::async(std::launch::async, [this, &answered, &go] {
      // Each thread builds its own client before spinning on go, so connection setup does not take
      // part in the race.
      auto c = client();
      while (!go) std::this_thread::yield();
      int status = c.Get(api("/zones").c_str())->status;
      ++answered;
      return status;
    }));
  go = true;
  // Polls every 5 ms until all eight are journaled, giving up after 5 seconds; the answered check
  // holds only if that happens within the one-second latency.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sb_.journal().size() < 8 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sb_.journal().size(), 8u);
  EXPECT_EQ(answered.load(), 0);
  // get joins each thread, and every call ends with 200 once the latency passes.
  for (auto& f : calls) EXPECT_EQ(f.get(), 200);
}

// ---- harness ---------------------------------------------------------------------

TEST(Harness, RunProcessPassesExactEnvStdinCwdAndExitCode) {
  // Only these two variables are passed; the child's env output shows exactly them, plus the PWD
  // that sh sets itself.
  std::map<std::string, std::string> env{{"ONLY", "this"}, {"PATH", "/usr/bin:/bin"}};
  // Arguments are the program, its argv, the environment, the stdin text and the working
  // directory.
  auto r = runProcess("/bin/sh", {"-c", "env | sort; pwd; cat; echo oops >&2; exit 3"}, env, "from stdin\n", "/tmp");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "ONLY=this\nPATH=/usr/bin:/bin\nPWD=/tmp\n/tmp\nfrom stdin\n");
  EXPECT_EQ(r.err, "oops\n");

  // A child killed by a signal reports 128 plus the signal number, here 128 + 15 for SIGTERM.
  EXPECT_EQ(runProcess("/bin/sh", {"-c", "kill -TERM $$"}, env, "", "/").exitCode, 128 + 15);
  EXPECT_EQ(runProcess("sh", {"-c", "exit 0"}, env, "", "/").exitCode, 0);  // found along PATH
}

TEST(Harness, RunProcessDrainsLargeOutputOnBothStreams) {
  // 1 MiB on each stream and 1 MiB through stdin would deadlock a reader that waits on one pipe.
  std::string input(1 << 20, 'x');
  // wc -c counts the stdin bytes and prints 1048576, so stdout holds the zeros plus that line.
  auto r = runProcess("/bin/sh", {"-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; wc -c"},
                      {{"PATH", "/usr/bin:/bin"}}, input, "/");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.size(), 1u << 20);
  EXPECT_EQ(r.out.size(), (1u << 20) + std::string("1048576\n").size());
}

TEST(Harness, PtySessionSeesATerminalAndTakesKeys) {
  // Opens the shell on a pseudo-terminal of 90 columns by 20 rows; stty size prints rows then
  // columns, hence 20 90.
  PtySession s("/bin/sh", {"-c", "stty size; [ -t 0 ] && echo tty; printf '\\033[1;32mready\\033[0m\\n'; read x; echo got $x"},
               {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm"}}, "/", 90, 20);
  // waitFor blocks until the text appears; output keeps escape codes, while plainOutput strips
  // them.
  EXPECT_TRUE(s.waitFor("ready"));
  EXPECT_THAT(s.plainOutput(), HasSubstr("20 90\ntty\n"));
  EXPECT_THAT(s.output(), HasSubstr("\x1b[1;32m"));
  s.send("hello\n");
  EXPECT_EQ(s.wait(), 0);
  EXPECT_THAT(s.plainOutput(), HasSubstr("got hello"));
  // With a 50 ms timeout, waitFor returns false for text that never comes.
  EXPECT_FALSE(s.waitFor("never printed", std::chrono::milliseconds(50)));
}

TEST(Harness, PtySessionKillsOnTimeout) {
  PtySession s("/bin/sh", {"-c", "sleep 30"}, {{"PATH", "/usr/bin:/bin"}}, "/");
  // wait with a timeout gives -1 for a child still running when the timeout ends.
  EXPECT_EQ(s.wait(std::chrono::milliseconds(100)), -1);
}

TEST(Harness, StripAnsiRemovesCsiAndOscSequences) {
  struct Case {
    std::string in, out;
  };
  // CSI sequences, OSC sequences ended by BEL or by ESC backslash, and a charset selection are
  // removed; a bare carriage return and non-ASCII text pass through.
  const Case cases[] = {
      {"\x1b[1m\x1b[36mName\x1b[39m\x1b[22m", "Name"},
      {"\x1b[?25l\x1b[2K\r⠋ Loading\x1b[?25h", "\r⠋ Loading"},
      {"\x1b]0;title\x07text", "text"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"a\x1b(Bb", "ab"},
      {"plain ✔", "plain ✔"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripAnsi(c.in), c.out);
}

// An OrvaneTest with nothing added, used to check the fixture itself.
class FixtureTest : public OrvaneTest {};

TEST_F(FixtureTest, GivesATempHomeAndTheSandboxInTheEnvironment) {
  // The fixture points the binary at this test's sandbox, gives it the sandbox token and a
  // temporary HOME.
  EXPECT_EQ(env()["CLOUDFLARE_API_BASE_URL"], sandbox().baseUrl());
  EXPECT_EQ(env()["CLOUDFLARE_API_TOKEN"], "sandbox-token");
  EXPECT_EQ(env()["HOME"], home());
  // writeFile paths are relative to home, and configPath is .orvane/config.json under it.
  writeFile(".orvane/config.json", "{}");
  EXPECT_EQ(readFile(configPath()), "{}");
  auto r = runProcess("/bin/sh", {"-c", "pwd; echo $HOME"}, env(), "", home());
  EXPECT_EQ(r.out, home() + "\n" + home() + "\n");
}

}  // namespace
}  // namespace orvane::test
