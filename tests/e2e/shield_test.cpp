// shield status/on/off/level over the zone's security_level setting.
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using json = sandbox::json;
using ::testing::Not;

// The journal path of example.com's security_level setting, without the API prefix, as requests()
// matches it.
const std::string kSetting = std::string("/zones/") + sandbox::kExampleComZoneId + "/settings/security_level";

class ShieldTest : public OrvaneTest {
 protected:
  void SetUp() override {
    OrvaneTest::SetUp();
    // Pinned to UTC, so the Last Modified column prints the seeded timestamp without a shift.
    env()["TZ"] = "UTC";
  }
  // Seeds example.com's security_level by zone name with a fixed modified_on; each call overrides
  // the level left by the one before.
  void seedLevel(const std::string& level) {
    sandbox().seed({{"zone_settings",
                     {{"example.com", json::array({{{"id", "security_level"},
                                                    {"value", level},
                                                    {"modified_on", "2024-02-29T18:05:09.5Z"}}})}}}});
  }
  // The value sent by each PATCH to the setting, in order.
  std::vector<std::string> patched() {
    std::vector<std::string> values;
    for (const auto& e : sandbox().requests("PATCH", kSetting)) values.push_back(json::parse(e.body)["value"]);
    return values;
  }
};

TEST_F(ShieldTest, StatusTellsUnderAttackFromNormal) {
  struct Case {
    std::string level, banner, mode;
  };
  // Each case sets the level, then checks the whole CSV report: under_attack adds a warning banner
  // and reports the mode ON, and medium prints a plain banner and OFF.
  const Case cases[] = {
      {"under_attack", "🚨 [UNDER ATTACK MODE IS ACTIVE]\nAll visitors are subject to a Cloudflare JavaScript challenge "
                       "before reaching your site.\n",
       "ON (Active Challenge)"},
      {"medium", "✔ Shield Active — Security Level: MEDIUM\n", "OFF"},
  };
  for (const auto& c : cases) {
    seedLevel(c.level);
    auto r = run({"shield", "status", "example.com", "--format", "csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ℹ Shield Status for example.com:\n" + c.banner +
                         "Property,Value\nDomain,example.com\nSecurity Level," + c.level + "\nUnder Attack Mode," +
                         c.mode + "\nLast Modified,\"2/29/2024, 6:05:09 PM\"\n");
  }
  // --json prints the setting object; the last case left medium.
  auto r = run({"shield", "status", "example.com", "--json"});
  EXPECT_EQ(json::parse(r.out)["value"], "medium");
}

TEST_F(ShieldTest, OnThenOffRoundTrip) {
  auto r = run({"shield", "on", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Success lines go to stderr and the follow-up guidance to stdout.
  EXPECT_THAT(r.err, HasSubstr("✔ Under Attack mode ACTIVATED on example.com!"));
  EXPECT_THAT(r.out, HasSubstr("\n🚨 All visitors will now receive an interactive JS challenge to mitigate attacks.\n"
                               "ℹ To turn off when safe: orvane shield off example.com\n"));
  r = run({"shield", "status", "example.com"});
  EXPECT_THAT(r.out, HasSubstr("ON (Active Challenge)"));

  r = run({"shield", "off", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("✔ Under Attack mode deactivated on example.com."));
  EXPECT_THAT(r.out, HasSubstr("✔ Security level set back to medium."));
  // --level is trimmed and lower-cased before it is sent, giving high; off without it sends
  // medium.
  r = run({"shield", "off", "example.com", "--level", " HIGH "});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(patched(), (std::vector<std::string>{"under_attack", "medium", "high"}));
}

// The zone is looked up before --level is validated: the GET /zones happens but no PATCH does, and
// the command's failure line is printed along with the error.
TEST_F(ShieldTest, OffChecksTheLevelAfterTheZoneLookup) {
  auto r = run({"shield", "off", "example.com", "--level", "extreme"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to disable Under Attack mode on example.com."));
  EXPECT_THAT(r.err, HasSubstr("✖ Error: Invalid security level \"extreme\". Allowed: off, essentially_off, low, "
                               "medium, high, under_attack"));
  EXPECT_FALSE(sandbox().requests("GET", "/zones").empty());
  EXPECT_TRUE(patched().empty());
}

// level lower-cases but does not trim, so a trailing space fails validation, and it fails before
// any request is sent.
TEST_F(ShieldTest, LevelLowerCasesButDoesNotTrim) {
  auto r = run({"shield", "level", "example.com", "HIGH"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("✔ Security level for example.com updated to high."));
  EXPECT_EQ(patched(), std::vector<std::string>{"high"});

  sandbox().clearJournal();
  r = run({"shield", "level", "example.com", "high "});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: Invalid level \"high \". Choose from: off, essentially_off, low, "
                               "medium, high, under_attack"));
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(ShieldTest, ApiFailuresEndWithTheFailureLine) {
  // One refused PATCH makes level fail with its own failure line; an unknown zone does the same
  // for status.
  sandbox().addFault({"PATCH", kSetting, 1, 403});
  auto r = run({"shield", "level", "example.com", "low"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to set security level for example.com."));
  r = run({"shield", "status", "nowhere.example"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to fetch shield status for nowhere.example."));
}

}  // namespace
}  // namespace orvane::test
