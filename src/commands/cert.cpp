/*
 * Registers "cert list", "cert create" and "cert revoke" for Origin CA certificates. create makes
 * a private key and CSR locally, sends only the CSR with the apex and wildcard hostnames, and
 * writes the returned certificate and a key into the output folder. The local key is wiped from
 * memory on every path out of the action. list shows each certificate's expiry through
 * calendarDate, in the process's locale and time zone. revoke asks for confirmation first.
 * leadingInteger reads the --years text loosely.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <ctime>
#include <memory>
#include <optional>
#include <regex>

#include <openssl/crypto.h>

#include "api/cert.h"
#include "api/client.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "platform/process.h"
#include "utils/csr.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/prompts.h"
#include "utils/terminal.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using api::client;
using namespace utils;

// Used when --years gives no number or gives 0.
constexpr long long DEFAULT_YEARS = 15;

// The leading whole number of text (blanks and a sign allowed), as parseInt reads it.
std::optional<long long> leadingInteger(const std::string& text) {
  // Skips leading blanks and takes one optional sign: "  12abc" gives 12, "-3" gives -3, and "x"
  // or a lone "+" gives nullopt.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t start = i;
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Stops before value * 10 could overflow long long; any digits after that are ignored.
    if (value > 1'000'000'000'000LL) break;  // far past any validity the API takes
    value = value * 10 + (text[i] - '0');
  }
  // No digits after the blanks and sign means no number.
  if (i == start) return std::nullopt;
  return negative ? -value : value;
}

// A calendar date in the process's locale and time zone; the text itself when it
// is no timestamp we can read.
std::string calendarDate(const std::string& stamp) {
  // Accepts a date with an optional time after T or a blank, an optional fraction (dropped), an
  // optional Z or ±hh[:]mm offset and an optional trailing " UTC".
  static const std::regex re(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?\s*(Z|[+-]\d{2}:?\d{2})?(?:\s+UTC)?$)");
  std::smatch m;
  if (!std::regex_match(stamp, m, re)) return stamp;
  using namespace std::chrono;
  const year_month_day ymd{year{std::stoi(m[1])}, month{static_cast<unsigned>(std::stoi(m[2]))},
                           day{static_cast<unsigned>(std::stoi(m[3]))}};
  // Dates that do not exist, such as month 13 or day 31 in a 30-day month, return the text
  // unchanged. Hours and minutes are not range-checked and are simply added.
  if (!ymd.ok()) return stamp;
  auto at = sys_days{ymd} + hours{m[4].matched ? std::stoi(m[4]) : 0} + minutes{m[5].matched ? std::stoi(m[5]) : 0} +
            seconds{m[6].matched ? std::stoi(m[6]) : 0};
  if (m[7].matched && m[7].str() != "Z") {
    std::string z = m[7].str();
    z.erase(std::remove(z.begin(), z.end(), ':'), z.end());
    // The offset becomes minutes: "+05:30" turns into "+0530", then 5*60+30 = 330. That is
    // subtracted, so 10:00+05:30 becomes 04:30 UTC.
    const int offset = std::stoi(z.substr(1, 2)) * 60 + std::stoi(z.substr(3, 2));
    at -= minutes{z[0] == '-' ? -offset : offset};
  }
  // The time is cast to the system clock's duration before the time_t conversion.
  const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(at));
  // Converts to the process's local time zone; a null result returns the original text.
  const std::tm* local = std::localtime(&t);
  if (!local) return stamp;
  // The bare C locale's %x has a two-digit year; give such users an unambiguous date.
  const char* locale = std::setlocale(LC_TIME, nullptr);
  const std::string name = locale ? locale : "C";
  // "C", "POSIX" and names such as "C.UTF-8" all count as the plain C locale.
  const bool plainC = name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
  const char* format = plainC ? "%m/%d/%Y" : "%x";
  char buf[128];
  // strftime returns 0 when the text does not fit in buf, and then the original stamp is returned.
  if (std::strftime(buf, sizeof buf, format, local) == 0) return stamp;
  return buf;
}

std::string expiryText(const json& cert) {
  // A missing or null expires_on shows "N/A".
  if (!cert.is_object() || !cert.contains("expires_on") || cert["expires_on"].is_null()) return "N/A";
  return calendarDate(toText(cert["expires_on"]));
}

// Drops a key from memory once it is on disk.
void wipe(std::string& secret) {
  // OPENSSL_cleanse overwrites the bytes in a way the compiler keeps, and clear then empties the
  // string.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

void registerCertCommands(CLI::App& root) {
  CLI::App* cert = addGroup(root, "cert", "Manage free 15-year Cloudflare Origin CA SSL certificates for origin servers");

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*cert, "list", "List active Origin CA certificates");
    addArgument(cmd, "domain", *domain, "Domain name", false);
    setAction(cmd, [domain] {
      auto spinner = createSpinner("Fetching Origin CA certificates...");
      spinner->start();
      json certs;
      try {
        // With no domain argument, the list call gets an empty zone id.
        certs = api::listOriginCertificates(domain->empty() ? std::string() : client.getZoneId(*domain));
      } catch (...) {
        spinner->fail("Failed to fetch certificates.");
        throw;
      }
      spinner->stop();
      if (!certs.is_array() || certs.empty()) {
        info("No Origin CA certificates found.");
        info("Create one with: orvane cert create <domain>");
        return;
      }
      if (outputFormat() == "json") {
        output(certs, {"json"});
        return;
      }
      json rows = json::array();
      // Hostnames are joined with ", ", and the type defaults to "RSA".
      for (const auto& c : certs)
        rows.push_back({{"id", field(c, "id")},
                        {"hostnames", joinList(c.value("hostnames", json()), ", ", "")},
                        {"expires", expiryText(c)},
                        {"type", field(c, "request_type", "RSA")}});
      output(rows, {outputFormat(),
                    {"Certificate ID", "Hostnames", "Expires On", "Type"},
                    {"id", "hostnames", "expires", "type"}});
    });
  }

  {
    struct CreateOptions {
      std::string domain;
      std::string years;
      std::string outputDir;
    };
    auto o = std::make_shared<CreateOptions>();
    auto* cmd = addCommand(*cert, "create", "Generate an instant 15-year Origin SSL certificate and private key");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addValueOption(cmd, "-y,--years", "<number>", o->years, "Validity period in years (default: 15)", "15");
    addValueOption(cmd, "-o,--output-dir", "<path>", o->outputDir, "Directory to save .pem and .key files", ".");
    setAction(cmd, [o] {
      // The domain names the two files; a path in it must not reach outside the folder.
      if (!validateDomain(o->domain)) throw ValidationError("Invalid domain name format: \"" + o->domain + "\"");
      // Both no number and 0 become 15 years. Trailing text is ignored, so "10y" gives 10.
      long long years = leadingInteger(o->years).value_or(0);
      if (years == 0) years = DEFAULT_YEARS;
      // Leap days are not counted: 15 years is sent as 5475 days.
      const long long days = years * 365;
      // The apex and its wildcard, e.g. example.com and *.example.com.
      const std::vector<std::string> hostnames{o->domain, "*." + o->domain};
      const std::string requestType = "origin-rsa";

      auto spinner = createSpinner("Generating " + std::to_string(years) + "-year Origin CA certificate for " +
                                   cyan(hostnames[0] + ", " + hostnames[1]) + "...");
      spinner->start();
      KeyAndRequest local;
      json issued;
      try {
        // The Origin CA signs a request; the private key is made here and never sent.
        local = generateKeyAndCsr(hostnames, keyKindFor(requestType));
        // Only the CSR is sent to the API. If key generation throws, privateKeyPem may still be
        // empty, and wipe allows for that.
        issued = api::createOriginCertificate(hostnames, local.csrPem, days, requestType);
      } catch (...) {
        // The key is wiped before the rethrow, so a failed request leaves no key text in this
        // string.
        wipe(local.privateKeyPem);
        spinner->fail("Failed to generate origin certificate.");
        throw;
      }
      spinner->succeed("Origin CA certificate created successfully!");

      // The paths are made absolute, so the saved-file lines and config snippets show full paths.
      const std::string certPath = platform::absolutePath(o->outputDir + "/" + o->domain + ".pem");
      const std::string keyPath = platform::absolutePath(o->outputDir + "/" + o->domain + ".key");
      try {
        // The answer must hold a non-empty certificate string; otherwise the error goes through
        // the same wipe-and-fail path as a failed write.
        if (!issued.is_object() || !issued.contains("certificate") || !issued["certificate"].is_string() ||
            issued["certificate"].get<std::string>().empty())
          throw std::runtime_error("The answer holds no certificate");
        // The certificate is written with mode 0644 and the key with 0600.
        platform::writeFileSecure(certPath, issued["certificate"].get<std::string>(), 0644);
        const json& given = issued.contains("private_key") ? issued["private_key"] : json();
        // A non-empty private_key in the answer is written in place of the local key, and the
        // local key is still wiped afterwards.
        if (given.is_string() && !given.get<std::string>().empty())
          platform::writeFileSecure(keyPath, given.get<std::string>(), 0600);
        else
          platform::writeFileSecure(keyPath, local.privateKeyPem, 0600);
      } catch (...) {
        wipe(local.privateKeyPem);
        spinner->fail("Failed to generate origin certificate.");
        throw;
      }
      // The success path wipes the key after both files are written.
      wipe(local.privateKeyPem);

      success("\nSaved certificate to: " + bold(green(certPath)));
      success("Saved private key to:  " + bold(green(keyPath)));
      // The expiry comes from the issued answer and shows "N/A" when it is missing.
      info("Expires on: " + expiryText(issued));
      log(bold("\nDrop-in Nginx Configuration:"));
      log(grey("ssl_certificate     " + certPath + ";"));
      log(grey("ssl_certificate_key " + keyPath + ";"));
      log(bold("\nDrop-in Caddy Configuration:"));
      log(grey("tls " + certPath + " " + keyPath));
      log("");
    });
  }

  {
    auto id = std::make_shared<std::string>();
    auto* cmd = addCommand(*cert, "revoke", "Revoke an Origin CA certificate");
    addArgument(cmd, "certificate-id", *id, "Certificate ID");
    setAction(cmd, [id] {
      // The prompt defaults to no, and confirmed() skips it.
      if (!confirmed() &&
          !confirmAction("Are you sure you want to revoke Origin CA certificate " + red(*id) + "?", false)) {
        info("Revoke operation cancelled.");
        return;
      }
      auto spinner = createSpinner("Revoking certificate " + *id + "...");
      spinner->start();
      try {
        // The result is not used; only a thrown error stops the success line.
        api::revokeOriginCertificate(*id);
      } catch (...) {
        spinner->fail("Failed to revoke certificate.");
        throw;
      }
      spinner->succeed("Certificate " + cyan(*id) + " revoked successfully.");
    });
  }
}

}  // namespace orvane::commands
