// The API client seen from outside: credentials, retries, pagination, error
// reports, quiet and verbose output.
#include <gmock/gmock.h>

#include <set>

#include "support/harness.h"

namespace orvane::test {
namespace {

using json = sandbox::json;

using ::testing::HasSubstr;
using ::testing::Not;

class ClientTest : public OrvaneTest {
 protected:
  sandbox::Options sandboxOptions() const override {
    sandbox::Options o;
    o.extraTokens = {"env-token", "file-token", "profile-token", "dotenv-token"};
    return o;
  }
  std::string lastAuth() {
    auto j = sandbox().journal();
    return j.empty() ? std::string() : j.back().header("authorization");
  }
};

TEST_F(ClientTest, CredentialPrecedence) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string config;
    std::string dotenv;
    std::string authorization;  // expected header ("" = key auth)
  } cases[] = {
      {"environment token beats the file", {{"CLOUDFLARE_API_TOKEN", "env-token"}}, R"({"token":"file-token"})", "",
       "Bearer env-token"},
      {"blank environment token is ignored", {{"CLOUDFLARE_API_TOKEN", "   "}}, R"({"token":"file-token"})", "",
       "Bearer file-token"},
      {"key without e-mail in the environment is ignored",
       {{"CLOUDFLARE_API_TOKEN", ""}, {"CLOUDFLARE_API_KEY", "k"}}, R"({"token":"file-token"})", "", "Bearer file-token"},
      {".env supplies a missing variable", {{"CLOUDFLARE_API_TOKEN", ""}}, R"({"token":"file-token"})",
       "CLOUDFLARE_API_TOKEN=dotenv-token\n", "Bearer dotenv-token"},
      {".env never overrides a set variable", {{"CLOUDFLARE_API_TOKEN", "env-token"}}, "",
       "CLOUDFLARE_API_TOKEN=dotenv-token\n", "Bearer env-token"},
      {"active profile's token wins over the top level", {{"CLOUDFLARE_API_TOKEN", ""}},
       R"({"token":"file-token","currentProfile":"work","profiles":{"work":{"token":"profile-token"}}})", "",
       "Bearer profile-token"},
      {"profile with only a key keeps the top-level token", {{"CLOUDFLARE_API_TOKEN", ""}},
       R"({"token":"file-token","currentProfile":"k","profiles":{"k":{"apiKey":"x","email":"y@z"}}})", "",
       "Bearer file-token"},
  };
  for (const auto& c : cases) {
    std::remove(configPath().c_str());
    std::remove((home() + "/.env").c_str());
    if (!c.config.empty()) writeFile(configPath(), c.config);
    if (!c.dotenv.empty()) writeFile(home() + "/.env", c.dotenv);
    RunOptions o;
    o.args = {"zones", "list"};
    o.env = c.env;
    auto r = run(o);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(lastAuth(), c.authorization) << c.name;
  }
}

TEST_F(ClientTest, KeyCredentialsSendKeyAndEmailHeaders) {
  RunOptions o;
  o.args = {"zones", "list"};
  o.env = {{"CLOUDFLARE_API_TOKEN", ""}, {"CLOUDFLARE_API_KEY", sandbox::Options{}.apiKey},
           {"CLOUDFLARE_EMAIL", sandbox::Options{}.email}};
  auto r = run(o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto req = sandbox().journal().back();
  EXPECT_EQ(req.header("x-auth-key"), sandbox::Options{}.apiKey);
  EXPECT_EQ(req.header("x-auth-email"), sandbox::Options{}.email);
  EXPECT_EQ(req.header("authorization"), "");
}

TEST_F(ClientTest, NoCredentialsIsAConfigErrorBeforeAnyRequest) {
  RunOptions o;
  o.args = {"zones", "list"};
  o.env = {{"CLOUDFLARE_API_TOKEN", ""}};
  auto r = run(o);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Configuration Error: Cloudflare API credentials not found. Set an API token via "
                               "\"orvane config set --token <token>\""));
  EXPECT_THAT(r.err, HasSubstr("💡 Hint: Set your API token using"));
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(ClientTest, RetriesServerErrorsWithBackoffThenSucceeds) {
  sandbox::Fault f;
  f.path = "/zones";
  f.count = 3;
  f.status = 503;
  sandbox().addFault(f);
  auto r = run({"zones", "list", "--verbose"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Retry attempt 1/3 after 1000ms for GET /zones..."));
  EXPECT_THAT(r.out, HasSubstr("Retry attempt 2/3 after 2000ms for GET /zones..."));
  EXPECT_THAT(r.out, HasSubstr("Retry attempt 3/3 after 4000ms for GET /zones..."));
  EXPECT_THAT(r.out, HasSubstr("Cloudflare 5xx Server Error (503)"));
  EXPECT_THAT(r.out, HasSubstr("example.com"));
  EXPECT_EQ(sandbox().requests("GET", "/zones").size(), 4u);
}

TEST_F(ClientTest, RateLimitHonoursRetryAfterAndReportsIt) {
  sandbox::Fault f;
  f.path = "/zones";
  f.count = 4;
  f.status = 429;
  f.retryAfter = "2";
  sandbox().addFault(f);
  auto r = run({"zones", "list", "--verbose"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(sandbox().requests("GET", "/zones").size(), 4u);
  for (int n = 1; n <= 3; ++n)
    EXPECT_THAT(r.out, HasSubstr("Retry attempt " + std::to_string(n) + "/3 after 2000ms"));
  EXPECT_THAT(r.out, HasSubstr("Received 429 Rate Limited. Retry-After: 2"));
  EXPECT_THAT(r.err, HasSubstr("✖ Cloudflare API Error (429): Cloudflare API rate limit exceeded"));
  EXPECT_THAT(r.err, HasSubstr("⏳ Rate Limit Exceeded (HTTP 429) (Retry-After: 2s)"));
}

TEST_F(ClientTest, ClientErrorsAreNotRetried) {
  auto r = run({"zones", "show", "no-such-zone.com"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to fetch zone details for no-such-zone.com."));
  EXPECT_THAT(r.err, HasSubstr("✖ Cloudflare API Error (404): Zone not found for domain: no-such-zone.com"));
  // Active zones first, then any status: two look-ups, no retries.
  EXPECT_EQ(sandbox().requests("GET", "/zones").size(), 2u);

  RunOptions o;
  o.args = {"zones", "list"};
  o.env = {{"CLOUDFLARE_API_TOKEN", "wrong-token"}};
  auto bad = run(o);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_THAT(bad.err, HasSubstr("🔑 Authentication Failed (HTTP 401 Unauthorized)"));
  EXPECT_THAT(bad.err, HasSubstr("  API Errors:\n"));
  EXPECT_THAT(bad.err, HasSubstr("    • [Code "));
  EXPECT_EQ(sandbox().requests("GET", "/zones").size(), 3u);
}

TEST_F(ClientTest, NonJsonServerErrorIsRetriedThenReported) {
  sandbox::Fault f;
  f.path = "/zones";
  f.count = 4;
  f.status = 502;
  f.nonJson = true;
  f.body = "bad gateway";
  sandbox().addFault(f);
  auto r = run({"zones", "list"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Cloudflare API Error (502): HTTP 502: bad gateway"));
  EXPECT_EQ(sandbox().requests("GET", "/zones").size(), 4u);
}

TEST_F(ClientTest, TransportFailureHasUnknownStatusAndNoGuidance) {
  RunOptions o;
  o.args = {"zones", "list"};
  o.env = {{"CLOUDFLARE_API_BASE_URL", "http://127.0.0.1:1/client/v4"}};
  auto r = run(o);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Cloudflare API Error (unknown status): Network error: "));
  EXPECT_THAT(r.err, Not(HasSubstr("💡")));
}

TEST_F(ClientTest, PaginationWalksEveryPageInOrder) {
  json zones = json::array();
  for (int i = 0; i < 57; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "site%02d.example", i);
    zones.push_back({{"name", name}, {"status", "active"}});
  }
  sandbox().seed({{"zones", zones}});
  auto r = run({"zones", "list", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json out = json::parse(r.out);
  ASSERT_EQ(out.size(), 57u);
  for (int i = 0; i < 57; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "site%02d.example", i);
    EXPECT_EQ(out[i]["name"], name);
  }
  auto reqs = sandbox().requests("GET", "/zones");
  ASSERT_EQ(reqs.size(), 3u);  // 25 per page
  std::set<std::string> pages;
  for (auto& q : reqs) {
    EXPECT_EQ(q.param("per_page"), "25");
    pages.insert(q.param("page"));
  }
  EXPECT_EQ(pages, (std::set<std::string>{"1", "2", "3"}));
}

TEST_F(ClientTest, QuietSilencesStatusLinesButNotResultsOrErrors) {
  auto ok = run({"zones", "list", "--quiet", "--format", "csv"});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_THAT(ok.out, HasSubstr("Name,Status,Plan,Name Servers"));
  EXPECT_EQ(ok.err, "");
  auto fail = run({"zones", "show", "missing.example", "--quiet"});
  EXPECT_EQ(fail.exitCode, 1);
  EXPECT_THAT(fail.err, HasSubstr("✖ Cloudflare API Error (404)"));
  EXPECT_THAT(fail.err, Not(HasSubstr("Failed to fetch")));  // the spinner is silent under quiet
}

TEST_F(ClientTest, VerboseShowsRequestsButNeverTheSecret) {
  auto r = run({"zones", "show", "Example.COM.", "--verbose", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Looking up Zone ID for example.com..."));
  EXPECT_THAT(r.out, HasSubstr("GET " + sandbox().baseUrl() + "/zones?name=example.com&status=active"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(sandbox::Options{}.token)));
  auto trace = run({"zones", "show", "missing.example", "--verbose"});
  EXPECT_THAT(trace.err, HasSubstr("Stack Trace:"));
  EXPECT_THAT(trace.out + trace.err, Not(HasSubstr(sandbox::Options{}.token)));
}

TEST_F(ClientTest, ZoneLookupNormalisesTheDomain) {
  auto r = run({"zones", "setting", "HTTPS://Example.com:443/path", "ssl"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lookups = sandbox().requests("GET", "/zones");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].param("name"), "example.com");
}

}  // namespace
}  // namespace orvane::test
