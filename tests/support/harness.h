#pragma once
// End-to-end harness: an in-process sandbox on a free port, a temp HOME, and
// runners for the real orvane binary (pipes, or a pseudo-terminal).
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace orvane::test {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // laid over the fixture's environment; "" value unsets
  std::string stdinData;                   // fed then closed
  std::string cwd;                         // default: the temp HOME
};

// Runs a binary with exactly the given environment (no inheritance).
RunResult runProcess(const std::string& binary, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& stdinData,
                     const std::string& cwd);

// A process on a pseudo-terminal (80x24 unless given).
class PtySession {
 public:
  PtySession(const std::string& binary, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::string& cwd, int cols = 100, int rows = 30);
  ~PtySession();
  // Waits until the accumulated output (ANSI codes stripped) contains text; false on timeout.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void send(const std::string& keys);
  // Waits for exit; returns the exit code (-1 on timeout, after killing it).
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::string output() const;      // everything read, raw
  std::string plainOutput() const; // ANSI codes stripped

 private:
  void pump(int timeoutMs);
  int fd_ = -1;
  int pid_ = -1;
  int exitCode_ = -1;
  bool exited_ = false;
  std::string out_;
};

std::string stripAnsi(const std::string& s);

// Fixture: sandbox + temp HOME + default credentials (CLOUDFLARE_API_TOKEN = the sandbox token).
class OrvaneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  sandbox::Sandbox& sandbox() { return *sandbox_; }
  const std::string& home() const { return home_; }
  // Base environment: HOME, PATH, CLOUDFLARE_API_BASE_URL, CLOUDFLARE_API_TOKEN,
  // ORVANE_TIME_SCALE=0, TERM=dumb, no colour settings.
  std::map<std::string, std::string>& env() { return env_; }

  RunResult run(const std::vector<std::string>& args, const std::string& stdinData = "");
  RunResult run(const RunOptions& options);
  std::unique_ptr<PtySession> pty(const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& extraEnv = {});
  std::string configPath() const { return home_ + "/.orvane/config.json"; }
  void writeFile(const std::string& path, const std::string& content) const;
  std::string readFile(const std::string& path) const;

  // Override before SetUp to change sandbox options.
  virtual sandbox::Options sandboxOptions() const { return {}; }

 private:
  std::unique_ptr<sandbox::Sandbox> sandbox_;
  std::string home_;
  std::map<std::string, std::string> env_;
};

}  // namespace orvane::test
