#include "utils/json.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Json, TextOfValuesReadsLikeTemplateStrings) {
  struct Case {
    json value;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {nullptr, "null"},
      {true, "true"},
      {42, "42"},
      {-7, "-7"},
      {18446744073709551615ull, "18446744073709551615"},
      {1.5, "1.5"},
      {3.0, "3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {-0.0, "0"},
      {json::parse(R"({"a":[1,"x"]})"), R"({"a":[1,"x"]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(toText(c.value), c.text) << c.value.dump();
}

TEST(Json, PrettyDumpMatchesJsonStringify) {
  json v = json::parse(R"({"name":"a/b","n":100000.0,"list":[1,{"x":null}],"empty":{},"none":[]})");
  EXPECT_EQ(dumpJSON(v),
            "{\n"
            "  \"name\": \"a/b\",\n"
            "  \"n\": 100000,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": []\n"
            "}");
  EXPECT_EQ(dumpCompact(v), R"({"name":"a/b","n":100000,"list":[1,{"x":null}],"empty":{},"none":[]})");
}

TEST(Json, StringsEscapeOnlyWhatJsonStringifyEscapes) {
  json v = std::string("q\"b\\ \b\f\n\r\t\x01\x1f é 日本 🚀 </tag>");
  EXPECT_EQ(dumpCompact(v), "\"q\\\"b\\\\ \\b\\f\\n\\r\\t\\u0001\\u001f é 日本 🚀 </tag>\"");
}

TEST(Json, InvalidUtf8IsReplacedNotThrown) {
  json v = std::string("a\xff" "b\xc3");  // stray byte, then a truncated sequence
  EXPECT_EQ(dumpCompact(v), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
}

TEST(Json, NonFiniteNumbersDumpAsNull) {
  json v = json::array({std::numeric_limits<double>::infinity(), std::nan("")});
  EXPECT_EQ(dumpCompact(v), "[null,null]");
}

}  // namespace
}  // namespace orvane
