#include <gtest/gtest.h>

#include "commands/zones.h"

namespace orvane::commands {
namespace {

TEST(ConvertSettingValue, FollowsTheFirstRuleThatApplies) {
  struct Case {
    const char* key;
    const char* text;
    json expected;
  } cases[] = {
      {"x", "true", true},
      {"x", "FaLsE", false},
      {"x", "300", 300},
      {"x", " 42 ", 42},
      {"x", "1.5", 1.5},
      {"x", "-3e2", -300},
      {"x", "0x1F", 31},
      {"x", "0b101", 5},
      {"x", ".5", 0.5},
      {"x", "on", "on"},
      {"x", "", ""},
      {"x", "  ", "  "},
      {"x", "null", nullptr},
      {"x", "\"quoted\"", "quoted"},
      {"x", "[1,2]", json::array({1, 2})},
      {"x", "Infinity", "Infinity"},
      {"x", "12abc", "12abc"},
      {"min_tls_version", "1.2", "1.2"},
      {"min_tls_version", "1.0", "1.0"},
      {"browser_cache_ttl", "1.2", 1.2},
  };
  for (const auto& c : cases) EXPECT_EQ(convertSettingValue(c.key, c.text), c.expected) << c.key << " " << c.text;
}

}  // namespace
}  // namespace orvane::commands
