#include <optional>

#include <gtest/gtest.h>

#include "api/pagerules.h"

namespace orvane {
namespace {

TEST(ParseActionValue, ReadsTheTypedValueByActionType) {
  struct Case {
    const char* type;
    std::optional<std::string> raw;
    std::optional<json> expected;  // nullopt: the action carries no value
  };
  const Case cases[] = {
      {"always_use_https", std::nullopt, json("on")},
      {"always_use_https", "", json("on")},
      {"always_use_https", "off", json("off")},
      {"browser_cache_ttl", std::nullopt, std::nullopt},
      {"disable_security", "", std::nullopt},
      {"browser_cache_ttl", "300", json(300)},
      {"browser_cache_ttl", "\"300\"", json("300")},
      {"rocket_loader", "on", json("on")},
      {"cache_key_fields", R"({"query_string":{"exclude":"*"}})", json::parse(R"({"query_string":{"exclude":"*"}})")},
      {"forwarding_url", "https://example.com/new", json{{"url", "https://example.com/new"}, {"status_code", 301}}},
      {"forwarding_url", R"({"url":"https://example.com/tmp","status_code":302})",
       json{{"url", "https://example.com/tmp"}, {"status_code", 302}}},
      {"forwarding_url", "", std::nullopt},
      {"security_level", "true", json(true)},
  };
  for (const auto& c : cases) {
    const auto got = api::parseActionValue(c.type, c.raw);
    const std::string label = std::string(c.type) + " / " + c.raw.value_or("<none>");
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << label;
    // json equality tells a number from the text of that number.
    if (got) EXPECT_EQ(*got, *c.expected) << label;
  }
}

}  // namespace
}  // namespace orvane
