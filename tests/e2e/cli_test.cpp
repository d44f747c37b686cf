// The command tree's contract: option placement, help, version, usage errors,
// exit codes and streams.
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using json = sandbox::json;

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class CliTest : public OrvaneTest {};

TEST_F(CliTest, VersionPrintsOnStdoutAndExitsZero) {
  for (const char* flag : {"-V", "--version"}) {
    auto r = run({flag});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1.0.0\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, NoArgumentsPrintsRootHelpOnStderrAndFails) {
  auto r = run(std::vector<std::string>{});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("Usage: orvane [options] [command]"));
  EXPECT_THAT(r.err, HasSubstr("Powerful CLI to manage Cloudflare domains, DNS, SSL, cache, firewall, Workers & more"));
}

TEST_F(CliTest, GroupWithoutSubcommandPrintsItsHelpOnStderrAndFails) {
  auto r = run({"zones"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("Usage: orvane zones [options] [command]"));
  EXPECT_THAT(r.err, HasSubstr("list [options]"));
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(CliTest, HelpGoesToStdoutInEveryForm) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"help"}, {"-h"}}) {
    auto r = run(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_THAT(r.out, StartsWith("Usage: orvane [options] [command]"));
    EXPECT_EQ(r.err, "");
  }
  for (std::vector<std::string> args : {std::vector<std::string>{"help", "zones", "show"}, {"zones", "show", "--help"},
                                        {"zones", "show", "-h"}}) {
    auto r = run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, StartsWith("Usage: orvane zones show [options] <domain>"));
    EXPECT_THAT(r.out, HasSubstr("Domain name (e.g. example.com)"));
  }
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(CliTest, RootHelpListsCommandsInRegistrationOrderAndTheGlobalOptions) {
  auto r = run({"--help"});
  const std::string& h = r.out;
  for (const char* opt : {"--json", "--format <format>", "--quiet", "--verbose", "--token <token>", "--confirm",
                          "-V, --version", "-h, --help"})
    EXPECT_THAT(h, HasSubstr(opt));
  std::vector<std::string> order = {"config", "zones", "dns", "ssl", "cache", "firewall", "pagerules",
                                    "account", "shield", "block", "profile", "completion", "cert", "traffic"};
  size_t last = 0;
  for (const auto& name : order) {
    auto pos = h.find("\n  " + name + " ");
    ASSERT_NE(pos, std::string::npos) << name;
    EXPECT_GT(pos, last) << name << " out of order";
    last = pos;
  }
}

TEST_F(CliTest, UsageErrorsFailOnStderrBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"nosuch"}, "unknown command 'nosuch'"},
      {{"zones", "lst"}, "unknown command 'lst'"},
      {{"zones", "list", "--bogus"}, "unknown option '--bogus'"},
      {{"zones", "show"}, "missing required argument 'domain'"},
      {{"zones", "list", "--status"}, "argument missing"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_THAT(run({"zones", "lst"}).err, HasSubstr("Did you mean list?"));
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(CliTest, GlobalOptionsWorkBeforeAndAfterTheCommand) {
  auto before = run({"--json", "zones", "list"});
  auto after = run({"zones", "list", "--json"});
  auto between = run({"zones", "--json", "list"});
  EXPECT_EQ(before.exitCode, 0);
  EXPECT_EQ(before.out, after.out);
  EXPECT_EQ(before.out, between.out);
  EXPECT_EQ(before.out.front(), '[');
  EXPECT_NE(json::parse(before.out).size(), 0u);
}

TEST_F(CliTest, JsonWinsOverAnExplicitFormat) {
  auto r = run({"zones", "list", "--format", "csv", "--json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NO_THROW(json::parse(r.out));
}

TEST_F(CliTest, DoubleDashEndsOptions) {
  // After "--" a flag-like word is a plain argument, so it is the domain looked up.
  auto r = run({"zones", "show", "--", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Zone not found for domain: --json"));
}

TEST_F(CliTest, TokenOptionOverridesEnvironmentAndConfigForOneRun) {
  writeFile(configPath(), R"({"token": "file-token"})");
  auto r = run({"zones", "list", "--token", " " + sandbox::Options{}.token + " "});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto reqs = sandbox().requests("GET", "/zones");
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back().header("authorization"), "Bearer " + sandbox::Options{}.token);
  EXPECT_EQ(readFile(configPath()), R"({"token": "file-token"})");
}

TEST_F(CliTest, TrafficShortcutIsDeclaredWithItsOptions) {
  auto r = run({"traffic", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* opt : {"-f, --follow", "-l, --limit <number>", "--since <time>", "--origin-ip <ip>", "--log"})
    EXPECT_THAT(r.out, HasSubstr(opt));
}

}  // namespace
}  // namespace orvane::test
