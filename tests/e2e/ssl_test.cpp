/*
 * End-to-end tests for the ssl subcommands show, set, certs, universal and verify, run against the
 * HTTP sandbox. They check the table and JSON output, how set normalises the mode before sending
 * it, and the line each command prints on failure or on empty data. Each test seeds sandbox state
 * where needed, runs the binary, then inspects the requests it journaled, filtered by paths built
 * from kZonePath.
 */
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using sandbox::json;
using ::testing::Not;

class SslTest : public OrvaneTest {};

// example.com's zone path as the journal stores it, without the API prefix.
const std::string kZonePath = std::string("/zones/") + sandbox::kExampleComZoneId;

TEST_F(SslTest, ShowPrintsTheModeTableAndTheObjectInJson) {
  auto r = run({"ssl", "show", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("│ Domain      │ example.com"));
  EXPECT_THAT(r.out, HasSubstr("│ SSL Mode    │ full"));
  EXPECT_THAT(r.out, HasSubstr("│ Editable    │ Yes"));
  // The progress line goes to stderr, leaving stdout to the table.
  EXPECT_THAT(r.err, HasSubstr("- Fetching SSL setting for example.com..."));
  auto j = run({"ssl", "show", "example.com", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(json::parse(j.out)["id"], "ssl");
  EXPECT_EQ(json::parse(j.out)["value"], "full");
}

TEST_F(SslTest, SetLowersAndTrimsTheModeAndSendsOnlyValue) {
  struct Case {
    const char* typed;
    const char* sent;
  } cases[] = {{"STRICT", "strict"}, {"  full ", "full"}, {"Flexible", "flexible"}};
  for (const auto& c : cases) {
    // The journal is cleared each round, so exactly one PATCH is expected per case.
    sandbox().clearJournal();
    auto r = run({"ssl", "set", "example.com", c.typed, "--format", "csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "") << "csv prints only the success line (on stderr)";
    EXPECT_THAT(r.err, HasSubstr(std::string("✔ SSL mode for example.com set to \"") + c.sent + "\"."));
    auto patches = sandbox().requests("PATCH", kZonePath + "/settings/ssl");
    ASSERT_EQ(patches.size(), 1u) << c.typed;
    // The body holds only the value key.
    EXPECT_EQ(json::parse(patches[0].body), json({{"value", c.sent}}));
  }
  // The last case left flexible stored, and show reads it back.
  auto j = run({"ssl", "show", "example.com", "--json"});
  EXPECT_EQ(json::parse(j.out)["value"], "flexible");
}

TEST_F(SslTest, SetWithJsonPrintsTheUpdatedSetting) {
  auto r = run({"ssl", "set", "example.com", "off", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["value"], "off");
}

TEST_F(SslTest, UnknownModeIsAValidationErrorBeforeAnyRequest) {
  // Unknown, empty and inner-space modes all fail validation, and no request reaches the sandbox.
  for (const char* mode : {"origin", "", "full strict"}) {
    sandbox().clearJournal();
    auto r = run({"ssl", "set", "example.com", mode});
    EXPECT_EQ(r.exitCode, 1) << mode;
    EXPECT_THAT(r.err, HasSubstr(std::string("✖ Validation Error: Invalid SSL mode \"") + mode +
                                 "\". Supported modes: off, flexible, full, strict"));
    EXPECT_TRUE(sandbox().journal().empty()) << mode;
  }
}

// nosuch.com is not a seeded zone, so each command fails and prints its own failure line.
TEST_F(SslTest, FailuresGetTheCommandsOwnLine) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"ssl", "show", "nosuch.com"}, "✖ Failed to fetch SSL setting for nosuch.com."},
      {{"ssl", "set", "nosuch.com", "full"}, "✖ Failed to update SSL mode for nosuch.com."},
      {{"ssl", "certs", "nosuch.com"}, "✖ Failed to fetch custom certificates for nosuch.com."},
      {{"ssl", "universal", "nosuch.com"}, "✖ Failed to fetch Universal SSL status for nosuch.com."},
      {{"ssl", "verify", "nosuch.com"}, "✖ Failed to fetch SSL verification for nosuch.com."},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.line;
    EXPECT_THAT(r.err, HasSubstr(c.line));
  }
}

// 27 full certificates plus one bare one make 28 entries, which take two requests, the second
// asking for page 2. A certificate that lacks fields shows N/A in each missing cell.
TEST_F(SslTest, CertsWalksEveryPageAndFallsBackPerCell) {
  json certs = json::array();
  for (int i = 0; i < 27; ++i)
    certs.push_back({{"id", "cert" + std::to_string(i)},
                     {"hosts", {"example.com", "www.example.com"}},
                     {"issuer", "DigiCert"},
                     {"status", "active"},
                     {"expires_on", "2030-01-01T00:00:00Z"}});
  certs.push_back({{"id", "bare"}});
  sandbox().seed({{"custom_certificates", {{"example.com", certs}}}});
  auto r = run({"ssl", "certs", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("│ cert26 │ example.com, www.example.com │ DigiCert │ active │ 2030-01-01T00:00:00Z │"));
  EXPECT_THAT(r.out, HasSubstr("│ bare   │ N/A"));
  auto pages = sandbox().requests("GET", kZonePath + "/custom_certificates");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].param("page"), "2");
}

TEST_F(SslTest, EmptyListsAreAnInfoLineEvenInJson) {
  // An empty list prints an info line on stdout even with --json, not an empty array; certs relies
  // on example.com having no custom certificates.
  sandbox().seed({{"ssl_verification", {{"example.com", json::array()}}}});
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"ssl", "certs", "example.com", "--json"}, "ℹ No custom certificates found for example.com.\n"},
      {{"ssl", "verify", "example.com", "--json"}, "ℹ No SSL verification records found for example.com.\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// Universal SSL starts out enabled for example.com; seeding enabled false flips it, and --json
// prints the raw object.
TEST_F(SslTest, UniversalReportsEnabledOrDisabled) {
  auto on = run({"ssl", "universal", "example.com"});
  ASSERT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.out, "ℹ Domain: example.com\nℹ Universal SSL: Enabled\n");
  sandbox().seed({{"ssl_universal", {{"example.com", {{"enabled", false}}}}}});
  auto off = run({"ssl", "universal", "example.com"});
  EXPECT_EQ(off.out, "ℹ Domain: example.com\nℹ Universal SSL: Disabled\n");
  auto j = run({"ssl", "universal", "example.com", "--json"});
  EXPECT_EQ(json::parse(j.out), json({{"enabled", false}}));
}

TEST_F(SslTest, VerifyShowsOneRowPerEntryWithCompactInfo) {
  // The first entry has cert_pack_uuid but no hostname, so that cell is N/A; the second falls back
  // to id, hostname and status. verification_info is printed as compact JSON.
  sandbox().seed({{"ssl_verification",
                   {{"example.com",
                     {{{"cert_pack_uuid", "a77f8bd7-3b47-46b4-a6f1-75cf98109948"},
                       {"certificate_status", "active"},
                       {"verification_status", true},
                       {"verification_type", "cname"},
                       {"verification_info", {{"record_name", "_acme.example.com"}, {"record_target", "t"}}}},
                      {{"id", "fallback-id"}, {"hostname", "www.example.com"}, {"status", "pending"}}}}}}});
  auto r = run({"ssl", "verify", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("│ a77f8bd7-3b47-46b4-a6f1-75cf98109948 │ N/A             │ true    │ cname"));
  EXPECT_THAT(r.out, HasSubstr("{\"record_name\":\"_acme.example.com\",\"record_target\":\"t\"}"));
  EXPECT_THAT(r.out, HasSubstr("│ fallback-id                          │ www.example.com │ pending │ N/A"));
}

}  // namespace
}  // namespace orvane::test
