#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "utils/config.h"
#include "utils/errors.h"

namespace orvane::utils {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvane-config-XXXXXX";
    home_ = ::mkdtemp(tmpl);
    savedHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home_.c_str(), 1);
    for (const char* v : {"CLOUDFLARE_API_TOKEN", "CLOUDFLARE_API_KEY", "CLOUDFLARE_EMAIL"}) ::unsetenv(v);
  }
  void TearDown() override {
    ::setenv("HOME", savedHome_.c_str(), 1);
    fs::remove_all(home_);
  }
  std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& text) {
    fs::create_directories(CONFIG_DIR());
    std::ofstream(CONFIG_FILE()) << text;
  }
  std::string home_, savedHome_;
};

TEST_F(ConfigStore, MissingFileReadsAsEmpty) {
  EXPECT_EQ(getRawConfig(), json::object());
  EXPECT_EQ(getConfig(), json::object());
  EXPECT_TRUE(listProfiles().empty());
  EXPECT_THROW(getAuthCredentials(), ConfigError);
}

TEST_F(ConfigStore, SetConfigMergesKeepingOrderAndNulls) {
  setConfig({{"token", "t1"}, {"accountId", "a"}});
  setConfig({{"apiKey", "k"}, {"token", nullptr}});
  EXPECT_EQ(read(CONFIG_FILE()), "{\n  \"token\": null,\n  \"accountId\": \"a\",\n  \"apiKey\": \"k\"\n}");
}

TEST_F(ConfigStore, PermissionsAreOwnerOnlyEvenWhenTheyExistedWider) {
  write("{}");
  ::chmod(CONFIG_DIR().c_str(), 0755);
  ::chmod(CONFIG_FILE().c_str(), 0644);
  setConfig({{"token", "secret"}});
  EXPECT_EQ(platform::getPermissions(CONFIG_DIR()), 0700);
  EXPECT_EQ(platform::getPermissions(CONFIG_FILE()), 0600);
}

TEST_F(ConfigStore, DamagedFileFailsReadsAndIsKeptAsideOnWrite) {
  write("{not json");
  try {
    getRawConfig();
    FAIL() << "expected ConfigError";
  } catch (const ConfigError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Failed to parse configuration file at " + CONFIG_FILE() + ": "));
  }
  setConfig({{"token", "t"}});
  EXPECT_EQ(read(CONFIG_FILE() + ".bak"), "{not json");
  EXPECT_EQ(platform::getPermissions(CONFIG_FILE() + ".bak"), 0600);
  EXPECT_EQ(getRawConfig(), json({{"token", "t"}}));
}

TEST_F(ConfigStore, ProfilesFollowTheDefaultRules) {
  setConfig({{"token", "top"}});
  addProfile("work", {{"token", "w"}, {"accountId", "acc"}});
  addProfile("home", {{"apiKey", "k"}, {"email", "e@x"}});
  // The first profile added becomes current even with top-level credentials.
  auto rows = listProfiles();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "default");
  EXPECT_FALSE(rows[0].isCurrent);
  EXPECT_EQ(rows[1].name, "work");
  EXPECT_TRUE(rows[1].isCurrent);
  EXPECT_EQ(rows[1].accountId, "acc");
  EXPECT_EQ(rows[2].type, "Global API Key");
  EXPECT_EQ(getAuthCredentials().token, "w");

  EXPECT_THROW(switchProfile("nope"), ConfigError);
  switchProfile("default");
  EXPECT_EQ(getAuthCredentials().token, "top");

  switchProfile("work");
  deleteProfile("work");
  EXPECT_EQ(getRawConfig()["currentProfile"], "home");
  deleteProfile("home");
  EXPECT_EQ(getRawConfig()["currentProfile"], "default");
  EXPECT_THROW(deleteProfile("home"), ConfigError);
}

TEST_F(ConfigStore, OtherKeysSurviveEveryWrite) {
  write(R"({"custom": {"x": 1}, "token": "t"})");
  addProfile("p", {{"token", "q"}});
  auto raw = getRawConfig();
  EXPECT_EQ(raw["custom"], json({{"x", 1}}));
  EXPECT_EQ(raw.begin().key(), "custom");
}

}  // namespace
}  // namespace orvane::utils
