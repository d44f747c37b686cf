// Prompts answered from a pipe, the way scripts and tests drive them.
#include "utils/prompts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "utils/terminal.h"

namespace orvane::utils {
namespace {

// Runs f with stdin reading `input` from a pipe; returns what f printed.
template <typename F>
std::string withStdin(const std::string& input, F&& f) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  int saved = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
  ::testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    ::dup2(saved, 0);
    ::close(saved);
    throw;
  }
  std::string out = ::testing::internal::GetCapturedStdout();
  ::dup2(saved, 0);
  ::close(saved);
  return out;
}

class Prompts : public ::testing::Test {
 protected:
  void SetUp() override { setColorEnabled(false); }
};

TEST_F(Prompts, ConfirmDecidesByFirstLetterElseDefault) {
  struct Case {
    const char* line;
    bool defaultAnswer;
    bool expected;
  };
  const Case cases[] = {
      {"y\n", false, true},   {"YES\n", false, true}, {"yep\n", false, true}, {"n\n", true, false},
      {"No\n", true, false},  {"\n", false, false},   {"\n", true, true},     {"maybe\n", false, false},
      {"maybe\n", true, true}, {"y", false, true},  // last line without a line end
  };
  for (const auto& c : cases) {
    bool answer = !c.expected;
    withStdin(c.line, [&] { answer = confirmAction("Go?", c.defaultAnswer); });
    EXPECT_EQ(answer, c.expected) << c.line << " default " << c.defaultAnswer;
  }
}

TEST_F(Prompts, ConfirmShowsQuestionThenAnswerLine) {
  EXPECT_EQ(withStdin("y\n", [] { confirmAction("Delete zone example.com?"); }),
            "? Delete zone example.com? (y/N) \n✔ Delete zone example.com? Yes\n");
  EXPECT_EQ(withStdin("\n", [] { confirmAction("Proceed?", true); }), "? Proceed? (Y/n) \n✔ Proceed? Yes\n");
}

TEST_F(Prompts, SelectAcceptsNumberValueOrNameAndRefusesOthers) {
  const std::vector<Choice> choices{{"⚡ Global API Key", "key"}, {"🔑 API Token", "token"}};
  struct Case {
    const char* input;
    std::string expected;
  };
  const Case cases[] = {
      {"\n", "key"},          {"2\n", "token"},         {"TOKEN\n", "token"},
      {"🔑 api token\n", "token"}, {"3\nfoo\n1\n", "key"},
  };
  for (const auto& c : cases) {
    std::string got;
    withStdin(c.input, [&] { got = selectList("How?", choices); });
    EXPECT_EQ(got, c.expected) << c.input;
  }
  std::string out = withStdin("0\n2\n", [&] { selectList("How?", choices); });
  EXPECT_NE(out.find("  1) ⚡ Global API Key\n  2) 🔑 API Token\n"), std::string::npos) << out;
  EXPECT_NE(out.find(">> Please choose one of the listed options\n"), std::string::npos) << out;
  EXPECT_NE(out.find("✔ How? 🔑 API Token\n"), std::string::npos) << out;
}

TEST_F(Prompts, InputAsksAgainUntilTheAnswerValidates) {
  Validate needsAt = [](const std::string& s) -> std::optional<std::string> {
    if (s.find('@') == std::string::npos) return std::string("Valid email is required.");
    return std::nullopt;
  };
  std::string got;
  std::string out = withStdin("nobody\nme@example.com\n", [&] { got = inputText("Email:", needsAt); });
  EXPECT_EQ(got, "me@example.com");
  EXPECT_EQ(out, "? Email: \n>> Valid email is required.\n? Email: \n✔ Email: me@example.com\n");

  withStdin("\n", [&] { got = inputText("Name:", nullptr, "default-name"); });
  EXPECT_EQ(got, "default-name");
}

TEST_F(Prompts, PasswordAnswerIsMasked) {
  std::string got;
  std::string out = withStdin("s3cret\n", [&] { got = inputPassword("Token:"); });
  EXPECT_EQ(got, "s3cret");
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
  EXPECT_NE(out.find("✔ Token: ******\n"), std::string::npos) << out;
}

TEST_F(Prompts, EndOfInputAborts) {
  auto expectAbort = [](auto&& ask) {
    try {
      withStdin("", ask);
      ADD_FAILURE() << "no abort";
    } catch (const PromptAborted& e) {
      EXPECT_STREQ(e.what(), "User force closed the prompt");
    }
  };
  expectAbort([] { confirmAction("Go?"); });
  expectAbort([] { selectList("Pick", {{"a", "a"}}); });
  expectAbort([] { inputText("Email:", [](const std::string&) { return std::optional<std::string>("never"); }); });
}

}  // namespace
}  // namespace orvane::utils
