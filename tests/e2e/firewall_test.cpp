// firewall: WAF custom rules (entry-point read-modify-write), IP access rules, rate limits.
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using json = sandbox::json;
using ::testing::Not;

// Every path constant below is built from the sandbox's fixed zone id. They carry no /client/v4
// prefix, which is the form sandbox().requests() matches, whereas journal() entries include the
// prefix (see the comparison further down).
const std::string kZone = sandbox::kExampleComZoneId;
// The custom-firewall phase entry point. add-rule and delete-rule GET it to find the zone's
// ruleset, and add-rule PUTs to it only when no ruleset exists yet.
const std::string kCustomEntry = "/zones/" + kZone + "/rulesets/phases/http_request_firewall_custom/entrypoint";
// Rate-limit rules live in their own phase entry point, read separately from the custom rules.
const std::string kRateEntry = "/zones/" + kZone + "/rulesets/phases/http_ratelimit/entrypoint";
const std::string kAccessRules = "/zones/" + kZone + "/firewall/access_rules/rules";
// Ruleset and rule ids used by seedCustomRuleset and matched again in request paths and stored
// state.
const std::string kRulesetId = "4814384a9e5d4991b9815dcfc25d2f1f";
const std::string kRuleId = "2c0fc9fa937b11eaa1b71c4d701ab86e";

class FirewallTest : public OrvaneTest {
 protected:
  // Seeds one custom ruleset holding a single managed_challenge rule. It is seeded under the zone
  // name, but tests read it back from state() under kZone, so the sandbox keys stored state by
  // zone id.
  void seedCustomRuleset() {
    sandbox().seed({{"rulesets",
                     {{"example.com",
                       json::array({{{"id", kRulesetId},
                                     {"phase", "http_request_firewall_custom"},
                                     {"rules", json::array({{{"id", kRuleId},
                                                             {"action", "managed_challenge"},
                                                             {"expression", "(ip.src.country eq \"T1\")"},
                                                             {"description", "Challenge Tor"}}})}}})}}}});
  }
  // Parses the body of the most recent request matching method and path. It returns a null json
  // when none was recorded, so a missing request fails the comparison instead of calling back() on
  // an empty vector.
  json body(const std::string& method, const std::string& path) {
    auto r = sandbox().requests(method, path);
    return r.empty() ? json() : json::parse(r.back().body);
  }
};

// Read-modify-write: the entry point is read once, then the whole rules array goes to the ruleset
// by id. The action "  BLOCK " is expected to reach the API trimmed and lowercased as "block".
TEST_F(FirewallTest, AddRuleAppendsToTheExistingRulesetAsRead) {
  seedCustomRuleset();
  // Snapshot taken before the run so the first sent rule can be compared field for field with what
  // was read, id included.
  const json before = sandbox().state()["rulesets"][kZone][0]["rules"];
  auto r = run({"firewall", "add-rule", "example.com", "--expression", "(http.request.uri.path contains \"/admin\")",
                "--action", "  BLOCK ", "--description", "Lock admin"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("✔ WAF rule added successfully to example.com."));
  EXPECT_EQ(sandbox().requests("GET", kCustomEntry).size(), 1u);
  // Because the ruleset already exists, the write targets /rulesets/<id>, never the entry point.
  EXPECT_TRUE(sandbox().requests("PUT", kCustomEntry).empty());
  const json sent = body("PUT", "/zones/" + kZone + "/rulesets/" + kRulesetId);
  ASSERT_EQ(sent["rules"].size(), 2u);
  EXPECT_EQ(sent["rules"][0], before[0]);  // the existing rule exactly as read
  // The new rule carries no id and defaults to enabled:true; the sandbox assigns the id on store.
  EXPECT_EQ(sent["rules"][1], json::parse(R"j({"expression":"(http.request.uri.path contains \"/admin\")",
      "action":"block","description":"Lock admin","enabled":true})j"));
  // The original rule keeps its id at index 0 and the count is 2, so the new rule was appended
  // rather than replacing the existing one.
  const json stored = sandbox().state()["rulesets"][kZone][0];
  EXPECT_EQ(stored["rules"][0]["id"], kRuleId);
  EXPECT_EQ(stored["rules"].size(), 2u);
}

// With nothing seeded, the tool must fall back from the entry-point GET to a PUT on the same entry
// point, creating the ruleset there.
TEST_F(FirewallTest, AddRuleOnAZoneWithoutRulesetCreatesTheEntryPoint) {
  auto r = run({"firewall", "add-rule", "example.com", "--expression", "(ip.src eq 203.0.113.9)", "--action",
                "challenge", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto journal = sandbox().journal();
  std::vector<std::string> calls;
  // Only ruleset calls are kept, so zone lookups in the journal don't disturb the exact
  // GET-then-PUT order checked next.
  for (const auto& e : journal)
    if (e.path.find("/rulesets") != std::string::npos) calls.push_back(e.method + " " + e.path);
  EXPECT_EQ(calls, (std::vector<std::string>{"GET /client/v4" + kCustomEntry, "PUT /client/v4" + kCustomEntry}));
  const json sent = body("PUT", kCustomEntry);
  // No --description was given, so the rule is expected to be sent with an empty description
  // string.
  EXPECT_EQ(sent, json::parse(R"j({"rules":[{"expression":"(ip.src eq 203.0.113.9)","action":"challenge",
      "description":"","enabled":true}]})j"));
  // --json prints the created ruleset, which carries its phase.
  const json printed = json::parse(r.out);
  EXPECT_EQ(printed["phase"], "http_request_firewall_custom");

  // The listing is expected to contain N/A, since the only rule was added with an empty
  // description.
  r = run({"firewall", "rules", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("N/A"));
  EXPECT_THAT(r.out, HasSubstr("(ip.src eq 203.0.113.9)"));
}

TEST_F(FirewallTest, BadInputFailsBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"firewall", "add-rule", "example.com", "--expression", "true", "--action", "Nuke"},
       "✖ Validation Error: Invalid WAF action \"Nuke\". Supported actions: block, challenge, js_challenge, "
       "managed_challenge, log, skip"},
      {{"firewall", "block", "example.com", "203.0.113.0/24"},
       "✖ Validation Error: Invalid IP address format: \"203.0.113.0/24\""},
      {{"firewall", "allow", "example.com", "300.1.1.1"}, "✖ Validation Error: Invalid IP address format: \"300.1.1.1\""},
      {{"firewall", "challenge", "example.com", "not-an-ip"},
       "✖ Validation Error: Invalid IP address format: \"not-an-ip\""},
  };
  for (const auto& c : cases) {
    // Cleared per case so an earlier case's requests can't mask a request made by this one.
    sandbox().clearJournal();
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_TRUE(sandbox().journal().empty()) << c.message;
  }
}

// An absent ruleset is not an error. --json still prints the plain info line, not JSON, and
// ratelimit queries its own phase entry point exactly once.
TEST_F(FirewallTest, ListsWithoutARulesetPrintTheirOwnEmptyLine) {
  auto r = run({"firewall", "rules", "example.com", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ℹ No WAF custom rules found for example.com.\n");
  r = run({"firewall", "ratelimit", "example.com"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ℹ No rate limit rules found for example.com.\n");
  EXPECT_EQ(sandbox().requests("GET", kRateEntry).size(), 1u);
}

// In --json output each rule carries the id of the ruleset it came from.
TEST_F(FirewallTest, RulesJsonCarriesTheRulesetIdAndOtherErrorsStillFail) {
  seedCustomRuleset();
  auto r = run({"firewall", "rules", "example.com", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)[0]["ruleset_id"], kRulesetId);

  // A 403 on the entry-point GET must surface as a failure with exit 1, unlike the absent ruleset,
  // which lists as empty.
  sandbox().addFault({"GET", kCustomEntry, 1, 403});
  r = run({"firewall", "rules", "example.com"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to fetch WAF rules for example.com."));
}

// Answering "n" cancels with exit 0 and no DELETE. Without --ruleset-id, one GET of the entry
// point supplies the ruleset id. With --ruleset-id given, that GET is skipped.
TEST_F(FirewallTest, DeleteRuleLooksUpTheRulesetOnlyWhenNotGiven) {
  seedCustomRuleset();
  const std::string rulePath = "/zones/" + kZone + "/rulesets/" + kRulesetId + "/rules/" + kRuleId;
  auto r = run({"firewall", "delete-rule", "example.com", kRuleId}, "n\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("ℹ Delete operation cancelled."));
  EXPECT_TRUE(sandbox().requests("DELETE", rulePath).empty());

  r = run({"firewall", "delete-rule", "example.com", kRuleId, "--confirm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("✔ WAF rule " + kRuleId + " deleted successfully."));
  EXPECT_EQ(sandbox().requests("GET", kCustomEntry).size(), 1u);
  EXPECT_EQ(sandbox().requests("DELETE", rulePath).size(), 1u);
  EXPECT_TRUE(sandbox().state()["rulesets"][kZone][0]["rules"].empty());

  // Reseeded because the previous delete emptied the rules. The journal is cleared so the GET
  // count below starts at zero.
  seedCustomRuleset();
  sandbox().clearJournal();
  r = run({"firewall", "delete-rule", "example.com", kRuleId, "--ruleset-id", kRulesetId, "--confirm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(sandbox().requests("GET", kCustomEntry).empty());
  EXPECT_EQ(sandbox().requests("DELETE", rulePath).size(), 1u);
}

// Command maps to mode (allow becomes whitelist), and each command sends its own default notes. An
// address containing ':' uses target ip6. Success lines go to stderr and the Rule ID line to
// stdout.
TEST_F(FirewallTest, AccessRuleCommandsSendModeAndTargetByAddressFamily) {
  struct Case {
    std::string command, ip, mode, target, notes, line;
  };
  const Case cases[] = {
      {"block", "203.0.113.7", "block", "ip", "Blocked via CLI", "✔ IP 203.0.113.7 blocked successfully on example.com."},
      {"allow", "198.51.100.4", "whitelist", "ip", "Allowed via CLI",
       "✔ IP 198.51.100.4 whitelisted successfully on example.com."},
      {"challenge", "192.0.2.1", "challenge", "ip", "Challenged via CLI",
       "✔ Challenge rule created for IP 192.0.2.1 on example.com."},
      // The API's target for one IPv6 address is ip6; ip would be refused.
      {"block", "2001:db8::1", "block", "ip6", "Blocked via CLI", "✔ IP 2001:db8::1 blocked successfully on example.com."},
  };
  for (const auto& c : cases) {
    auto r = run({"firewall", c.command, "example.com", c.ip});
    ASSERT_EQ(r.exitCode, 0) << c.ip << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.line));
    // body() returns the latest POST, i.e. the one made by this case's run.
    const json sent = body("POST", kAccessRules);
    EXPECT_EQ(sent, (json{{"mode", c.mode}, {"configuration", {{"target", c.target}, {"value", c.ip}}}, {"notes", c.notes}}));
    EXPECT_THAT(r.out, HasSubstr("ℹ Rule ID: "));
  }
  // An explicit --notes replaces the command's default, and --json prints the created rule.
  auto r = run({"firewall", "block", "example.com", "203.0.113.8", "--notes", "scraper", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["notes"], "scraper");
}

// 31 rules are seeded, and the test expects the listing to take at least two GETs, so every page
// is fetched and rows from the end of the set still appear.
TEST_F(FirewallTest, AccessRulesListsEveryPage) {
  json rules = json::array();
  for (int i = 1; i <= 30; ++i)
    rules.push_back({{"mode", "block"}, {"configuration", {{"target", "ip"}, {"value", "192.0.2." + std::to_string(i)}}}});
  // This rule has no configuration target and no id. The CSV row below expects ip in the Target
  // column.
  rules.push_back({{"mode", "challenge"}, {"configuration", {{"value", "AS64500"}}}});
  sandbox().seed({{"access_rules", {{"example.com", rules}}}});
  auto r = run({"firewall", "access-rules", "example.com", "--format", "csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GE(sandbox().requests("GET", kAccessRules).size(), 2u);
  EXPECT_THAT(r.out, HasSubstr("ID,Target,Value,Mode,Notes\n"));
  EXPECT_THAT(r.out, HasSubstr(",ip,192.0.2.30,block,"));
  EXPECT_THAT(r.out, HasSubstr(",ip,AS64500,challenge,"));  // target missing: shown as ip
}

// Any answer other than a confirmation ("no" here) leaves the rule in place. --confirm deletes it,
// leaving the zone's access rules empty.
TEST_F(FirewallTest, UnblockAsksAndDeletesTheAccessRule) {
  sandbox().seed({{"access_rules",
                   {{"example.com", json::array({{{"id", kRuleId},
                                                  {"mode", "block"},
                                                  {"configuration", {{"target", "ip"}, {"value", "192.0.2.5"}}}}})}}}});
  auto r = run({"firewall", "unblock", "example.com", kRuleId}, "no\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("Are you sure you want to delete access rule " + kRuleId + "?"));
  EXPECT_TRUE(sandbox().requests("DELETE", kAccessRules + "/" + kRuleId).empty());

  r = run({"firewall", "unblock", "example.com", kRuleId, "--confirm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("✔ Access rule " + kRuleId + " deleted successfully."));
  EXPECT_TRUE(sandbox().state()["access_rules"][kZone].empty());
}

}  // namespace
}  // namespace orvane::test
