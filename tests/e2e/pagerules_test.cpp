// pagerules list/add/update/delete against the sandbox.
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using json = sandbox::json;
using ::testing::Not;

// Page-rule paths carry no /client/v4 prefix, matching how sandbox().requests() is queried.
const std::string kZone = sandbox::kExampleComZoneId;
const std::string kRulesPath = "/zones/" + kZone + "/pagerules";

// Builds the single-element targets array (target url, operator matches) shared by seeded rules
// and expected request bodies.
json urlTarget(const std::string& pattern) {
  return json::array({{{"target", "url"}, {"constraint", {{"operator", "matches"}, {"value", pattern}}}}});
}

class PageRulesTest : public OrvaneTest {
 protected:
  // One active redirect (priority 2) and one disabled cache rule (priority 1).
  void seedRules() {
    // The two rules differ in status and action count, so list filtering, the update look-up of a
    // disabled rule and wholesale action replacement can each be told apart.
    sandbox().seed({{"pagerules",
                     {{"example.com",
                       json::array({{{"id", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1"},
                                     {"targets", urlTarget("example.com/old/*")},
                                     {"actions", json::array({{{"id", "forwarding_url"},
                                                               {"value", {{"url", "https://example.com/new/$1"},
                                                                          {"status_code", 301}}}}})},
                                     {"priority", 2},
                                     {"status", "active"}},
                                    {{"id", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2"},
                                     {"targets", urlTarget("*example.com/static/*")},
                                     {"actions", json::array({{{"id", "browser_cache_ttl"}, {"value", 14400}},
                                                              {{"id", "cache_level"}, {"value", "cache_everything"}}})},
                                     {"priority", 1},
                                     {"status", "disabled"}}})}}}});
  }
  // Returns the body of the latest matching request, or null json if none was made.
  json lastBody(const std::string& method, const std::string& path) {
    auto r = sandbox().requests(method, path);
    return r.empty() ? json() : json::parse(r.back().body);
  }
};

// --action-type alone decides the value shape. always_use_https defaults to "on", and
// forwarding_url wraps the URL with status_code 301. browser_cache_ttl turns "300" into the number
// 300, and disable_security sends no value. Status defaults to active.
TEST_F(PageRulesTest, AddSendsOneTargetAndTheActionValueByType) {
  struct Case {
    std::vector<std::string> extra;
    json action;
    std::string status;
  };
  const Case cases[] = {
      {{"--action-type", "always_use_https"}, {{"id", "always_use_https"}, {"value", "on"}}, "active"},
      {{"--action-type", "forwarding_url", "--action-value", "https://example.org/"},
       {{"id", "forwarding_url"}, {"value", {{"url", "https://example.org/"}, {"status_code", 301}}}},
       "active"},
      {{"--action-type", "browser_cache_ttl", "--action-value", "300", "--status", "disabled"},
       {{"id", "browser_cache_ttl"}, {"value", 300}},
       "disabled"},
      {{"--action-type", "disable_security"}, {{"id", "disable_security"}}, "active"},
  };
  for (const auto& c : cases) {
    // The store is reset each case so the new rule sits at index 0, where its sandbox-generated id
    // is read for the output check.
    sandbox().seed({{"pagerules", json::object()}});
    std::vector<std::string> args{"pagerules", "add", "example.com", "--url", "*example.com/api/*"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << c.action << r.err;
    const json body = lastBody("POST", kRulesPath);
    EXPECT_EQ(body["targets"], urlTarget("*example.com/api/*"));
    EXPECT_EQ(body["actions"], json::array({c.action}));
    EXPECT_EQ(body["status"], c.status);
    // No --priority means no priority field. The printed Priority: 1 comes from the sandbox's
    // response.
    EXPECT_FALSE(body.contains("priority"));
    EXPECT_THAT(r.err, HasSubstr("✔ Page rule created successfully for example.com."));
    const std::string id = sandbox().state()["pagerules"][kZone][0]["id"];
    EXPECT_THAT(r.out, HasSubstr("ℹ Rule ID: " + id + "\nℹ Status: " + c.status + "\nℹ Priority: 1\n"));
  }
}

// "5th" is sent as 5, taken from its leading digits. "high" has no leading number and fails
// validation with exit 1 before any request.
TEST_F(PageRulesTest, AddTakesTheLeadingNumberOfPriorityAndRefusesANonNumber) {
  auto r = run({"pagerules", "add", "example.com", "--url", "example.com/*", "--action-type", "always_use_https",
                "--priority", "5th"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lastBody("POST", kRulesPath)["priority"], 5);

  sandbox().clearJournal();
  r = run({"pagerules", "add", "example.com", "--url", "example.com/*", "--action-type", "always_use_https",
           "--priority", "high"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Validation Error: Invalid priority \"high\""));
  EXPECT_TRUE(sandbox().journal().empty());
}

// Unlike the priority check, the missing action type is detected only after the zone lookup (GET
// /zones). The generic failure line is printed along with the validation message, and no POST is
// made.
TEST_F(PageRulesTest, AddWithoutActionTypeFailsAfterTheZoneLookup) {
  auto r = run({"pagerules", "add", "example.com", "--url", "example.com/*"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to create page rule for example.com."));
  EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: At least one --action-type is required to create a page rule."));
  EXPECT_FALSE(sandbox().requests("GET", "/zones").empty());
  EXPECT_TRUE(sandbox().requests("POST", kRulesPath).empty());
}

// The URL lies outside the zone, and the API's refusal text ("not within the zone") is passed
// through after the generic failure line.
TEST_F(PageRulesTest, AddReportsTheApiRefusal) {
  auto r = run({"pagerules", "add", "example.com", "--url", "other.org/*", "--action-type", "always_use_https"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to create page rule for example.com."));
  EXPECT_THAT(r.err, HasSubstr("not within the zone"));
}

// By default no status query is sent, so disabled rules are listed too. Actions render as "id
// (value)" joined by "; ", with object values printed as compact JSON.
TEST_F(PageRulesTest, ListShowsEveryStatusByDefaultAndFiltersOnRequest) {
  seedRules();
  auto r = run({"pagerules", "list", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(sandbox().requests("GET", kRulesPath).back().query.find("status"), std::string::npos);
  EXPECT_THAT(r.out, HasSubstr("forwarding_url ({\"url\":\"https://example.com/new/$1\",\"status_code\":301})"));
  EXPECT_THAT(r.out, HasSubstr("browser_cache_ttl (14400); cache_level (cache_everything)"));
  EXPECT_THAT(r.out, HasSubstr("*example.com/static/*"));
  for (const char* h : {"Priority", "URL Pattern", "Actions", "Status", "ID"}) EXPECT_THAT(r.out, HasSubstr(h));

  // --status is forwarded as a query parameter, and here the JSON output holds only the disabled
  // rule.
  r = run({"pagerules", "list", "example.com", "--status", "disabled", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(sandbox().requests("GET", kRulesPath).back().param("status"), "disabled");
  const json listed = json::parse(r.out);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2");
}

// An empty list prints the info line even with --json.
TEST_F(PageRulesTest, ListOfNoRulesIsAnInfoLineAlsoInJson) {
  auto r = run({"pagerules", "list", "example.com", "--json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "ℹ No page rules found for example.com.\n");
}

TEST_F(PageRulesTest, UpdateKeepsWhatIsNotGivenAndFindsDisabledRules) {
  seedRules();
  // Only the status: targets, actions and priority of the found rule go back unchanged.
  auto r = run({"pagerules", "update", "example.com", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1", "--status", "disabled"});
  // The PUT body is rebuilt from the rule found by the look-up, so omitted fields keep their
  // stored values.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("✔ Page rule aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1 updated successfully."));
  json body = lastBody("PUT", kRulesPath + "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1");
  EXPECT_EQ(body["targets"], urlTarget("example.com/old/*"));
  EXPECT_EQ(body["actions"][0]["id"], "forwarding_url");
  EXPECT_EQ(body["status"], "disabled");
  EXPECT_EQ(body["priority"], 2);

  // A disabled rule is found by the look-up (which asks for every status).
  r = run({"pagerules", "update", "example.com", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2", "--priority", "7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The look-up GET carries no status filter, which is why the disabled rule is found.
  EXPECT_EQ(sandbox().requests("GET", kRulesPath).back().query.find("status"), std::string::npos);
  body = lastBody("PUT", kRulesPath + "/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2");
  EXPECT_EQ(body["status"], "disabled");
  EXPECT_EQ(body["priority"], 7);
  EXPECT_EQ(body["actions"].size(), 2u);
  EXPECT_EQ(body["targets"], urlTarget("*example.com/static/*"));
}

// A given --action-type replaces both stored actions with one. "7200" is sent as the number 7200,
// and --json prints the updated rule's actions.
TEST_F(PageRulesTest, UpdateWithAnActionTypeReplacesEveryAction) {
  seedRules();
  auto r = run({"pagerules", "update", "example.com", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2", "--action-type",
                "edge_cache_ttl", "--action-value", "7200", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json body = lastBody("PUT", kRulesPath + "/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2");
  EXPECT_EQ(body["actions"], json::parse(R"([{"id":"edge_cache_ttl","value":7200}])"));
  EXPECT_EQ(json::parse(r.out)["actions"], body["actions"]);
}

// "n" cancels with exit 0 and no DELETE. --confirm then removes exactly one of the two seeded
// rules.
TEST_F(PageRulesTest, DeleteAsksFirstAndDeclineChangesNothing) {
  seedRules();
  const std::string path = kRulesPath + "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1";
  auto r = run({"pagerules", "delete", "example.com", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1"}, "n\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("Are you sure you want to delete page rule aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1 from example.com?"));
  EXPECT_THAT(r.out, HasSubstr("ℹ Delete operation cancelled."));
  EXPECT_TRUE(sandbox().requests("DELETE", path).empty());

  r = run({"pagerules", "delete", "example.com", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1", "--confirm"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("✔ Page rule aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1 deleted successfully."));
  EXPECT_EQ(sandbox().requests("DELETE", path).size(), 1u);
  EXPECT_EQ(sandbox().state()["pagerules"][kZone].size(), 1u);
}

// The id "../../zones" must reach the API as one path segment with its slashes percent-encoded.
// The decoded request path still ends under pagerules, and the sandbox finds no such rule, so the
// command exits 1.
TEST_F(PageRulesTest, RuleIdsAreSentAsOnePathSegment) {
  auto r = run({"pagerules", "delete", "example.com", "../../zones", "--confirm"});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(sandbox().requests("DELETE", kRulesPath + "/../../zones").size(), 1u);
  EXPECT_THAT(sandbox().requests("DELETE", kRulesPath + "/../../zones")[0].rawPath, HasSubstr("..%2F..%2Fzones"));
}

}  // namespace
}  // namespace orvane::test
