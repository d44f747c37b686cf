#include "utils/formatter.h"

#include <gtest/gtest.h>

#include "utils/logger.h"
#include "utils/terminal.h"

namespace orvane::utils {
namespace {

class Formatter : public ::testing::Test {
 protected:
  void SetUp() override { setColorEnabled(false); }
  void TearDown() override { setQuiet(false); }

  static std::string printed(const json& data, const OutputOptions& options) {
    ::testing::internal::CaptureStdout();
    output(data, options);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Formatter, TableHasBoxBordersAndARuleBetweenRows) {
  EXPECT_EQ(formatTable({"ID", "NAME"}, {{1, "a"}, {22, "bbb"}}),
            "┌────┬──────┐\n"
            "│ ID │ NAME │\n"
            "├────┼──────┤\n"
            "│ 1  │ a    │\n"
            "├────┼──────┤\n"
            "│ 22 │ bbb  │\n"
            "└────┴──────┘");
}

TEST_F(Formatter, TableMeasuresWideCharactersAndMultiLineCells) {
  EXPECT_EQ(formatTable({"K", "V"}, {{"日本", "🚀"}, {"ok", "two\nlines"}, {nullptr, true}}),
            "┌──────┬───────┐\n"
            "│ K    │ V     │\n"
            "├──────┼───────┤\n"
            "│ 日本 │ 🚀    │\n"
            "├──────┼───────┤\n"
            "│ ok   │ two   │\n"
            "│      │ lines │\n"
            "├──────┼───────┤\n"
            "│      │ true  │\n"
            "└──────┴───────┘");
}

TEST_F(Formatter, TableColoursBordersGreyAndHeadersBoldCyan) {
  setColorEnabled(true);
  std::string table = formatTable({"A"}, {{"\x1b[32mok\x1b[39m"}});
  setColorEnabled(false);
  EXPECT_EQ(table,
            "\x1b[90m┌────┐\x1b[39m\n"
            "\x1b[90m│\x1b[39m \x1b[1m\x1b[36mA\x1b[39m\x1b[22m  \x1b[90m│\x1b[39m\n"
            "\x1b[90m├────┤\x1b[39m\n"
            "\x1b[90m│\x1b[39m \x1b[32mok\x1b[39m \x1b[90m│\x1b[39m\n"
            "\x1b[90m└────┘\x1b[39m");
}

TEST_F(Formatter, OutputBuildsRowsFromItems) {
  struct Case {
    const char* name;
    json data;
    OutputOptions options;
    std::string expected;
  };
  const Case cases[] = {
      {"one object: keys upper-cased as headers",
       json::parse(R"({"id":"z1","paused":false,"meta":{"a":1}})"),
       {},
       "┌────┬────────┬─────────┐\n"
       "│ ID │ PAUSED │ META    │\n"
       "├────┼────────┼─────────┤\n"
       "│ z1 │ false  │ {\"a\":1} │\n"
       "└────┴────────┴─────────┘\n"},
      {"strings under one header: key is the header lower-cased",
       json::array({"alpha", "b"}),
       {"table", {"Name"}, {}},
       "┌───────┐\n"
       "│ Name  │\n"
       "├───────┤\n"
       "│ alpha │\n"
       "├───────┤\n"
       "│ b     │\n"
       "└───────┘\n"},
      {"empty list with headers: header row only",
       json::array(),
       {"table", {"ID", "Name"}, {}},
       "┌────┬──────┐\n"
       "│ ID │ Name │\n"
       "└────┴──────┘\n"},
      {"given keys pick and order fields; missing and null are empty",
       json::parse(R"([{"a":1,"b":null},{"a":2.5}])"),
       {"csv", {"B", "A", "C"}, {"b", "a", "c"}},
       "B,A,C\n,1,\n,2.5,\n"},
      {"empty list as CSV: header line only", json::array(), {"csv", {"X"}, {}}, "X\n"},
      {"json ignores headers and keys", json::parse(R"([{"a":1}])"), {"json", {"H"}, {"k"}},
       "[\n  {\n    \"a\": 1\n  }\n]\n"},
      {"empty list as json", json::array(), {"json", {"H"}, {}}, "[]\n"},
      {"unknown format falls back to a table", json::parse(R"({"a":1})"), {"yaml", {}, {}},
       "┌───┐\n│ A │\n├───┤\n│ 1 │\n└───┘\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.data, c.options), c.expected) << c.name;
}

TEST_F(Formatter, OutputPrintsEvenWhenQuiet) {
  setQuiet(true);
  EXPECT_EQ(printed(json::array({"x"}), {"csv", {"V"}, {}}), "V\nx\n");
}

TEST_F(Formatter, CsvQuotesCellsThatNeedIt) {
  EXPECT_EQ(formatCSV({"name", "note"}, {{"a, \"b\" c", "plain"}, {"line\nbreak", 3}, {"cr\r", nullptr}}),
            "name,note\n\"a, \"\"b\"\" c\",plain\n\"line\nbreak\",3\n\"cr\r\",");
  EXPECT_EQ(formatCSV({}, {{1, 2}}), "1,2");
}

TEST_F(Formatter, NumbersAreGroupedAndRounded) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {1234567, "1,234,567"},   {1234.5678, "1,234.568"}, {"98765.4", "98,765.4"},
      {0, "0"},                 {-1234.5, "-1,234.5"},    {1.0005, "1.001"},
      {999.9999, "1,000"},      {1e21, "1,000,000,000,000,000,000,000"},
      {nullptr, "0"},           {"abc", "0"},             {"", "0"},
      {json::object(), "0"},    {" 42 ", "42"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value.dump();
}

TEST_F(Formatter, BytesUseBinaryUnitsWithTwoDecimals) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {500, "500.00 B"},
      {1536, "1.50 KB"},
      {1048576, "1.00 MB"},
      {1152, "1.13 KB"},  // 1.125: a tie rounds up
      {1099511627776.0, "1.00 TB"},
      {1125899906842624.0 * 1024, "1024.00 PB"},
      {"2048", "2.00 KB"},
      {0, "0 B"},
      {nullptr, "0 B"},
      {"lots", "0 B"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatBytes(c.value), c.text) << c.value.dump();
}

}  // namespace
}  // namespace orvane::utils
