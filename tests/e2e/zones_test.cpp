/*
 * Drives the real orvane binary through its zone subcommands (list, show, add, delete, status,
 * settings, setting) against the fixture's sandbox. Each test checks exit codes and printed text,
 * and the HTTP requests the sandbox recorded. Commands run through run(), over pipes, or through
 * pty(), on a pseudo-terminal. Their RunResult out/err is then compared, and
 * sandbox().requests(method, path) shows what was sent. The tests rely on the sandbox's default
 * data holding example.com, example.net and staging-example.org, with only the last one pending.
 * Several tests issue commands in sequence against one sandbox, so later steps see state left by
 * earlier ones, such as a deletion or a setting write.
 */
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using json = sandbox::json;

using ::testing::HasSubstr;
using ::testing::Not;

// Adds nothing to OrvaneTest. Because gtest builds the fixture per test, each TEST_F below gets
// its own SetUp, with a fresh sandbox and temp HOME.
class ZonesTest : public OrvaneTest {};

TEST_F(ZonesTest, ListPrintsATableOfEveryZone) {
  // The default format is a table, recognised by the box-drawing column separator before each
  // cell. The progress line goes to stderr, not stdout.
  auto r = run({"zones", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("│ Name "));
  EXPECT_THAT(r.out, HasSubstr("Name Servers"));
  EXPECT_THAT(r.out, HasSubstr("│ example.com "));
  EXPECT_THAT(r.out, HasSubstr("Free Website"));
  // The name servers share one cell, joined by a comma and a space.
  EXPECT_THAT(r.out, HasSubstr(".ns.cloudflare.com, "));
  EXPECT_THAT(r.err, HasSubstr("- Fetching zones..."));
}

TEST_F(ZonesTest, ListFiltersByStatusAndPrintsCsv) {
  // The CSV header row has four columns. Only the pending zone may appear, so the example.com row
  // must be absent.
  auto r = run({"zones", "list", "--status", "pending", "--format", "csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = r.out;
  EXPECT_THAT(lines, HasSubstr("Name,Status,Plan,Name Servers\n"));
  EXPECT_THAT(lines, HasSubstr("staging-example.org,pending,"));
  EXPECT_THAT(lines, Not(HasSubstr("example.com,")));
  // The status filter reaches the API as a query parameter on the last recorded GET /zones; it is
  // not applied only after fetching.
  EXPECT_EQ(sandbox().requests("GET", "/zones").back().param("status"), "pending");
}

TEST_F(ZonesTest, EmptyListIsAnInfoLineInEveryFormat) {
  // Replaces the seeded zones with an empty array. Every format, json and csv included, must then
  // print the same info line instead of an empty array or a lone header row.
  sandbox().seed({{"zones", json::array()}});
  for (const char* format : {"table", "json", "csv"}) {
    auto r = run({"zones", "list", "--format", format});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ℹ No zones found.\n") << format;
  }
}

TEST_F(ZonesTest, ShowPrintsTenPropertiesInOrder) {
  auto r = run({"zones", "show", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // last starts at 0 and each label must be found strictly after the previous one, which enforces
  // row order. For "ID", pos > 0 also requires something before the first row, such as the table
  // border.
  size_t last = 0;
  for (const char* p : {"ID", "Name", "Status", "Plan", "Type", "Paused", "Name Servers", "Original Name Servers",
                        "Created On", "Modified On"}) {
    // find returns the first hit, so "│ Name " matches the Name row before the Name Servers row,
    // which also contains that text.
    auto pos = r.out.find(std::string("│ ") + p + " ");
    ASSERT_NE(pos, std::string::npos) << p;
    EXPECT_GT(pos, last) << p;
    last = pos;
  }
  EXPECT_THAT(r.out, HasSubstr(sandbox::kExampleComZoneId));
  // With --json the command prints the zone object, whose id field must equal the same constant.
  auto json = run({"zones", "show", "example.com", "--json"});
  EXPECT_EQ(json::parse(json.out)["id"], sandbox::kExampleComZoneId);
}

TEST_F(ZonesTest, AddSendsTheNormalisedBodyAndPrintsNameServers) {
  // The mixed-case name is lowercased in the request body but echoed as typed in the success line.
  // jump_start defaults to false, and no account key is sent. The success line goes to stderr;
  // status and name servers go to stdout.
  auto r = run({"zones", "add", "NewSite.Example"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto posts = sandbox().requests("POST", "/zones");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), json::parse(R"({"name":"newsite.example","jump_start":false})"));
  EXPECT_THAT(r.err, HasSubstr("✔ Zone NewSite.Example created successfully."));
  EXPECT_THAT(r.out, HasSubstr("ℹ Status: pending"));
  EXPECT_THAT(r.out, HasSubstr("ℹ Assigned Name Servers:\n  "));

  // --jump-start sets jump_start to true, and --account-id adds a nested account object. back()
  // picks this second POST.
  auto withAccount = run({"zones", "add", "other.example", "--jump-start", "--account-id", sandbox::kDefaultAccountId});
  ASSERT_EQ(withAccount.exitCode, 0) << withAccount.err;
  EXPECT_EQ(json::parse(sandbox().requests("POST", "/zones").back().body),
            json::parse(std::string(R"({"name":"other.example","jump_start":true,"account":{"id":")") +
                        sandbox::kDefaultAccountId + "\"}}"));
}

TEST_F(ZonesTest, AddRefusesAMalformedNameWithoutARequest) {
  // Validation rejects the doubled dot before any network call, so the sandbox journal stays empty
  // and the exit code is 1.
  auto r = run({"zones", "add", "bad..com"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: Invalid domain name format: \"bad..com\""));
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(ZonesTest, AddReportsTheApiRefusal) {
  // example.com already exists in the seed, so the sandbox refuses the POST. The command prints
  // its own failure line plus the API's reason.
  auto r = run({"zones", "add", "example.com"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to add zone example.com."));
  EXPECT_THAT(r.err, HasSubstr("already exists"));
}

TEST_F(ZonesTest, DeleteAsksFirstAndDeclineChangesNothing) {
  // The second argument is piped to stdin. Answering "n" exits 0, and the prompt names both the
  // zone and its ID.
  auto declined = run({"zones", "delete", "example.net"}, "n\n");
  EXPECT_EQ(declined.exitCode, 0);
  EXPECT_THAT(declined.out, HasSubstr("Are you sure you want to delete zone \"example.net\" (" +
                                      std::string(sandbox::kExampleNetZoneId) + ")? This cannot be undone."));
  EXPECT_THAT(declined.out, HasSubstr("ℹ Delete operation cancelled."));
  // No DELETE for the zone is recorded after a declined prompt.
  EXPECT_TRUE(sandbox().requests("DELETE", std::string("/zones/") + sandbox::kExampleNetZoneId).empty());

  // An empty answer counts as no, matching the prompt's default.
  auto byDefault = run({"zones", "delete", "example.net"}, "\n");
  EXPECT_THAT(byDefault.out, HasSubstr("Delete operation cancelled."));

  // --confirm skips the prompt. No stdin data is given, so the harness closes stdin at once.
  auto confirmed = run({"zones", "delete", "example.net", "--confirm"});
  EXPECT_EQ(confirmed.exitCode, 0) << confirmed.err;
  EXPECT_THAT(confirmed.err, HasSubstr("✔ Zone example.net has been permanently deleted."));
  EXPECT_EQ(sandbox().requests("DELETE", std::string("/zones/") + sandbox::kExampleNetZoneId).size(), 1u);
  // After the deletion the sandbox no longer has the zone, so show exits 1.
  EXPECT_EQ(run({"zones", "show", "example.net"}).exitCode, 1);
}

TEST_F(ZonesTest, DeleteAnsweredYesOnATerminal) {
  // On a pseudo-terminal the prompt shows its (y/N) hint. "\r" is what the Enter key produces on a
  // terminal.
  auto session = pty({"zones", "delete", "example.net"});
  ASSERT_TRUE(session->waitFor("This cannot be undone. (y/N)"));
  session->send("y\r");
  EXPECT_EQ(session->wait(), 0);
  EXPECT_THAT(session->plainOutput(), HasSubstr("has been permanently deleted."));
}

TEST_F(ZonesTest, StatusOfPendingAndActiveZones) {
  // For a pending zone, the warning goes to stderr, the name servers are printed as indented
  // bullet info lines on stdout, and then an activation check is requested.
  auto pending = run({"zones", "status", "staging-example.org"});
  ASSERT_EQ(pending.exitCode, 0) << pending.err;
  EXPECT_THAT(pending.err, HasSubstr("⚠ Zone is currently pending. Please make sure your domain's registrar is pointing "
                                     "to these nameservers:"));
  EXPECT_THAT(pending.out, HasSubstr("ℹ   • "));
  EXPECT_THAT(pending.out, HasSubstr("ℹ Activation re-check initiated with Cloudflare.\n"));
  // Exactly one PUT to the zone's activation_check path is expected.
  EXPECT_EQ(sandbox().requests("PUT", std::string("/zones/") + sandbox::kStagingExampleOrgZoneId + "/activation_check").size(), 1u);

  auto active = run({"zones", "status", "example.com"});
  // An active zone gets the success line, directly followed by the re-check line, so the check is
  // requested for active zones too.
  EXPECT_THAT(active.out, HasSubstr("✔ Zone example.com is active and properly configured.\nℹ Activation re-check"));

  // The --json output uses the keys zoneId, status and nameServers, with nameServers as an array.
  auto j = json::parse(run({"zones", "status", "example.com", "--json"}).out);
  EXPECT_EQ(j["zoneId"], sandbox::kExampleComZoneId);
  EXPECT_EQ(j["status"], "active");
  EXPECT_TRUE(j["nameServers"].is_array());
}

TEST_F(ZonesTest, SettingsTableShowsObjectsAsJson) {
  // Boolean editability prints as Yes. An object-valued setting such as minify is written as JSON
  // text, and in CSV that field is quoted with its inner quotes doubled.
  auto r = run({"zones", "settings", "example.com", "--format", "csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Setting ID,Value,Editable,Modified On\n"));
  EXPECT_THAT(r.out, HasSubstr("ssl,full,Yes,"));
  EXPECT_THAT(r.out, HasSubstr("minify,\"{\"\"css\"\":\"\"off\"\""));
}

TEST_F(ZonesTest, SettingReadIsExactAndMissingIsAWarning) {
  // The name lookup is case-sensitive: "SSL" does not match "ssl". A missing setting is a warning
  // on stderr with exit code 0, not a failure.
  auto r = run({"zones", "setting", "example.com", "ssl"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ℹ Setting: ssl\nℹ Value: full\nℹ Editable: Yes\nℹ Modified: "));
  auto missing = run({"zones", "setting", "example.com", "SSL"});
  EXPECT_EQ(missing.exitCode, 0);
  EXPECT_THAT(missing.err, HasSubstr("⚠ Setting \"SSL\" not found for zone example.com."));
}

TEST_F(ZonesTest, SettingWriteConvertsTheValue) {
  // Each case pairs the typed argument with the JSON value expected in the PATCH body. Here "300"
  // becomes the number 300, "1.2" stays a string, and object text is sent as an object.
  struct Case {
    const char* key;
    const char* typed;
    json sent;
  } cases[] = {
      {"always_use_https", "on", "on"},
      {"browser_cache_ttl", "300", 300},
      {"development_mode", "off", "off"},
      {"min_tls_version", "1.2", "1.2"},
      {"minify", R"({"css":"on","html":"off","js":"on"})", json::parse(R"({"css":"on","html":"off","js":"on"})")},
  };
  for (const auto& c : cases) {
    auto r = run({"zones", "setting", "example.com", c.key, c.typed});
    EXPECT_EQ(r.exitCode, 0) << c.key << ": " << r.err;
    auto patch = sandbox().requests("PATCH", std::string("/zones/") + sandbox::kExampleComZoneId + "/settings/" + c.key);
    ASSERT_FALSE(patch.empty()) << c.key;
    // The body is {"value": ...}. It is compared as parsed JSON, so key order and whitespace do
    // not matter.
    EXPECT_EQ(json::parse(patch.back().body), json({{"value", c.sent}})) << c.key;
    EXPECT_THAT(r.err, HasSubstr(std::string("✔ Setting \"") + c.key + "\" updated successfully."));
  }
  // Reading back after the write shows the sandbox stored the string 1.2.
  auto shown = run({"zones", "setting", "example.com", "min_tls_version"});
  EXPECT_THAT(shown.out, HasSubstr("ℹ Value: 1.2\n"));
}

TEST_F(ZonesTest, SettingWriteRefusedByTheApiFails) {
  // "TRUE" is sent as boolean true, and the sandbox rejects it with 400. The command makes exactly
  // one PATCH, exits 1 and reports the status code.
  auto r = run({"zones", "setting", "example.com", "security_level", "TRUE"});
  EXPECT_EQ(r.exitCode, 1);
  auto patch = sandbox().requests("PATCH", std::string("/zones/") + sandbox::kExampleComZoneId + "/settings/security_level");
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(json::parse(patch[0].body), json::parse(R"({"value":true})"));
  EXPECT_THAT(r.err, HasSubstr("✖ Cloudflare API Error (400)"));
}

}  // namespace
}  // namespace orvane::test
