// orvane-sandbox: the API emulator as a standalone server, for demos and offline rehearsal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "sandbox.h"

namespace {

// Printed to stdout for --help and to stderr after every usage error.
constexpr const char* kUsage = R"(Usage: orvane-sandbox [options]

A local emulator of the Cloudflare v4 API subset that orvane uses.

Options:
  --port N              port on 127.0.0.1 (default 8787; 0 picks a free one)
  --token T             accepted API token (default "sandbox-token")
  --api-key K           accepted Global API Key (with --email)
  --email E             accepted account e-mail (with --api-key)
  --seed FILE           JSON seed data ({"accounts": [...], "zones": [...], ...})
  --latency MS          delay every API answer by MS milliseconds
  --no-defaults         start empty instead of with the default account and zones
  --help                show this help
)";

// Returns 1 so that main can hand the exit status straight back with `return usageError(...)`.
int usageError(const std::string& message) {
  std::cerr << "orvane-sandbox: " << message << "\n" << kUsage;
  return 1;
}

// The whole string must be consumed, so "12abc" and "" fail while "12" passes; `out` is written
// even when the result is false.
bool parseLong(const std::string& s, long& out) {
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && end && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  orvane::sandbox::Options options;
  long port = 8787;
  std::string seedFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the option's argument and moves `i` past it, so the loop skips it; returns false when
    // the option is the last word on the command line.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--no-defaults") {
      options.seedDefaults = false;
    } else if (arg == "--port") {
      // 0 is allowed so the server can pick a free port; the cast to int further down stays in
      // range because of this check.
      if (!value(v) || !parseLong(v, port) || port < 0 || port > 65535) return usageError("--port needs a port number");
    } else if (arg == "--latency") {
      if (!value(v) || !parseLong(v, options.latencyMs) || options.latencyMs < 0)
        return usageError("--latency needs milliseconds");
    } else if (arg == "--token") {
      if (!value(options.token)) return usageError("--token needs a value");
    } else if (arg == "--api-key") {
      if (!value(options.apiKey)) return usageError("--api-key needs a value");
    } else if (arg == "--email") {
      if (!value(options.email)) return usageError("--email needs a value");
    } else if (arg == "--seed") {
      if (!value(seedFile)) return usageError("--seed needs a file");
    } else {
      return usageError("unknown option " + arg);
    }
  }

  // Stays null unless --seed is given, which is how the seeding call further down knows to skip.
  orvane::sandbox::json seed;
  if (!seedFile.empty()) {
    std::ifstream in(seedFile);
    if (!in) {
      std::cerr << "orvane-sandbox: cannot read " << seedFile << "\n";
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
    seed = orvane::sandbox::json::parse(ss.str(), nullptr, false);
    if (seed.is_discarded() || !seed.is_object()) {
      std::cerr << "orvane-sandbox: " << seedFile << " is not a JSON object\n";
      return 1;
    }
  }

  // Signals are taken synchronously by a waiting thread, so stopping is ordinary code.
  // A shell starts background jobs with SIGINT ignored, which would discard it.
  std::signal(SIGINT, SIG_DFL);
  // Blocking happens before the sandbox exists, so every thread it creates inherits the mask and
  // only `sigwait` receives these signals.
  std::signal(SIGTERM, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  orvane::sandbox::Sandbox sandbox(options);
  // Seed data is loaded before the server starts, so the first request already sees it.
  if (!seed.is_null()) sandbox.seed(seed);
  try {
    sandbox.start(static_cast<int>(port));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  // `std::endl` flushes, so a script reading stdout sees the URL as soon as the server is
  // listening.
  std::cout << "orvane-sandbox listening on " << sandbox.baseUrl() << std::endl;

  int sig = 0;
  // Blocks the main thread until SIGINT or SIGTERM arrives; which one it was is not used.
  sigwait(&set, &sig);
  sandbox.stop();
  return 0;
}
