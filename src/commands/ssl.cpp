/*
 * Registers the ssl subcommands show, set, certs, universal and verify, each mapping a domain to a
 * zone id and calling one api function. The read commands go through fetchWithSpinner, which holds
 * the shared start, fail-and-rethrow and stop steps. Set runs its own spinner because it ends with
 * a success message. Results print as raw JSON when the output format is json. Otherwise they
 * print as property/value rows or per-item tables built with field, firstField and joinList.
 */
#include <algorithm>
#include <memory>

#include "api/client.h"
#include "api/ssl.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/validators.h"

namespace orvane::commands {

namespace {

using api::client;
using namespace utils;

std::string supportedModes() {
  std::string out;
  // Comma-separated VALID_SSL_MODES, used in the error message of set.
  for (auto m : VALID_SSL_MODES) out += (out.empty() ? "" : ", ") + std::string(m);
  return out;
}

// Runs fetch under a spinner that stops silently, or fails with failText.
template <typename F>
json fetchWithSpinner(const std::string& text, const std::string& failText, F&& fetch) {
  // fetch runs inside the try, so a failing zone lookup inside the lambda also marks the spinner
  // failed; the result is returned only after stop.
  auto spinner = createSpinner(text);
  spinner->start();
  json result;
  try {
    result = fetch();
  } catch (...) {
    spinner->fail(failText);
    throw;
  }
  spinner->stop();
  return result;
}

// The first of keys holding a truthy value, as text; "N/A" when none does.
std::string firstField(const json& entry, std::initializer_list<const char*> keys) {
  if (!entry.is_object()) return "N/A";
  // Keys are tried in the given order, so {"cert_pack_uuid", "id"} prefers the pack id and falls
  // back to id.
  for (const char* k : keys)
    if (entry.contains(k) && truthy(entry[k])) return toText(entry[k]);
  return "N/A";
}

}  // namespace

void registerSSLCommands(CLI::App& root) {
  CLI::App* ssl = addGroup(root, "ssl", "Manage SSL/TLS encryption settings and certificates");

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*ssl, "show", "Show current SSL encryption mode for a domain");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      const std::string& d = *domain;
      json setting = fetchWithSpinner("Fetching SSL setting for " + d + "...",
                                      "Failed to fetch SSL setting for " + d + ".",
                                      [&] { return api::getSSLSetting(client.getZoneId(d)); });
      if (outputFormat() == "json") {
        output(setting, {"json"});
        return;
      }
      auto row = [](const std::string& p, const std::string& v) { return json{{"property", p}, {"value", v}}; };
      json rows = json::array({row("Domain", d), row("SSL Mode", field(setting, "value", "N/A")),
                               row("Editable", yesNo(setting.value("editable", json()))),
                               row("Modified On", field(setting, "modified_on", "N/A"))});
      output(rows, {outputFormat(), {"Property", "Value"}, {"property", "value"}});
    });
  }

  {
    struct SetOptions {
      std::string domain, mode;
    };
    auto o = std::make_shared<SetOptions>();
    auto* cmd = addCommand(*ssl, "set", "Set SSL encryption mode (off, flexible, full, strict)");
    addArgument(cmd, "domain", o->domain, "Domain name");
    addArgument(cmd, "mode", o->mode, "SSL mode (off, flexible, full, strict)");
    setAction(cmd, [o] {
      // Input is trimmed and lowercased first, so " Full " is checked and sent as "full"; the
      // error message still quotes the original text.
      const std::string mode = toLower(trim(o->mode));
      if (std::find(VALID_SSL_MODES.begin(), VALID_SSL_MODES.end(), mode) == VALID_SSL_MODES.end())
        throw ValidationError("Invalid SSL mode \"" + o->mode + "\". Supported modes: " + supportedModes());
      auto spinner = createSpinner("Setting SSL mode to \"" + mode + "\" for " + o->domain + "...");
      spinner->start();
      json updated;
      try {
        updated = api::setSSLSetting(client.getZoneId(o->domain), mode);
      } catch (...) {
        spinner->fail("Failed to update SSL mode for " + o->domain + ".");
        throw;
      }
      spinner->succeed("SSL mode for " + o->domain + " set to \"" + mode + "\".");
      // Outside JSON mode, only the success line is printed.
      if (outputFormat() == "json") output(updated, {"json"});
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*ssl, "certs", "List custom SSL/TLS certificates configured for a domain");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      const std::string& d = *domain;
      json certs = fetchWithSpinner("Fetching custom certificates for " + d + "...",
                                    "Failed to fetch custom certificates for " + d + ".",
                                    [&] { return api::listCustomCertificates(client.getZoneId(d)); });
      // A non-array or empty list ends here, so JSON output never prints an empty list.
      if (!certs.is_array() || certs.empty()) {
        info("No custom certificates found for " + d + ".");
        return;
      }
      if (outputFormat() == "json") {
        output(certs, {"json"});
        return;
      }
      json rows = json::array();
      for (const auto& c : certs)
        rows.push_back({{"id", field(c, "id")},
                        {"hosts", joinList(c.value("hosts", json()))},
                        {"issuer", field(c, "issuer", "N/A")},
                        {"status", field(c, "status", "N/A")},
                        {"expires", field(c, "expires_on", "N/A")}});
      output(rows, {outputFormat(),
                    {"ID", "Hosts", "Issuer", "Status", "Expires On"},
                    {"id", "hosts", "issuer", "status", "expires"}});
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*ssl, "universal", "Show Universal SSL status for a domain");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      const std::string& d = *domain;
      json settings = fetchWithSpinner("Fetching Universal SSL status for " + d + "...",
                                       "Failed to fetch Universal SSL status for " + d + ".",
                                       [&] { return api::getUniversalSSL(client.getZoneId(d)); });
      if (outputFormat() == "json") {
        output(settings, {"json"});
        return;
      }
      const json enabled = settings.is_object() ? settings.value("enabled", json()) : json();
      info("Domain: " + d);
      // Anything but a JSON boolean true prints as Disabled, including a missing field or the
      // string "true".
      info(std::string("Universal SSL: ") + (enabled.is_boolean() && enabled.get<bool>() ? "Enabled" : "Disabled"));
    });
  }

  {
    auto domain = std::make_shared<std::string>();
    auto* cmd = addCommand(*ssl, "verify", "Show SSL certificate verification status and validation records");
    addArgument(cmd, "domain", *domain, "Domain name");
    setAction(cmd, [domain] {
      const std::string& d = *domain;
      json result = fetchWithSpinner("Fetching SSL verification status for " + d + "...",
                                     "Failed to fetch SSL verification for " + d + ".",
                                     [&] { return api::getSSLVerification(client.getZoneId(d)); });
      // A null result or an empty array counts as nothing found. An empty object does not, and
      // goes on to print one row of "N/A" cells.
      if (result.is_null() || (result.is_array() && result.empty())) {
        info("No SSL verification records found for " + d + ".");
        return;
      }
      if (outputFormat() == "json") {
        output(result, {"json"});
        return;
      }
      // A single object is wrapped in a one-element array, so both response shapes share the row
      // loop.
      const json entries = result.is_array() ? result : json::array({result});
      json rows = json::array();
      for (const auto& e : entries) {
        // verification_info is dumped as compact JSON only when it is truthy; otherwise the cell
        // reads "N/A".
        const bool hasInfo = e.is_object() && e.contains("verification_info") && truthy(e["verification_info"]);
        // Pack and status each fall back to a second key when the first is absent or not truthy.
        rows.push_back({{"pack", firstField(e, {"cert_pack_uuid", "id"})},
                        {"hostname", firstField(e, {"hostname"})},
                        {"status", firstField(e, {"verification_status", "status"})},
                        {"type", firstField(e, {"verification_type"})},
                        {"info", hasInfo ? dumpCompact(e["verification_info"]) : std::string("N/A")}});
      }
      output(rows, {outputFormat(),
                    {"Cert Pack ID", "Hostname", "Status", "Verification Type", "Verification Info"},
                    {"pack", "hostname", "status", "type", "info"}});
    });
  }
}

}  // namespace orvane::commands
