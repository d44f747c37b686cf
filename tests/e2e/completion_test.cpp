/*
 * End-to-end tests for the `completion` command. They check which shell it picks and the errors it
 * reports, then save each script under HOME and load it into real bash, fish and an interactive
 * zsh. What those shells offer is compared against kNames. saveScript must run before any shell()
 * call that sources the file, and lines() turns captured output into lists for comparison.
 */
#include <algorithm>

#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The bash test compares replies to this list in this exact order, while the fish test sorts both
// sides first. The zsh tests expect "monitor" to be absent even though it is listed here.
const std::vector<std::string> kNames = {
    "config", "zones",   "dns",     "ssl",     "cache",  "firewall", "pagerules", "workers",
    "analytics", "pages", "traffic", "shield", "block",  "unblock",  "audit",     "backup",
    "diff",   "restore", "tunnel",  "r2",      "d1",     "top",      "monitor",   "profile",
    "completion", "doctor", "ddns", "trace",   "ai",     "cert",     "kv"};

// Splits on '\n' only and keeps empty lines between newlines, so "a\n\nb" gives {"a", "", "b"}. A
// trailing newline adds no empty entry, so "a\n" gives {"a"}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // A last line without a newline still counts: "x" gives {"x"}, while "" gives {}.
  if (!line.empty()) out.push_back(line);
  return out;
}

class CompletionTest : public OrvaneTest {
 protected:
  // The script saved in HOME, as a user would keep it.
  std::string saveScript(const std::string& shell) {
    // EXPECT rather than ASSERT, so a failing command still writes its (possibly empty) output to
    // HOME/orvane.<shell> and the test goes on.
    auto r = run({"completion", shell});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string path = home() + "/orvane." + shell;
    writeFile(path, r.out);
    return path;
  }
  // A shell with a clean environment, so no user start-up file takes part.
  RunResult shell(const std::string& binary, const std::vector<std::string>& args) {
    // Gives the shell HOME set to the test home, a PATH of system folders, a dumb terminal and a
    // UTF-8 C locale, and runs it from the test home.
    return runProcess(binary, args, {{"HOME", home()}, {"PATH", "/usr/bin:/bin"}, {"TERM", "dumb"}, {"LANG", "C.UTF-8"}},
                      "", home());
  }
};

// With no argument zsh is chosen, and the name is matched without regard to case: "BASH" works and
// "PowerShell" is reported as "powershell". Each script ends with an empty line.
TEST_F(CompletionTest, ShellChoiceAndItsErrors) {
  auto zsh = run({"completion"});
  ASSERT_EQ(zsh.exitCode, 0) << zsh.err;
  EXPECT_THAT(zsh.out, StartsWith("#compdef orvane\n"));
  EXPECT_TRUE(zsh.out.ends_with("compdef _orvane orvane 2>/dev/null || true\n\n"));

  auto bash = run({"completion", "BASH"});
  EXPECT_THAT(bash.out, StartsWith("#!/usr/bin/env bash\n"));
  EXPECT_TRUE(bash.out.ends_with("complete -F _orvane_completions orvane\n\n"));

  auto unsupported = run({"completion", "PowerShell"});
  EXPECT_EQ(unsupported.exitCode, 1);
  EXPECT_EQ(unsupported.out, "");
  EXPECT_THAT(unsupported.err,
              HasSubstr("✖ Validation Error: Unsupported shell \"powershell\". Supported shells: zsh, bash, fish"));

  // --quiet suppresses the script itself, yet the command still succeeds.
  auto quiet = run({"completion", "fish", "--quiet"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out, "");
}

TEST_F(CompletionTest, ZshListsEveryCommandWithItsDescription) {
  auto r = run({"completion", "zsh"});
  for (const char* entry :
       {"'config:Manage CLI configuration and authentication'", "'tunnel:Expose localhost port to free public HTTPS URL'",
        "'doctor:Automated diagnostic for Error 521, 522, 525, 526, 1000'", "'--json[Output raw JSON]'",
        "'--format[Output format (table, json, csv)]", "'--token[Override API token for this command]",
        "'1: :->command'", "'*:: :->args'", "_describe 'orvane command' commands"})
    EXPECT_THAT(r.out, HasSubstr(entry));
  // The "--format" and "--token" entries above have no closing quote, so only their prefixes must
  // match. Here no monitor or account command and no --confirm option may appear.
  for (const char* absent : {"'monitor:", "'account:", "--confirm"}) EXPECT_THAT(r.out, Not(HasSubstr(absent)));
}

TEST_F(CompletionTest, BashCompletesTheFirstWordOnly) {
  const std::string script = saveScript("bash");
  // Fakes what bash sets during completion: `words` is pasted unquoted into array syntax, so
  // "orvane ''" makes two words, the second empty. The replies are printed one per line, followed
  // by `complete -p orvane` to show the registration.
  auto complete = [&](const std::string& words, int cword) {
    return shell("/bin/bash", {"--norc", "--noprofile", "-c",
                               "source '" + script + "'; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                                   std::to_string(cword) +
                                   "; _orvane_completions; printf '%s\\n' \"${COMPREPLY[@]}\"; complete -p orvane"});
  };
  auto all = complete("orvane ''", 1);
  ASSERT_EQ(all.exitCode, 0) << all.err;
  auto got = lines(all.out);
  // One reply per command plus the final `complete -p` line: 31 + 1 = 32.
  ASSERT_EQ(got.size(), kNames.size() + 1) << all.out;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.end() - 1), kNames);
  EXPECT_EQ(got.back(), "complete -F _orvane_completions orvane");

  // The prefix "d" keeps kNames order: dns, diff, d1, doctor, ddns.
  EXPECT_EQ(lines(complete("orvane d", 1).out),
            (std::vector<std::string>{"dns", "diff", "d1", "doctor", "ddns", "complete -F _orvane_completions orvane"}));
  // At word 2 there are no replies, but printf with an empty array still prints one newline, which
  // lines() keeps as "".
  EXPECT_EQ(lines(complete("orvane dns ''", 2).out),
            (std::vector<std::string>{"", "complete -F _orvane_completions orvane"}));
}

TEST_F(CompletionTest, FishOffersTheCommandsAsSubcommands) {
  const std::string script = saveScript("fish");
  // complete -C prints the candidates for the given command line; sorting both sides makes only
  // the set matter here.
  auto all = shell("/usr/bin/fish", {"--no-config", "-c", "source '" + script + "'; complete -C'orvane '"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  auto got = lines(all.out);
  std::sort(got.begin(), got.end());
  auto expected = kNames;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);

  auto some = shell("/usr/bin/fish", {"--no-config", "-c", "source '" + script + "'; complete -C'orvane tr'"});
  // Unlike the full list, this result is compared unsorted: trace before traffic.
  EXPECT_EQ(lines(some.out), (std::vector<std::string>{"trace", "traffic"}));
  // Only the first word: after a command no command names are offered (fish falls back to files).
  auto later = shell("/usr/bin/fish", {"--no-config", "-c", "source '" + script + "'; complete -C'orvane dns '"});
  EXPECT_EQ(later.exitCode, 0);
  // Any file fish offers, such as orvane.fish in the test home, passes because it is not a command
  // name.
  for (const auto& line : lines(later.out)) EXPECT_EQ(std::count(kNames.begin(), kNames.end(), line), 0) << line;
}

TEST_F(CompletionTest, ZshCompletesCommandsInAnInteractiveShell) {
  const std::string script = saveScript("zsh");
  // A real interactive zsh on a pseudo-terminal (zpty): load the script the way the
  // comment in it says, press Tab after "orvane " and read what zsh lists.
  const std::string driver = home() + "/drive.zsh";
  // The driver exits 2 without the zpty module and 3 if `_orvane` never gets registered. Each wait
  // polls at most 100 reads, sleeping 0.05 s after an empty one. The wide terminal, empty list
  // prompt and LISTMAX=0 make zsh print the whole list without paging. The raw string is split so
  // the saved script's path lands inside eval "$(<path)".
  writeFile(driver, R"ZSH(
zmodload zsh/zpty || exit 2
zpty z 'zsh -f -i'
zpty -w z 'stty rows 100 columns 200; PROMPT="%% "; unsetopt beep; autoload -Uz compinit && compinit -u -D'
zpty -w z 'zstyle ":completion:*" list-prompt ""; LISTMAX=0; eval "$(<)ZSH" + script + R"ZSH()"'
zpty -w z 'print -r -- "REGISTERED=${_comps[orvane]}"'
out=""
for i in {1..100}; do
  zpty -r -t z chunk && out+=$chunk || sleep 0.05
  [[ $out == *REGISTERED=_orvane* ]] && break
done
[[ $out == *REGISTERED=_orvane* ]] || { print -r -- "not registered: $out"; exit 3 }
zpty -w -n z $'orvane \t'
out=""
for i in {1..100}; do
  zpty -r -t z chunk && out+=$chunk || sleep 0.05
  [[ $out == *Manage\ Cloudflare\ zones\ and\ domains* ]] && break
done
zpty -d z
print -r -- "$out"
)ZSH");
  // zsh -f skips start-up files, so the driver's exit code alone decides the ASSERT.
  auto r = shell("/usr/bin/zsh", {"-f", driver});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // zsh draws its listing with terminal escapes, which would otherwise break up the substrings.
  const std::string listing = stripAnsi(r.out);
  EXPECT_THAT(listing, HasSubstr("Manage Cloudflare zones and domains"));
  EXPECT_THAT(listing, HasSubstr("Manage Workers KV key-value edge storage"));
  for (const char* name : {"config", "zones", "tunnel", "completion", "kv"}) EXPECT_THAT(listing, HasSubstr(name));
  EXPECT_THAT(listing, Not(HasSubstr("monitor")));
}

}  // namespace
}  // namespace orvane::test
