#include "utils/logger.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "utils/terminal.h"

namespace orvane::utils {
namespace {

struct Captured {
  std::string out;
  std::string err;
};

template <typename F>
Captured capture(F&& f) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  f();
  Captured c;
  c.out = ::testing::internal::GetCapturedStdout();
  c.err = ::testing::internal::GetCapturedStderr();
  return c;
}

class Logger : public ::testing::Test {
 protected:
  void SetUp() override {
    setColorEnabled(false);
    // Spinners must not animate even when the tests run on a terminal.
    ::setenv("CI", "1", 1);
  }
  void TearDown() override {
    setQuiet(false);
    setVerbose(false);
    ::unsetenv("CI");
  }
  static Captured everyLine() {
    return capture([] {
      log("l");
      success("s");
      info("i");
      warn("w");
      error("e");
      debug("d");
    });
  }
};

TEST_F(Logger, LinesGoToTheirStreamsWithSymbols) {
  auto c = everyLine();
  EXPECT_EQ(c.out, "l\n✔ s\nℹ i\n");
  EXPECT_EQ(c.err, "⚠ w\n✖ e\n");
}

TEST_F(Logger, QuietKeepsOnlyErrorsAndVerboseAddsDebug) {
  setQuiet(true);
  auto quiet = everyLine();
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "✖ e\n");

  setVerbose(true);  // debug ignores quiet
  auto both = everyLine();
  EXPECT_EQ(both.out, "d\n");
  EXPECT_EQ(both.err, "✖ e\n");
}

TEST_F(Logger, SymbolsAreColouredWhenColourIsOn) {
  setColorEnabled(true);
  auto c = capture([] {
    success("ok");
    error("bad");
  });
  setColorEnabled(false);
  EXPECT_EQ(c.out, "\x1b[32m✔\x1b[39m ok\n");
  EXPECT_EQ(c.err, "\x1b[31m✖\x1b[39m bad\n");
}

TEST_F(Logger, SpinnerWithoutTerminalPrintsStartAndEndLines) {
  auto c = capture([] {
    auto s = createSpinner("Fetching zones...");
    s->start();
    EXPECT_FALSE(s->isSpinning());
    s->succeed();
    auto t = createSpinner("Deleting...");
    t->start().fail("Failed to delete");
    auto u = createSpinner("Quiet end");
    u->start().stop();
  });
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err,
            "- Fetching zones...\n✔ Fetching zones...\n"
            "- Deleting...\n✖ Failed to delete\n"
            "- Quiet end\n");
}

TEST_F(Logger, QuietSpinnerDoesNothingButKeepsItsText) {
  setQuiet(true);
  auto c = capture([] {
    auto s = createSpinner("Working...");
    s->start().succeed("Done");
    s->setText("Still");
    EXPECT_EQ(s->text(), "Still");
    EXPECT_FALSE(s->isSpinning());
  });
  EXPECT_EQ(c.out + c.err, "");
}

}  // namespace
}  // namespace orvane::utils
