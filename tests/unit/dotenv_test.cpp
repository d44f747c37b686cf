#include "utils/dotenv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace orvane::utils {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

TEST(Dotenv, ParsesQuotesCommentsAndNeverOverrides) {
  const char* names[] = {"OV_PLAIN", "OV_EXPORTED", "OV_SINGLE", "OV_DOUBLE", "OV_MULTI", "OV_INLINE",
                         "OV_HASH",  "OV_EMPTY",    "OV_SET",    "OV_CRLF",   "OV_QUOTED_HASH"};
  for (auto* n : names) ::unsetenv(n);
  ::setenv("OV_SET", "from-shell", 1);

  auto path = std::filesystem::temp_directory_path() / ("orvane-dotenv-" + std::to_string(::getpid()));
  {
    std::ofstream out(path, std::ios::binary);
    out << "# a comment\n"
           "\n"
           "OV_PLAIN = value with spaces  \n"
           "export OV_EXPORTED=yes\n"
           "OV_SINGLE='single \\n kept'\n"
           "OV_DOUBLE=\"line1\\nline2\"\n"
           "OV_MULTI=\"first\n"
           "second\"\n"
           "OV_INLINE=abc # trailing comment\n"
           "OV_HASH=a#b\n"
           "OV_QUOTED_HASH=\"x # y\" # comment\n"
           "OV_EMPTY=\n"
           "OV_SET=from-file\n"
           "OV_CRLF=windows\r\n"
           "not a pair\n";
  }
  loadDotenv(path.string());
  std::filesystem::remove(path);

  EXPECT_EQ(env("OV_PLAIN"), "value with spaces");
  EXPECT_EQ(env("OV_EXPORTED"), "yes");
  EXPECT_EQ(env("OV_SINGLE"), "single \\n kept");
  EXPECT_EQ(env("OV_DOUBLE"), "line1\nline2");
  EXPECT_EQ(env("OV_MULTI"), "first\nsecond");
  EXPECT_EQ(env("OV_INLINE"), "abc");
  EXPECT_EQ(env("OV_HASH"), "a#b");
  EXPECT_EQ(env("OV_QUOTED_HASH"), "x # y");
  EXPECT_EQ(env("OV_EMPTY"), "");
  EXPECT_EQ(env("OV_SET"), "from-shell");
  EXPECT_EQ(env("OV_CRLF"), "windows");
}

TEST(Dotenv, MissingFileIsIgnored) { EXPECT_NO_THROW(loadDotenv("/nonexistent/orvane/.env")); }

}  // namespace
}  // namespace orvane::utils
