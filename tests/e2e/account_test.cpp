/*
 * Runs the CLI's account info and account members commands end to end against a sandbox whose
 * seeded data and request journal the tests inspect. Each test seeds or reuses sandbox state and
 * calls run with arguments. It then checks the exit code, the spinner lines on stderr, the table,
 * CSV or JSON on stdout, and which API requests were made.
 */
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using sandbox::json;

// 32-character account ids; kFirst is seeded first, so it is the one info picks by default.
constexpr const char* kFirst = "aaaa0000aaaa0000aaaa0000aaaa0000";
constexpr const char* kSecond = "bbbb1111bbbb1111bbbb1111bbbb1111";

class AccountTest : public OrvaneTest {
 protected:
  // The first account has a creation date and two-factor enforcement but no type; the second has a
  // type and nothing else.
  void seedTwoAccounts() {
    sandbox().seed({{"accounts", json::array({{{"id", kFirst}, {"name", "First Co"}, {"created_on", "2020-01-02T03:04:05.000000Z"},
                                               {"settings", {{"enforce_twofactor", true}}}},
                                              {{"id", kSecond}, {"name", "Second Co"}, {"type", "enterprise"}}})}});
  }
};

TEST_F(AccountTest, InfoShowsTheFirstListedAccountNotTheConfiguredOne) {
  seedTwoAccounts();
  // The configured account id is ignored by info: exactly one GET goes to the first listed
  // account, whose missing type shows as standard.
  env()["CLOUDFLARE_ACCOUNT_ID"] = kSecond;
  auto r = run({"account", "info"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("- Fetching account details..."));
  EXPECT_EQ(sandbox().requests("GET", std::string("/accounts/") + kFirst).size(), 1u);
  for (const char* row : {"│ Account ID   │ aaaa0000aaaa0000aaaa0000aaaa0000 │", "│ Account Name │ First Co",
                          "│ Type         │ standard", "│ Created On   │ 2020-01-02T03:04:05.000000Z",
                          "│ Enforce 2FA  │ Yes"})
    EXPECT_THAT(r.out, HasSubstr(row));

  // An explicit --account-id does select the second account, and --json prints its raw fields.
  auto other = run({"account", "info", "--account-id", kSecond, "--json"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  const json shown = json::parse(other.out);
  EXPECT_EQ(shown["name"], "Second Co");
  EXPECT_EQ(shown["type"], "enterprise");
}

TEST_F(AccountTest, AnOddAccountIdStaysOneSegmentAndFailsTheSpinner) {
  auto r = run({"account", "info", "--account-id", "../zones"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to fetch account details."));
  EXPECT_THAT(r.err, HasSubstr("Cloudflare API Error (404)"));
  ASSERT_EQ(sandbox().journal().size(), 1u);
  // The slash is percent-encoded, so the request stays under /accounts/ and the sandbox answers
  // 404; nothing reaches /zones.
  EXPECT_EQ(sandbox().journal()[0].rawPath, "/client/v4/accounts/..%2Fzones");
  EXPECT_TRUE(sandbox().requests("GET", "/zones").empty());
}

TEST_F(AccountTest, NoAccountIsAValidationError) {
  sandbox().seed({{"accounts", json::array()}});
  struct Case {
    std::string command, failLine, message;
  };
  // Both subcommands fail the spinner, exit 1 and print the same validation error, with members
  // adding a hint to pass --account-id.
  for (const Case& c : {Case{"info", "✖ Failed to fetch account details.", "No Cloudflare accounts accessible with this token."},
                        Case{"members", "✖ Failed to fetch account members.",
                             "No Cloudflare accounts accessible with this token. Please specify --account-id."}}) {
    auto r = run({"account", c.command});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(c.failLine));
    EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: " + c.message + "\n"));
  }
}

TEST_F(AccountTest, MembersRowsOfTheDefaultAccount) {
  // Uses the sandbox's default members for the default account, fetched with one GET.
  auto r = run({"account", "members"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("- Fetching account members..."));
  EXPECT_THAT(r.out, HasSubstr("│ Name         │ Email               │ Role                         │ Status   │ 2FA "
                               "Enabled │ ID "));
  EXPECT_THAT(r.out, HasSubstr("│ Ada Lovelace │ sandbox@example.com │ Administrator                │ accepted │ Yes"));
  EXPECT_THAT(r.out, HasSubstr("│ Grace Hopper │ grace@example.com   │ Administrator Read Only, DNS │ accepted │ No"));
  // A member without a name shows N/A.
  EXPECT_THAT(r.out, HasSubstr("│ N/A          │ invitee@example.org │ DNS                          │ pending  │ No"));
  EXPECT_EQ(sandbox().requests("GET", std::string("/accounts/") + sandbox::kDefaultAccountId + "/members").size(), 1u);
}

TEST_F(AccountTest, MemberFallbacksAndEveryPage) {
  // Fallbacks under test: a null user takes the member's own email, roles given as a string show
  // N/A, and a null status shows accepted. A name is trimmed, a null email shows N/A, and roles
  // can mix plain strings and objects with a name.
  json members = json::array({
      {{"id", "m-odd"}, {"user", nullptr}, {"email", "direct@example.com"}, {"roles", "owner"}, {"status", nullptr}},
      {{"id", "m-text-roles"}, {"user", {{"first_name", " Solo "}, {"email", nullptr}}}, {"roles", json::array({"Billing", {{"name", "DNS"}}})}},
  });
  // Fifty fillers make 52 members, enough that the listing is fetched in three pages.
  for (int i = 0; i < 50; ++i) members.push_back({{"id", "filler-" + std::to_string(i)}});
  sandbox().seed({{"account_members", {{sandbox::kDefaultAccountId, members}}}});

  auto r = run({"account", "members", "--format", "csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Name,Email,Role,Status,2FA Enabled,ID\n"));
  EXPECT_THAT(r.out, HasSubstr("N/A,direct@example.com,N/A,accepted,No,m-odd\n"));
  // The joined roles are quoted because they contain a comma.
  EXPECT_THAT(r.out, HasSubstr("Solo,N/A,\"Billing, DNS\",accepted,No,m-text-roles\n"));
  EXPECT_THAT(r.out, HasSubstr(",filler-49"));
  EXPECT_EQ(sandbox().requests("GET", std::string("/accounts/") + sandbox::kDefaultAccountId + "/members").size(), 3u);

  auto j = run({"account", "members", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const json listed = json::parse(j.out);
  // JSON holds all 52 members as returned, so the null user stays null.
  ASSERT_EQ(listed.size(), 52u);
  EXPECT_TRUE(listed[0]["user"].is_null());
}

TEST_F(AccountTest, NoMembersIsAnInfoLineAlsoInJson) {
  sandbox().seed({{"account_members", {{sandbox::kDefaultAccountId, json::array()}}}});
  for (const char* format : {"table", "json"}) {
    auto r = run({"account", "members", "--format", format});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With no members, both formats print only the info line on stdout.
    EXPECT_EQ(r.out, "ℹ No account members found.\n") << format;
  }
}

}  // namespace
}  // namespace orvane::test
