// block ip/country/list and the top-level unblock.
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using json = sandbox::json;
using ::testing::Not;

// Access rule requests are looked up by this path below the API root; a DELETE appends the rule
// id.
const std::string kZone = sandbox::kExampleComZoneId;
const std::string kAccessRules = "/zones/" + kZone + "/firewall/access_rules/rules";
// Ids of the seeded ip and country rules, in lower-case hex.
const std::string kIpRule = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const std::string kCountryRule = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

class BlockTest : public OrvaneTest {
 protected:
  void SetUp() override {
    OrvaneTest::SetUp();
    // Pins the time zone for every run, so the Created column shows the seeded 22:15 UTC times as
    // 3/5/2024.
    env()["TZ"] = "UTC";
  }
  // Three rules for example.com: a challenged range with no notes, the blocked ip with notes, and
  // a blocked country with empty notes and no creation time.
  void seedRules() {
    sandbox().seed({{"access_rules",
                     {{"example.com",
                       json::array({{{"id", "ffffffffffffffffffffffffffffff01"},
                                     {"mode", "challenge"},
                                     {"configuration", {{"target", "ip_range"}, {"value", "198.51.100.0/24"}}},
                                     {"created_on", "2024-03-05T22:15:00Z"}},
                                    {{"id", kIpRule},
                                     {"mode", "block"},
                                     {"notes", "scraper"},
                                     {"configuration", {{"target", "ip"}, {"value", "203.0.113.7"}}},
                                     {"created_on", "2024-03-05T22:15:00Z"}},
                                    {{"id", kCountryRule},
                                     {"mode", "block"},
                                     {"notes", ""},
                                     {"configuration", {{"target", "country"}, {"value", "CN"}}}}})}}}});
  }
  json lastPost() {
    auto r = sandbox().requests("POST", kAccessRules);
    // A test that sent no POST gets a null json, which fails any comparison with an expected body.
    return r.empty() ? json() : json::parse(r.back().body);
  }
  // Counts DELETE requests for one rule id.
  size_t deletes(const std::string& id) { return sandbox().requests("DELETE", kAccessRules + "/" + id).size(); }
};

TEST_F(BlockTest, BlockIpSendsTheTargetForTheKindOfAddress) {
  struct Case {
    std::vector<std::string> extra;
    std::string ip, target, mode;
  };
  // The target follows the address: IPv4 gives ip, IPv6 gives ip6, and a CIDR of either kind gives
  // ip_range. A mode given in any case is sent lower-cased.
  const Case cases[] = {
      {{}, "203.0.113.7", "ip", "block"},
      {{}, "2001:db8::1", "ip6", "block"},
      {{"-m", "CHALLENGE"}, "198.51.100.0/24", "ip_range", "challenge"},
      {{"--mode", "managed_challenge"}, "2001:db8:abcd::/48", "ip_range", "managed_challenge"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"block", "ip", "example.com", c.ip};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << c.ip << r.err;
    // Without -n, the notes default to the CLI's own text.
    EXPECT_EQ(lastPost(), (json{{"mode", c.mode},
                                {"configuration", {{"target", c.target}, {"value", c.ip}}},
                                {"notes", "Blocked via orvane CLI"}}));
    std::string mode = c.mode;
    // The success line shows the mode upper-cased.
    for (auto& ch : mode) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_THAT(r.err, HasSubstr("✔ Successfully applied " + mode + " to " + c.ip + " on example.com."));
    EXPECT_THAT(r.out, HasSubstr("ℹ To unblock: orvane unblock example.com " + c.ip + "\n"));
  }
}

TEST_F(BlockTest, BlockCountryUpperCasesAndTrimsTheCode) {
  // Country codes are trimmed and upper-cased before sending.
  for (const std::string code : {"cn", " ru "}) {
    auto r = run({"block", "country", "example.com", code, "-n", "geo"});
    ASSERT_EQ(r.exitCode, 0) << code << r.err;
    const std::string upper = code == "cn" ? "CN" : "RU";
    EXPECT_EQ(lastPost(), (json{{"mode", "block"}, {"configuration", {{"target", "country"}, {"value", upper}}}, {"notes", "geo"}}));
    EXPECT_THAT(r.err, HasSubstr("✔ Successfully applied BLOCK to country " + upper + " on example.com."));
    // Country blocks print no unblock hint.
    EXPECT_THAT(r.out, Not(HasSubstr("To unblock")));
  }
}

TEST_F(BlockTest, BadInputIsRefusedBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case must fail with exit 1 before any request. The mode " Block" is lower-cased but not
  // trimmed, an octet of 256 is refused, codes must have two letters, and "deny" is not a known
  // mode.
  const Case cases[] = {
      {{"block", "ip", "example.com", "203.0.113.7", "-m", " Block"},
       "✖ Validation Error: Invalid mode \" block\". Supported: block, challenge, js_challenge, managed_challenge, "
       "whitelist"},
      {{"block", "ip", "example.com", "203.0.113.256"}, "✖ Validation Error: Invalid IP address format: \"203.0.113.256\""},
      {{"block", "country", "example.com", "usa"},
       "✖ Validation Error: Invalid country code \"usa\". Must be a 2-letter ISO code (e.g. CN, RU)."},
      {{"block", "country", "example.com", "us", "--mode", "deny"},
       "✖ Validation Error: Invalid mode \"deny\". Supported: block, challenge, js_challenge, managed_challenge, "
       "whitelist"},
  };
  for (const auto& c : cases) {
    // The journal is cleared per case, so an empty journal proves this run sent nothing.
    sandbox().clearJournal();
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_TRUE(sandbox().journal().empty()) << c.message;
  }
}

TEST_F(BlockTest, AMalformedRangeIsLeftToTheApi) {
  // A /33 prefix passes local checks as a range, so it is POSTed and only the API's refusal fails
  // the command.
  auto r = run({"block", "ip", "example.com", "203.0.113.0/33"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(lastPost()["configuration"]["target"], "ip_range");
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to block 203.0.113.0/33 on example.com."));
}

TEST_F(BlockTest, ListShowsRulesWithFallbacks) {
  // Before seeding, an empty list prints only the info line, even with --json.
  auto r = run({"block", "list", "example.com", "--json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "ℹ No active block or access rules found for example.com.\n");

  seedRules();
  r = run({"block", "list", "example.com", "--format", "csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Rule ID,Target,Value / IP / Country,Mode,Notes,Created\n"));
  EXPECT_THAT(r.out, HasSubstr(kIpRule + ",ip,203.0.113.7,block,scraper,3/5/2024"));
  // A rule without notes shows "-" in the Notes column.
  EXPECT_THAT(r.out, HasSubstr(",ip_range,198.51.100.0/24,challenge,-,3/5/2024"));
}

TEST_F(BlockTest, UnblockFindsTheRuleByValueOrCountryInAnyCase) {
  struct Case {
    std::string target, id, label;
  };
  const Case cases[] = {
      {"203.0.113.7", kIpRule, "ip: 203.0.113.7"},
      {"cn", kCountryRule, "country: CN"},
  };
  for (const auto& c : cases) {
    // Reseeded each time, since a successful unblock deletes a rule from the sandbox state.
    seedRules();
    sandbox().clearJournal();
    // The piped "y" answers the confirmation, and "cn" matches the CN rule regardless of case.
    auto r = run({"unblock", "example.com", c.target}, "y\n");
    ASSERT_EQ(r.exitCode, 0) << c.target << r.err;
    EXPECT_THAT(r.out, HasSubstr("Remove firewall rule for " + c.label + " (Rule ID: " + c.id + ")?"));
    EXPECT_THAT(r.err, HasSubstr("✔ Successfully unblocked " + c.label + " on example.com."));
    EXPECT_EQ(deletes(c.id), 1u);
    // Two of the three seeded rules remain.
    EXPECT_EQ(sandbox().state()["access_rules"][kZone].size(), 2u);
  }
}

TEST_F(BlockTest, UnblockByRuleIdDeletesWithoutListing) {
  seedRules();
  const std::string upper = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
  // Either letter case reads as a rule id.
  auto r = run({"unblock", "example.com", upper, "--confirm"});
  // An id-shaped target is deleted directly: no GET lists the rules, and the DELETE path keeps the
  // case as typed.
  EXPECT_TRUE(sandbox().requests("GET", kAccessRules).empty());
  EXPECT_EQ(deletes(upper), 1u);

  // --confirm skips the question, and the success line names the rule id instead of a label.
  r = run({"unblock", "example.com", kIpRule, "--confirm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(sandbox().requests("GET", kAccessRules).empty());
  EXPECT_EQ(deletes(kIpRule), 1u);
  EXPECT_THAT(r.err, HasSubstr("✔ Successfully unblocked " + kIpRule + " on example.com."));
}

TEST_F(BlockTest, UnblockWithoutAMatchIsNoError) {
  seedRules();
  // A target with no matching rule is reported on stderr, yet the command exits 0, prints a hint
  // on stdout and sends no DELETE.
  auto r = run({"unblock", "example.com", "192.0.2.99"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr("✖ No active access rule found matching \"192.0.2.99\" on example.com."));
  EXPECT_THAT(r.out, HasSubstr("ℹ Run \"orvane block list example.com\" to view all active rule IDs."));
  EXPECT_TRUE(sandbox().requests("DELETE", kAccessRules + "/" + kIpRule).empty());
  EXPECT_EQ(sandbox().state()["access_rules"][kZone].size(), 3u);
}

TEST_F(BlockTest, UnblockDeclinedKeepsTheRule) {
  seedRules();
  // Answering n leaves every rule in place and prints the cancel line.
  auto r = run({"unblock", "example.com", "203.0.113.7"}, "n\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("ℹ Unblock operation cancelled."));
  EXPECT_EQ(deletes(kIpRule), 0u);
}

TEST_F(BlockTest, EnterAtTheUnblockQuestionRemovesTheRule) {
  seedRules();
  // Runs under a pseudo-terminal so the raw-mode confirm is used; its hint shows yes as the
  // default.
  auto session = pty({"unblock", "example.com", "203.0.113.7"});
  ASSERT_TRUE(session->waitFor("(Rule ID: " + kIpRule + ")? (Y/n)")) << session->plainOutput();
  // A bare Enter takes that default and removes the rule.
  session->send("\r");
  EXPECT_EQ(session->wait(), 0) << session->plainOutput();
  EXPECT_THAT(session->plainOutput(), HasSubstr("Successfully unblocked ip: 203.0.113.7 on example.com."));
  EXPECT_EQ(deletes(kIpRule), 1u);
}

}  // namespace
}  // namespace orvane::test
