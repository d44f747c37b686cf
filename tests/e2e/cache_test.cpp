#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using sandbox::json;
using ::testing::Not;

class CacheTest : public OrvaneTest {
 protected:
  std::vector<json> purgeBodies() {
    std::vector<json> out;
    for (auto& e : sandbox().requests("POST", std::string("/zones/") + sandbox::kExampleComZoneId + "/purge_cache"))
      out.push_back(json::parse(e.body));
    return out;
  }
};

TEST_F(CacheTest, SelectivePurgesGoFilesTagsHostsWithRepeatedOptionsAddingUp) {
  auto r = run({"cache", "purge", "example.com", "--hosts", "a.example.com", "--files", "https://example.com/a.css",
                "https://example.com/b.js", "--tags", "t1", "t2", "--files", "https://example.com/c.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(purgeBodies(),
            (std::vector<json>{
                {{"files", {"https://example.com/a.css", "https://example.com/b.js", "https://example.com/c.png"}}},
                {{"tags", {"t1", "t2"}}},
                {{"hosts", {"a.example.com"}}}}));
  EXPECT_THAT(r.err, HasSubstr("- Purging 3 file(s) from cache...\n✔ Purged 3 file(s) from cache for example.com.\n"
                               "- Purging cache tags (t1, t2)...\n✔ Purged tags from cache for example.com.\n"
                               "- Purging cache for hostnames (a.example.com)...\n"
                               "✔ Purged hosts from cache for example.com.\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("Are you sure")));
}

TEST_F(CacheTest, PurgeEverythingAsksFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    bool asked;
    bool purged;
  } cases[] = {
      {{"cache", "purge", "example.com"}, "n\n", true, false},
      {{"cache", "purge", "example.com"}, "\n", true, false},
      {{"cache", "purge", "example.com"}, "yes\n", true, true},
      {{"cache", "purge", "example.com", "--confirm"}, "", false, true},
  };
  for (const auto& c : cases) {
    sandbox().clearJournal();
    auto r = run(c.args, c.answer);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("Are you sure you want to purge ALL cached assets for \"example.com\"? This may cause "
                         "temporary origin overload.") != std::string::npos,
              c.asked)
        << r.out;
    if (c.purged) {
      EXPECT_EQ(purgeBodies(), std::vector<json>{json({{"purge_everything", true}})});
      EXPECT_THAT(r.err, HasSubstr("✔ Entire cache purged successfully for example.com."));
    } else {
      EXPECT_TRUE(purgeBodies().empty());
      EXPECT_THAT(r.out, HasSubstr("ℹ Purge all operation cancelled.\n"));
    }
  }
}

TEST_F(CacheTest, AFailedPurgeStopsTheRestWithoutAFailureLineOfItsOwn) {
  // The API takes at most 30 files in one purge; the whole list goes in one request.
  std::vector<std::string> args{"cache", "purge", "example.com", "--files"};
  for (int i = 0; i < 31; ++i) args.push_back("https://example.com/f" + std::to_string(i));
  args.insert(args.end(), {"--tags", "t1"});
  auto r = run(args);
  EXPECT_EQ(r.exitCode, 1);
  auto bodies = purgeBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["files"].size(), 31u);
  EXPECT_THAT(r.err, HasSubstr("Cloudflare API Error (400)"));
  EXPECT_THAT(r.err, HasSubstr("up to 30 files"));
  EXPECT_THAT(r.err, Not(HasSubstr("✖ Failed")));
  EXPECT_THAT(r.err, Not(HasSubstr("Purging cache tags")));
}

TEST_F(CacheTest, UnknownZoneFailsBeforeAnyPurgeOrQuestion) {
  auto r = run({"cache", "purge", "nosuch.com"}, "y\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.out, Not(HasSubstr("Are you sure")));
  for (const auto& e : sandbox().journal()) EXPECT_NE(e.method, "POST") << e.path;
}

TEST_F(CacheTest, SettingsReadsBothSettingsAndShowsTheTtlInWords) {
  sandbox().seed({{"zone_settings",
                   {{"example.com",
                     {{{"id", "cache_level"}, {"value", "basic"}, {"editable", false}, {"modified_on", nullptr}},
                      {{"id", "browser_cache_ttl"}, {"value", 7200}, {"modified_on", "2024-03-01T10:00:00Z"}}}}}}});
  auto r = run({"cache", "settings", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("│ Caching Level     │ basic   │ No       │ N/A                  │"));
  EXPECT_THAT(r.out, HasSubstr("│ Browser Cache TTL │ 2 hours │ Yes      │ 2024-03-01T10:00:00Z │"));
  const std::string zone = std::string("/zones/") + sandbox::kExampleComZoneId;
  EXPECT_EQ(sandbox().requests("GET", zone + "/settings/cache_level").size(), 1u);
  EXPECT_EQ(sandbox().requests("GET", zone + "/settings/browser_cache_ttl").size(), 1u);

  auto j = run({"cache", "settings", "example.com", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  json out = json::parse(j.out);
  std::vector<std::string> members;
  for (auto& [k, v] : out.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"domain", "cachingLevel", "browserCacheTTL"}));
  EXPECT_EQ(out["cachingLevel"]["value"], "basic");
  EXPECT_EQ(out["browserCacheTTL"]["value"], 7200);
}

TEST_F(CacheTest, SettingsFailsWhenEitherReadFails) {
  sandbox::Fault f;
  f.path = std::string("/zones/") + sandbox::kExampleComZoneId + "/settings/browser_cache_ttl";
  f.status = 403;
  sandbox().addFault(f);
  auto r = run({"cache", "settings", "example.com"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to fetch cache settings for example.com."));
  EXPECT_THAT(r.err, HasSubstr("Permission Denied"));
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace orvane::test
