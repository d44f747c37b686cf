/*
 * Table test for browserTTLInWords, which renders a browser-cache TTL in seconds as words.
 */
#include <gtest/gtest.h>

#include "commands/cache.h"

namespace orvane::commands {
namespace {

TEST(BrowserTTLInWords, FirstMatchingRuleWithHalvesRoundedUp) {
  struct Case {
    json ttl;
    const char* words;
  } cases[] = {
      {0, "Respect Existing Headers (0)"},
      {1, "1 seconds"},
      {30, "30 seconds"},
      {59, "59 seconds"},
      {60, "1 minutes"},
      {90, "2 minutes"},   // 1.5 rounds up
      {3599, "60 minutes"},
      {3600, "1 hours"},
      {5400, "2 hours"},   // 1.5 rounds up
      {7200, "2 hours"},
      {86399, "24 hours"},
      {86400, "1 days"},
      {129600, "2 days"},  // 1.5 rounds up
      {31536000, "365 days"},
      {nullptr, "N/A"},
  };
  // Each value uses the largest unit it reaches, with halves rounded up: 90 / 60 = 1.5 gives 2,
  // and 3599 gives 60 minutes. 0 gets a label of its own, and null gives N/A.
  for (const auto& c : cases) EXPECT_EQ(browserTTLInWords(c.ttl), c.words) << c.ttl.dump();
}

}  // namespace
}  // namespace orvane::commands
