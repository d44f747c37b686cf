// The floor for orvane's start-up: a program that loads the same shared libraries
// (libcurl, OpenSSL, fmt, utf8proc, libedit) and prints a version, nothing more.
// Each library is called on one path so the linker keeps it; the default path
// only prints, so a run measures process creation and dynamic loading.
#include <cstdio>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>
#include <histedit.h>
#include <openssl/crypto.h>
#include <utf8proc.h>

int main(int argc, char** argv) {
  std::string_view arg = argc > 1 ? argv[1] : "";
  if (arg == "--libs") {
    HistEvent ev;
    History* h = history_init();
    history(h, &ev, H_SETSIZE, 10);
    history_end(h);
    fmt::print("curl {}\n{}\nutf8proc {}\n", curl_version(), OpenSSL_version(OPENSSL_VERSION), utf8proc_version());
    return 0;
  }
  std::fputs(fmt::format("{}\n", "1.0.0").c_str(), stdout);
  return 0;
}
