/*
 * End-to-end tests for the profile commands, each running the orvane binary through the OrvaneTest
 * fixture against the HTTP sandbox and checking stdout, stderr, exit code and the saved config
 * file. ProfileTest registers two extra bearer tokens with the sandbox so the profiles'
 * credentials are accepted, and blanks the token the fixture puts in the environment so the saved
 * config decides which bearer is sent. lastAuthorization reads the sandbox journal after a zones
 * list to learn which credentials the binary actually used, and saved re-reads the config JSON
 * from disk between commands.
 */
#include <sys/stat.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using sandbox::json;

// Returns only the permission bits of path, such as 0600, or -1 when stat fails, so a missing file
// fails the mode checks instead of matching them.
int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class ProfileTest : public OrvaneTest {
 protected:
  // Without these extra tokens the sandbox would refuse work-token and home-token, and the zones
  // list runs in the switch test would fail.
  sandbox::Options sandboxOptions() const override {
    sandbox::Options o;
    o.extraTokens = {"work-token", "home-token"};
    return o;
  }
  void SetUp() override {
    OrvaneTest::SetUp();
    // Clears the sandbox token that the fixture sets in the environment, so requests carry
    // whatever credentials the saved config selects.
    env()["CLOUDFLARE_API_TOKEN"] = "";
  }
  // Reads from disk on each call, so it reflects the file as the latest run left it.
  json saved() { return json::parse(readFile(configPath())); }
  // The config file must be owner read/write only and its directory owner-only; checked after each
  // command that rewrites the file.
  void expectPrivateFile() {
    EXPECT_EQ(modeOf(configPath()), 0600);
    EXPECT_EQ(modeOf(home() + "/.orvane"), 0700);
  }
  // Takes the authorization header from the most recent GET /zones in the journal, or an empty
  // string when no such request was made.
  std::string lastAuthorization() {
    auto gets = sandbox().requests("GET", "/zones");
    return gets.empty() ? std::string() : gets.back().header("authorization");
  }
};

TEST_F(ProfileTest, SwitchingChangesTheCredentialsRequestsCarry) {
  // Top-level credentials are saved first, so the later switch to default can be told apart from
  // the named profiles by its bearer.
  ASSERT_EQ(run({"config", "set", "sandbox-token"}).exitCode, 0);
  ASSERT_EQ(run({"profile", "add", "work", "-t", "work-token"}).exitCode, 0);
  expectPrivateFile();
  // The padded token checks that add trims it: the later switch to home expects exactly Bearer
  // home-token.
  ASSERT_EQ(run({"profile", "add", "home", "--token", " home-token "}).exitCode, 0);

  // The first profile added becomes active, even over top-level credentials.
  ASSERT_EQ(run({"zones", "list"}).exitCode, 0);
  EXPECT_EQ(lastAuthorization(), "Bearer work-token");

  struct Step {
    std::vector<std::string> args;
    std::string bearer;
  };
  // Each step switches, then lists zones and compares the bearer the sandbox saw; both use and
  // switch are exercised, and default maps back to the token from config set.
  for (const Step& step : {Step{{"profile", "use", "home"}, "Bearer home-token"},
                           Step{{"profile", "switch", "default"}, "Bearer sandbox-token"},
                           Step{{"profile", "switch", "work"}, "Bearer work-token"}}) {
    auto r = run(step.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // step.args[2] is the profile name, so the expected message is built from it.
    EXPECT_EQ(r.out, "✔ Switched active profile to " + step.args[2] + ".\n");
    expectPrivateFile();
    auto zones = run({"zones", "list"});
    ASSERT_EQ(zones.exitCode, 0) << zones.err;
    EXPECT_EQ(lastAuthorization(), step.bearer) << step.args[2];
  }
}

TEST_F(ProfileTest, ListShowsEveryProfileWithTheActiveOneMarked) {
  auto empty = run({"profile", "list"});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out,
            "ℹ No profiles configured yet.\nℹ Add one with: orvane profile add <name> --token <token>\n");
  // Before any config exists there is no active profile at all, not even default.
  EXPECT_EQ(run({"profile", "current"}).out, "ℹ Active profile: none\n");

  ASSERT_EQ(run({"config", "set", "--key", "k", "--email", "me@example.com", "--account-id", "acc0"}).exitCode, 0);
  // Top-level credentials alone make default the active profile.
  EXPECT_EQ(run({"profile", "current"}).out, "ℹ Active profile: default\n");
  ASSERT_EQ(run({"profile", "add", "work", "--token", "t", "-a", "acc1"}).exitCode, 0);
  ASSERT_EQ(run({"profile", "add", "ops", "-k", "k2", "-e", "ops@example.com"}).exitCode, 0);
  // Adding work while default exists still makes work active, and adding ops afterwards does not
  // take over: only the first added profile becomes current.
  EXPECT_EQ(run({"profile", "current"}).out, "ℹ Active profile: work\n");

  auto r = run({"profile", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Rows come in insertion order with default first; key plus email reads as Global API Key, and a
  // profile without an account ID shows a dash.
  EXPECT_THAT(r.out, HasSubstr("│ Status   │ Profile Name │ Auth Type      │ Account ID │"));
  EXPECT_THAT(r.out, HasSubstr("│          │ default      │ Global API Key │ acc0       │"));
  EXPECT_THAT(r.out, HasSubstr("│ ● ACTIVE │ work         │ API Token      │ acc1       │"));
  EXPECT_THAT(r.out, HasSubstr("│          │ ops          │ Global API Key │ -          │"));
  EXPECT_THAT(r.out, HasSubstr("└"));
  EXPECT_TRUE(r.out.ends_with("ℹ \nSwitch profile with: orvane profile switch <name>\n")) << r.out;

  // The JSON form carries the same rows and keeps the dash for a missing account ID rather than
  // null.
  auto j = run({"profile", "list", "--json"});
  EXPECT_EQ(json::parse(j.out), json::parse(R"([
    {"name":"default","isCurrent":false,"type":"Global API Key","accountId":"acc0"},
    {"name":"work","isCurrent":true,"type":"API Token","accountId":"acc1"},
    {"name":"ops","isCurrent":false,"type":"Global API Key","accountId":"-"}])"));
}

TEST_F(ProfileTest, AddTrimsValuesAndTakesTheGlobalTokenAsFallback) {
  // The global --token placed before the subcommand fills in for a missing --token, and the padded
  // account ID is saved trimmed.
  auto r = run({"--token", "global-tok", "profile", "add", "ci", "--account-id", " acc5 "});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✔ Profile ci saved successfully.\nℹ To switch to it: orvane profile switch ci\n");
  EXPECT_EQ(saved(), json::parse(R"({"profiles":{"ci":{"token":"global-tok","accountId":"acc5"}},
                                     "currentProfile":"ci"})"));
  // Adding again replaces the profile whole.
  ASSERT_EQ(run({"profile", "add", "ci", "-k", "key", "-e", "ci@example.com"}).exitCode, 0);
  // The replacement holds only the new key and email; the old token and account ID are gone.
  EXPECT_EQ(saved()["profiles"]["ci"], json::parse(R"({"apiKey":"key","email":"ci@example.com"})"));
}

TEST_F(ProfileTest, AddWithoutCredentialsIsRefused) {
  // A key without an email and a whitespace-only token both count as no credentials, the same as
  // giving none.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"profile", "add", "x"}, {"profile", "add", "x", "--key", "k"},
        {"profile", "add", "x", "--token", "   "}}) {
    auto r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: You must provide either --token <token> or both --key <key> "
                                 "and --email <email>."));
    // Refusal happens before anything is written, so the config file is never created.
    EXPECT_FALSE(std::filesystem::exists(configPath()));
  }
}

TEST_F(ProfileTest, SwitchToAnUnknownProfileFails) {
  auto r = run({"profile", "switch", "nope"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Configuration Error: Profile \"nope\" not found. Run \"orvane profile list\" to "
                               "see available profiles."));
  // A failed switch writes nothing either.
  EXPECT_FALSE(std::filesystem::exists(configPath()));
}

TEST_F(ProfileTest, DeleteAsksAndMovesTheActiveProfile) {
  ASSERT_EQ(run({"profile", "add", "a", "-t", "ta"}).exitCode, 0);
  ASSERT_EQ(run({"profile", "add", "b", "-t", "tb"}).exitCode, 0);

  // The second argument is fed to stdin as the answer to the confirmation prompt.
  auto declined = run({"profile", "delete", "a"}, "n\n");
  EXPECT_EQ(declined.exitCode, 0);
  EXPECT_THAT(declined.out, HasSubstr("? Are you sure you want to delete profile a? (y/N)"));
  EXPECT_THAT(declined.out, HasSubstr("ℹ Delete operation cancelled."));
  EXPECT_TRUE(saved()["profiles"].contains("a"));

  auto yes = run({"profile", "delete", "a"}, "y\n");
  ASSERT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_THAT(yes.out, HasSubstr("✔ Profile a deleted."));
  // Deleting the active profile moves current to the remaining one.
  EXPECT_EQ(saved()["currentProfile"], "b");
  expectPrivateFile();

  // --confirm skips the prompt, so the output is only the success line.
  auto last = run({"profile", "delete", "b", "--confirm"});
  ASSERT_EQ(last.exitCode, 0) << last.err;
  EXPECT_EQ(last.out, "✔ Profile b deleted.\n");
  // With no profiles left, current falls back to default and an empty profiles map stays in the
  // file.
  EXPECT_EQ(saved(), json::parse(R"({"profiles":{},"currentProfile":"default"})"));
}

TEST_F(ProfileTest, DeleteRefusesDefaultWithoutAskingAndUnknownNames) {
  ASSERT_EQ(run({"config", "set", "t"}).exitCode, 0);
  const std::string before = readFile(configPath());
  // Even with y on stdin nothing reaches stdout: default is refused before any prompt.
  auto r = run({"profile", "delete", "default"}, "y\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: The default profile cannot be deleted via profile delete. Use "
                               "\"orvane config reset\" instead."));

  auto unknown = run({"profile", "delete", "ghost", "--confirm"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_THAT(unknown.err, HasSubstr("✖ Configuration Error: Profile \"ghost\" not found."));
  // Neither refusal changes a byte of the file.
  EXPECT_EQ(readFile(configPath()), before);
}

}  // namespace
}  // namespace orvane::test
