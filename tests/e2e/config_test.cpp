/*
 * End-to-end tests for `config set`, `config show` and `config reset`, each run in a throwaway
 * home. They check the JSON written to the config file and its permissions, the prompts asked when
 * credentials are missing or invalid, and that secrets never reach any output. ConfigTest blanks
 * CLOUDFLARE_API_TOKEN before each test. saved() and configExists() read the file at configPath()
 * back, and expectPrivateFile checks that the file is 0600 and its folder 0700.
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

int modeOf(const std::string& path) {
  struct stat st {};
  // Keeps only the permission bits, so a regular file written 0600 gives 0600 (decimal 384). A
  // missing path gives -1, which fails the comparison instead of crashing.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class ConfigTest : public OrvaneTest {
 protected:
  void SetUp() override {
    OrvaneTest::SetUp();
    // These commands read the environment too; start from none.
    env()["CLOUDFLARE_API_TOKEN"] = "";
  }
  // Throws if the file is missing or not JSON, so it is only called after a command that should
  // have saved.
  json saved() { return json::parse(readFile(configPath())); }
  bool configExists() const { return std::filesystem::exists(configPath()); }
  void expectPrivateFile() {
    EXPECT_EQ(modeOf(configPath()), 0600);
    EXPECT_EQ(modeOf(home() + "/.orvane"), 0700);
  }
};

// The token is trimmed ("  tok-123  " to "tok-123"). apiKey and email stay in the file but become
// null, accountId is kept, and the folder made 0755 beforehand must end up 0700.
TEST_F(ConfigTest, PositionalTokenIsSavedWithoutAskingAndClearsAKey) {
  std::filesystem::create_directories(home() + "/.orvane");
  ::chmod((home() + "/.orvane").c_str(), 0755);
  writeFile(configPath(), R"({"apiKey":"old-key","email":"me@example.com","accountId":"acc1"})");
  auto r = run({"config", "set", "  tok-123  "});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✔ Cloudflare API token saved successfully.\n");
  EXPECT_EQ(saved(), json::parse(R"({"apiKey":null,"email":null,"accountId":"acc1","token":"tok-123"})"));
  expectPrivateFile();
}

TEST_F(ConfigTest, TokenOptionCountsBeforeOrAfterTheCommand) {
  const std::vector<std::vector<std::string>> lines = {
      {"config", "set", "--token", "tok-a"},
      {"--token", "tok-a", "config", "set"},
      {"config", "set-token", "--token", "tok-a"},
      {"config", "set-token", "tok-a"},
  };
  // The file is removed each round, so every form has to save the token on its own, and none of
  // them may fall back to the interactive question.
  for (const auto& args : lines) {
    std::filesystem::remove(configPath());
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << args[0] << args[1] << r.err;
    EXPECT_EQ(saved()["token"], "tok-a") << ::testing::PrintToString(args);
    EXPECT_THAT(r.out, Not(HasSubstr("How would you like")));
  }
}

// E-mail and account id are trimmed, the token is written as null, and the empty journal shows
// that saving makes no API request.
TEST_F(ConfigTest, KeyAndEmailWithAccountAndDomain) {
  auto r = run({"config", "set", "--key", "k-1", "--email", " me@example.com ", "--account-id", " acc9 ", "--domain",
                "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "✔ Cloudflare Global API Key saved successfully for me@example.com.\n"
            "ℹ Cloudflare Account ID set to acc9\n"
            "ℹ Default domain set to example.com\n");
  EXPECT_EQ(saved(), json::parse(R"({"apiKey":"k-1","email":"me@example.com","token":null,
                                     "accountId":"acc9","defaultDomain":"example.com"})"));
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(ConfigTest, AccountIdAloneIsStoredWhenCredentialsExist) {
  // With a token already saved, a run with only --account-id and --domain keeps that token and
  // reports "saved:" lines rather than the "set to" lines seen when credentials are set in the
  // same run.
  ASSERT_EQ(run({"config", "set", "tok-1"}).exitCode, 0);
  auto r = run({"config", "set", "--account-id", "acc-7", "--domain", "example.org"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✔ Cloudflare Account ID saved: acc-7\n✔ Default domain saved: example.org\n");
  EXPECT_EQ(saved(), json::parse(R"({"token":"tok-1","apiKey":null,"email":null,
                                     "accountId":"acc-7","defaultDomain":"example.org"})"));
}

TEST_F(ConfigTest, AccountIdWithoutCredentialsAsksForThemFirst) {
  // "2" picks the API token choice, and the piped token must be saved without being echoed.
  auto r = run({"config", "set", "--account-id", "acc-7"}, "2\npiped-token\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("? How would you like to authenticate with Cloudflare?"));
  EXPECT_THAT(r.out, HasSubstr("✔ Cloudflare API token saved successfully.\nℹ Cloudflare Account ID set to acc-7\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("piped-token")));
  EXPECT_EQ(saved()["token"], "piped-token");
  EXPECT_EQ(saved()["accountId"], "acc-7");
}

TEST_F(ConfigTest, PipedKeyAnswersAreCheckedAndReplaceGivenKey) {
  // Enter takes the first choice (key); a bad e-mail and a blank key are asked again.
  auto r = run({"config", "set", "--key", "flag-key"}, "\nnot-an-email\n  me@example.com \n   \n  real-key \n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("⚡ Global API Key (Fastest — 0 dropdowns, copy 1 key from dashboard)"));
  EXPECT_THAT(r.out, HasSubstr("🔑 API Token (Scoped — custom token with specific permissions)"));
  EXPECT_THAT(r.out, HasSubstr(">> Valid email is required."));
  EXPECT_THAT(r.out, HasSubstr(">> API key cannot be empty."));
  EXPECT_THAT(r.out, HasSubstr("? Enter your Global API Key (from Dashboard > API Tokens > Global API Key):"));
  EXPECT_THAT(r.out, HasSubstr("✔ Cloudflare Global API Key saved successfully for me@example.com."));
  EXPECT_THAT(r.out, Not(HasSubstr("real-key")));
  EXPECT_EQ(saved(), json::parse(R"({"apiKey":"real-key","email":"me@example.com","token":null})"));
  expectPrivateFile();
}

// In each case stdin runs out after any refusal, so the prompt ends with exit 1 and no file may be
// left behind. An e-mail alone does not save anything, and with empty input there is no refusal
// text to check.
TEST_F(ConfigTest, RefusedInputThatEndsWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string stdinData, refusal;
  };
  const std::vector<Case> cases = {
      {{"config", "set"}, "2\n   \n", ">> API token cannot be empty."},
      {{"config", "set"}, "1\nnobody\n", ">> Valid email is required."},
      {{"config", "set"}, "1\na@b.c\n\n", ">> API key cannot be empty."},
      {{"config", "set", "--email", "a@b.c"}, "", ""},
  };
  for (const auto& c : cases) {
    auto r = run(c.args, c.stdinData);
    EXPECT_EQ(r.exitCode, 1) << c.stdinData;
    if (!c.refusal.empty()) EXPECT_THAT(r.out, HasSubstr(c.refusal));
    EXPECT_THAT(r.err, HasSubstr("✖ Error: User force closed the prompt"));
    // Nothing is ever written, so no cleanup is needed between cases.
    EXPECT_FALSE(configExists()) << c.stdinData;
  }
}

// A whitespace-only positional token and an empty --token are both a validation error, with no
// prompt and no file.
TEST_F(ConfigTest, BlankTokenIsRefusedNotSaved) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"config", "set", "  "}, {"config", "set", "--token", ""}}) {
    auto r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: API token cannot be empty."));
    EXPECT_FALSE(configExists());
  }
}

TEST_F(ConfigTest, PromptsOnATerminalMaskTheToken) {
  auto s = pty({"config", "set"}, {{"CLOUDFLARE_API_TOKEN", ""}});
  ASSERT_TRUE(s->waitFor("How would you like to authenticate with Cloudflare?"));
  s->send("\x1b[B");  // down to the token choice
  s->send("\r");
  ASSERT_TRUE(s->waitFor("Enter your Cloudflare API token:"));
  s->send("\r");  // empty first: refused in place
  ASSERT_TRUE(s->waitFor("API token cannot be empty."));
  s->send("tty-secret-99");
  // One asterisk per typed character: "tty-secret-99" is 13 characters, so 13 asterisks.
  ASSERT_TRUE(s->waitFor("*************"));
  s->send("\r");
  ASSERT_EQ(s->wait(), 0) << s->plainOutput();
  EXPECT_THAT(s->plainOutput(), HasSubstr("Cloudflare API token saved successfully."));
  EXPECT_THAT(s->plainOutput(), Not(HasSubstr("tty-secret-99")));
  EXPECT_EQ(saved()["token"], "tty-secret-99");
  expectPrivateFile();
}

// Long values show their first and last four characters ("envtokenvalue-123456" becomes
// "envt...3456"), while the 11-character "short-token" is fully replaced by eight asterisks. In
// the first case the file's token wins over the environment one, and the source line says so.
TEST_F(ConfigTest, ShowMasksByLengthAndNamesTheSource) {
  struct Case {
    std::string file;
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  const std::string token40 = "abcd0123456789012345678901234567890fwxyz";
  const std::vector<Case> cases = {
      {R"({"token":")" + token40 + R"("})", {{"CLOUDFLARE_API_TOKEN", "env-token-0000000000"}},
       {"│ Auth Type │ API Token", "│ API Token │ abcd...wxyz", "Config file (~/.orvane/config.json)"}},
      {R"({"token":"short-token"})", {}, {"│ API Token │ ********"}},
      {"", {{"CLOUDFLARE_API_TOKEN", "envtokenvalue-123456"}, {"CLOUDFLARE_ACCOUNT_ID", "acc-env"}},
       {"envt...3456", "│ Account ID │ acc-env", "Environment (CLOUDFLARE_API_TOKEN)"}},
      {R"({"apiKey":"key-0000000000000000-end1","email":"me@example.com","defaultDomain":"example.com"})", {},
       {"│ Auth Type      │ Global API Key", "│ Account Email  │ me@example.com", "key-...end1",
        "│ Default Domain │ example.com", "Config file (~/.orvane/config.json - Global API Key)"}},
      {"", {{"CLOUDFLARE_API_KEY", "envkey-0000000000-zz"}, {"CLOUDFLARE_EMAIL", "env@example.com"}},
       {"Global API Key", "env@example.com", "envk...0-zz", "Environment (CLOUDFLARE_API_KEY)"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(configPath());
    // An empty file string means no config file at all, so only the environment supplies
    // credentials.
    if (!c.file.empty()) writeFile(configPath(), c.file);
    RunOptions o;
    o.args = {"config", "show"};
    o.env = c.env;
    auto r = run(o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& e : c.expected) EXPECT_THAT(r.out, HasSubstr(e)) << c.file;
    // token40 is in the file only in the first case, but must never appear in full.
    EXPECT_THAT(r.out, Not(HasSubstr(token40)));
  }
}

// The active profile "work" replaces the top-level token and account id (acc2), while apiKey comes
// from the top level. Each profile is masked on its own, and the 8-character "shortsec" becomes
// eight asterisks. Every secret is checked on both stdout and stderr.
TEST_F(ConfigTest, ShowJsonNeverPrintsASecret) {
  const std::vector<std::string> secrets = {"top-token-aaaaaaaaaaaaaaaa", "top-key-bbbbbbbbbbbbbbbbbb",
                                            "work-token-ccccccccccccccc", "home-key-dddddddddddddddddd",
                                            "shortsec", "env-token-eeeeeeeeeeeeeeeee", "env-key-ffffffffffffff"};
  writeFile(configPath(), R"({"token":"top-token-aaaaaaaaaaaaaaaa","apiKey":"top-key-bbbbbbbbbbbbbbbbbb",
    "email":"me@example.com","accountId":"acc1","currentProfile":"work",
    "profiles":{"work":{"token":"work-token-ccccccccccccccc","accountId":"acc2"},
                "home":{"apiKey":"home-key-dddddddddddddddddd","email":"home@example.com"},
                "tiny":{"token":"shortsec"}}})");
  RunOptions o;
  o.args = {"config", "show", "--json"};
  o.env = {{"CLOUDFLARE_API_TOKEN", "env-token-eeeeeeeeeeeeeeeee"}, {"CLOUDFLARE_API_KEY", "env-key-ffffffffffffff"}};
  auto r = run(o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const auto& s : secrets) {
    EXPECT_THAT(r.out, Not(HasSubstr(s)));
    EXPECT_THAT(r.err, Not(HasSubstr(s)));
  }
  const json shown = json::parse(r.out);
  EXPECT_EQ(shown["token"], "work...cccc");  // the active profile's token
  EXPECT_EQ(shown["apiKey"], "top-...bbbb");
  EXPECT_EQ(shown["email"], "me@example.com");
  EXPECT_EQ(shown["accountId"], "acc2");
  EXPECT_EQ(shown["source"], "Config file (~/.orvane/config.json)");
  EXPECT_EQ(shown["profiles"]["work"], json::parse(R"({"token":"work...cccc","accountId":"acc2"})"));
  EXPECT_EQ(shown["profiles"]["home"], json::parse(R"({"apiKey":"home...dddd","email":"home@example.com"})"));
  EXPECT_EQ(shown["profiles"]["tiny"]["token"], "********");
}

// With every credential null, JSON shows "(not set)" and "(none)" and omits the null apiKey and
// email. The table form prints nothing on stdout and only a warning on stderr, yet still exits 0.
TEST_F(ConfigTest, ShowJsonWithoutAnyCredentials) {
  writeFile(configPath(), R"({"token":null,"apiKey":null,"email":null,"defaultDomain":"example.com"})");
  auto r = run({"config", "show", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out),
            json::parse(R"J({"token":"(not set)","defaultDomain":"example.com","source":"(none)"})J"));

  auto table = run({"config", "show"});
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_EQ(table.out, "");
  EXPECT_THAT(table.err, HasSubstr("⚠ No API credentials configured. Set one using \"orvane config set\"."));
}

TEST_F(ConfigTest, CorruptFileIsAConfigurationError) {
  writeFile(configPath(), "{not json");
  auto r = run({"config", "show"});
  EXPECT_EQ(r.exitCode, 1);
  // The message carries the full path from configPath().
  EXPECT_THAT(r.err, HasSubstr("✖ Configuration Error: Failed to parse configuration file at " + configPath()));
}

// Answering "n" cancels with exit 0 and keeps the file. --confirm skips the question and removes
// the file but leaves the ~/.orvane folder in place.
TEST_F(ConfigTest, ResetAsksAndConfirmSkipsTheQuestion) {
  writeFile(configPath(), R"({"token":"t","profiles":{"a":{"token":"x"}}})");
  auto declined = run({"config", "reset"}, "n\n");
  EXPECT_EQ(declined.exitCode, 0);
  EXPECT_THAT(declined.out, HasSubstr("? Are you sure you want to reset your configuration? (y/N)"));
  EXPECT_THAT(declined.out, HasSubstr("ℹ Reset operation cancelled."));
  EXPECT_TRUE(configExists());

  auto confirmed = run({"config", "reset", "--confirm"});
  EXPECT_EQ(confirmed.exitCode, 0);
  EXPECT_EQ(confirmed.out, "✔ Configuration has been reset successfully.\n");
  EXPECT_FALSE(configExists());
  EXPECT_TRUE(std::filesystem::is_directory(home() + "/.orvane"));
}

}  // namespace
}  // namespace orvane::test
