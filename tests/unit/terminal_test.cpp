#include "utils/terminal.h"

#include <gtest/gtest.h>

namespace orvane::utils {
namespace {

TEST(Terminal, DisplayWidthCountsTerminalColumns) {
  struct Case {
    const char* text;
    int width;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"✔", 1},
      {"⚠️", 2},                    // text symbol + emoji presentation selector
      {"🚀", 2},
      {"日本", 4},
      {"e\u0301", 1},               // combining accent
      {"👨‍👩‍👧", 2},          // ZWJ family
      {"🇩🇪", 2},                   // flag: regional indicator pair
      {"👍🏽", 2},                   // skin tone modifier
      {"\x1b[1m\x1b[36mID\x1b[39m\x1b[22m", 2},
      {"\x1b]8;;https://x.io\x07link\x1b]8;;\x07", 4},  // hyperlink
      {"a\xff" "b", 3},             // a stray byte shows as one cell
      {"tab\there", 7},             // control characters take no cell
  };
  for (const auto& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

TEST(Terminal, StripAnsiRemovesEscapeSequences) {
  EXPECT_EQ(stripAnsi("\x1b[90m┌─\x1b[39m plain \x1b[?25l\x1b[2K"), "┌─ plain ");
}

TEST(Terminal, ColoursFollowTheDecision) {
  setColorEnabled(false);
  EXPECT_EQ(red("x"), "x");
  EXPECT_EQ(bold(cyan("ID")), "ID");
  setColorEnabled(true);
  EXPECT_EQ(grey("│"), "\x1b[90m│\x1b[39m");
  EXPECT_EQ(bold(cyan("ID")), "\x1b[1m\x1b[36mID\x1b[39m\x1b[22m");
  EXPECT_EQ(red(""), "");
  // A nested close re-opens the outer colour; each line is coloured on its own.
  EXPECT_EQ(red("a" + green("b") + "c"), "\x1b[31ma\x1b[32mb\x1b[31mc\x1b[39m");
  EXPECT_EQ(dim("a\nb"), "\x1b[2ma\x1b[22m\n\x1b[2mb\x1b[22m");
  setColorEnabled(false);
}

}  // namespace
}  // namespace orvane::utils
