/*
 * Registers the dns group with list, show, add, update, delete, export, import and scan
 * subcommands. Each resolves the domain to a zone ID through client.getZoneId and calls the
 * matching api function. Parsed options land in a per-command struct held by shared_ptr, which the
 * action lambda captures. Network steps run under a spinner that is failed or stopped before the
 * exception is rethrown. Results print as raw JSON or as a table or info lines depending on
 * outputFormat. leadingWholeNumber and numberOrNull turn typed TTL and priority text into numbers,
 * and readTextFile and writeTextFile move zone files for import and export.
 */
#include "commands/dns.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "api/client.h"
#include "api/dns.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "platform/process.h"
#include "utils/errors.h"
#include "utils/formatter.h"
#include "utils/logger.h"
#include "utils/prompts.h"
#include "utils/validators.h"

namespace orvane::commands {

// Example: "  -42abc" skips the blanks, reads the minus, then 4 and 2, and returns -42. "+" alone
// or "x1" give nullopt, because a digit must come right after the optional sign.
std::optional<long long> leadingWholeNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Saturate rather than overflow; the API refuses such values anyway.
    if (value > (9'000'000'000'000'000'000LL - 9) / 10) break;
    value = value * 10 + (text[i] - '0');
  }
  // A negative zero is just 0, so "-0" returns 0.
  return negative ? -value : value;
}

std::string ttlText(const json& record) {
  // A missing or null TTL and a non-object record all show "Auto".
  if (!record.is_object() || !record.contains("ttl") || record["ttl"].is_null()) return "Auto";
  const json& ttl = record["ttl"];
  // Only a numeric 1 counts as automatic; a string "1" falls through to toText.
  if (ttl.is_number() && ttl.get<double>() == 1) return "Auto";
  return toText(ttl);
}

namespace {

using api::client;
using namespace utils;

namespace fs = std::filesystem;

// Returned rather than thrown, so callers write throw typeError(...).
ValidationError typeError(const std::string& type) {
  return ValidationError("Unsupported DNS record type: \"" + type + "\"");
}

// Text without leading digits becomes JSON null: "abc" → null, "10" → 10.
json numberOrNull(const std::string& text) {
  auto n = leadingWholeNumber(text);
  return n ? json(*n) : json(nullptr);
}

std::string readTextFile(const std::string& path) {
  std::error_code ec;
  // Checked first so a directory gets its own message. If the check itself fails, ec is set and it
  // returns false, and the open below then reports the error.
  if (fs::is_directory(path, ec)) throw std::runtime_error("Cannot read " + path + ": it is a directory");
  // Binary mode keeps the bytes exactly as stored, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  // bad() reports a read error that happened while the buffer was copied.
  if (in.bad()) throw std::runtime_error("Cannot read " + path);
  return text.str();
}

void writeTextFile(const std::string& path, const std::string& text) {
  // trunc discards any existing content of the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write " + path);
  out << text;
  // Closing before the check makes a failed flush of buffered text show up as an error.
  out.close();
  if (!out) throw std::runtime_error("Cannot write " + path);
}

void registerList(CLI::App& dns) {
  struct Options {
    std::string domain;
    std::optional<std::string> type, name;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(dns, "list", "List DNS records for a domain");
  addArgument(cmd, "domain", o->domain, "Domain name");
  addValueOption(cmd, "--type", "<type>", o->type, "Filter records by DNS type (e.g. A, CNAME, TXT)");
  addValueOption(cmd, "--name", "<name>", o->name, "Filter records by name / hostname");
  setAction(cmd, [o] {
    auto spinner = createSpinner("Fetching DNS records for " + o->domain + "...");
    spinner->start();
    json records;
    try {
      json params = json::object();
      // The type filter is upper-cased so --type cname matches; the name filter is sent as typed.
      if (o->type) params["type"] = toUpper(*o->type);
      if (o->name) params["name"] = *o->name;
      // The zone lookup is inside the try, so an unknown domain also marks the spinner as failed.
      records = api::listDNSRecords(client.getZoneId(o->domain), params);
    } catch (...) {
      spinner->fail("Failed to fetch DNS records for " + o->domain + ".");
      throw;
    }
    spinner->stop();
    // A non-array result is reported the same way as an empty list.
    if (!records.is_array() || records.empty()) {
      info("No DNS records found for " + o->domain + ".");
      return;
    }
    if (outputFormat() == "json") {
      output(records, {"json"});
      return;
    }
    json rows = json::array();
    // field reads each member as text, proxied goes through yesNo and the TTL through ttlText.
    for (const auto& r : records)
      rows.push_back({{"type", field(r, "type")},
                      {"name", field(r, "name")},
                      {"content", field(r, "content")},
                      {"ttl", ttlText(r)},
                      {"proxied", yesNo(r.value("proxied", json()))},
                      {"id", field(r, "id")}});
    output(rows, {outputFormat(), {"Type", "Name", "Content", "TTL", "Proxied", "ID"},
                  {"type", "name", "content", "ttl", "proxied", "id"}});
  });
}

void registerShow(CLI::App& dns) {
  struct Options {
    std::string domain, recordId;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(dns, "show", "Show details for a specific DNS record");
  addArgument(cmd, "domain", o->domain, "Domain name");
  addArgument(cmd, "record-id", o->recordId, "DNS record ID");
  setAction(cmd, [o] {
    auto spinner = createSpinner("Fetching DNS record " + o->recordId + "...");
    spinner->start();
    json record;
    try {
      record = api::getDNSRecord(client.getZoneId(o->domain), o->recordId);
    } catch (...) {
      spinner->fail("Failed to fetch DNS record " + o->recordId + ".");
      throw;
    }
    spinner->stop();
    if (outputFormat() == "json") {
      output(record, {"json"});
      return;
    }
    // Guarded so a non-object response does not throw from value().
    const json ttl = record.is_object() ? record.value("ttl", json()) : json();
    const bool autoTtl = ttl.is_number() && ttl.get<double>() == 1;
    auto row = [](const std::string& p, const std::string& v) { return json{{"property", p}, {"value", v}}; };
    const std::string comment = field(record, "comment");
    json rows = json::array({
        row("ID", field(record, "id")),
        row("Type", field(record, "type")),
        row("Name", field(record, "name")),
        row("Content", field(record, "content")),
        row("TTL", autoTtl ? "Auto (1)" : ttlText(record)),
        row("Proxied", yesNo(record.is_object() ? record.value("proxied", json()) : json())),
        row("Priority", field(record, "priority", "N/A")),
        row("Comment", comment.empty() ? "N/A" : comment),
        row("Created On", field(record, "created_on", "N/A")),
        row("Modified On", field(record, "modified_on", "N/A")),
    });
    output(rows, {outputFormat(), {"Property", "Value"}, {"property", "value"}});
  });
}

void registerAdd(CLI::App& dns) {
  struct Options {
    std::string domain, type, name, content, ttl;
    bool proxied = false;
    std::optional<std::string> priority;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(dns, "add", "Add a new DNS record");
  addArgument(cmd, "domain", o->domain, "Domain name");
  // Empty defaults combined with required() mean these values always come from the command line.
  addValueOption(cmd, "--type", "<type>", o->type, "Record type (A, AAAA, CNAME, TXT, MX, etc.)", "")->required();
  addValueOption(cmd, "--name", "<name>", o->name, "Host or subdomain name", "")->required();
  addValueOption(cmd, "--content", "<content>", o->content, "Record content / IP / target", "")->required();
  addValueOption(cmd, "--ttl", "<ttl>", o->ttl, "Time to live in seconds (1 for auto)", "1");
  addFlag(cmd, "--proxied", o->proxied, "Enable Cloudflare proxy");
  addValueOption(cmd, "--priority", "<priority>", o->priority, "Priority for MX / SRV records");
  setAction(cmd, [o] {
    // The type is checked before the spinner starts and before any network call.
    if (!validateRecordType(o->type)) throw typeError(o->type);
    const std::string TYPE = toUpper(o->type);
    auto spinner = createSpinner("Adding " + TYPE + " record to " + o->domain + "...");
    spinner->start();
    json created;
    try {
      const std::string zoneId = client.getZoneId(o->domain);
      // The TTL falls back to 1 when the text has no leading digits or reads as zero: "300s" →
      // 300, "auto" → 1, "0" → 1.
      const auto ttl = leadingWholeNumber(o->ttl);
      json record = {{"type", TYPE},
                     {"name", o->name},
                     {"content", o->content},
                     {"ttl", ttl && *ttl != 0 ? *ttl : 1},
                     {"proxied", o->proxied}};
      // Priority is sent only when given; text without leading digits is sent as null.
      if (o->priority) record["priority"] = numberOrNull(*o->priority);
      created = api::createDNSRecord(zoneId, record);
    } catch (...) {
      spinner->fail("Failed to create DNS record for " + o->domain + ".");
      throw;
    }
    // The message uses the type and name returned by the API, not the options as typed.
    spinner->succeed("DNS record " + field(created, "type") + " " + field(created, "name") + " created successfully.");
    if (outputFormat() == "json") {
      output(created, {"json"});
      return;
    }
    info("Record ID: " + field(created, "id"));
    info("Target: " + field(created, "content"));
    info("Proxied: " + yesNo(created.is_object() ? created.value("proxied", json()) : json()));
  });
}

void registerUpdate(CLI::App& dns) {
  struct Options {
    std::string domain, recordId;
    std::optional<std::string> type, name, content, ttl, priority;
    // The two flags only register with the parser; the action reads the tri-state proxied.
    bool proxiedFlag = false, noProxiedFlag = false;
    std::optional<bool> proxied;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(dns, "update", "Update an existing DNS record");
  addArgument(cmd, "domain", o->domain, "Domain name");
  addArgument(cmd, "record-id", o->recordId, "DNS record ID");
  addValueOption(cmd, "--type", "<type>", o->type, "New record type");
  addValueOption(cmd, "--name", "<name>", o->name, "New hostname");
  addValueOption(cmd, "--content", "<content>", o->content, "New target / content");
  addValueOption(cmd, "--ttl", "<ttl>", o->ttl, "New TTL (1 for auto)");
  // Both flags feed one tri-state as they are parsed, so the last one given wins.
  addFlag(cmd, "--proxied", o->proxiedFlag, "Enable proxy")->trigger_on_parse()->each([o](const std::string&) {
    o->proxied = true;
  });
  addFlag(cmd, "--no-proxied", o->noProxiedFlag, "Disable proxy")->trigger_on_parse()->each([o](const std::string&) {
    o->proxied = false;
  });
  addValueOption(cmd, "--priority", "<priority>", o->priority, "New priority for MX/SRV");
  setAction(cmd, [o] {
    // The type is checked only when --type was given, before any network call.
    if (o->type && !validateRecordType(*o->type)) throw typeError(*o->type);
    auto spinner = createSpinner("Updating DNS record " + o->recordId + "...");
    spinner->start();
    json updated;
    try {
      const std::string zoneId = client.getZoneId(o->domain);
      // Only given options enter the update. An empty --name or --content is skipped, while an
      // empty --ttl or --priority is sent as null because numberOrNull finds no digits.
      json update = json::object();
      if (o->type) update["type"] = toUpper(*o->type);
      if (o->name && !o->name->empty()) update["name"] = *o->name;
      if (o->content && !o->content->empty()) update["content"] = *o->content;
      if (o->ttl) update["ttl"] = numberOrNull(*o->ttl);
      // proxied is written only when one of the two flags was given, so otherwise the record keeps
      // its current setting.
      if (o->proxied) update["proxied"] = *o->proxied;
      if (o->priority) update["priority"] = numberOrNull(*o->priority);
      updated = api::updateDNSRecord(zoneId, o->recordId, update);
    } catch (...) {
      spinner->fail("Failed to update DNS record " + o->recordId + ".");
      throw;
    }
    spinner->succeed("DNS record " + o->recordId + " updated successfully.");
    if (outputFormat() == "json") {
      output(updated, {"json"});
      return;
    }
    info("Name: " + field(updated, "name"));
    info("Content: " + field(updated, "content"));
    info("Proxied: " + yesNo(updated.is_object() ? updated.value("proxied", json()) : json()));
  });
}

void registerDelete(CLI::App& dns) {
  struct Options {
    std::string domain, recordId;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(dns, "delete", "Delete a DNS record");
  addArgument(cmd, "domain", o->domain, "Domain name");
  addArgument(cmd, "record-id", o->recordId, "DNS record ID");
  setAction(cmd, [o] {
    // The zone is resolved before the confirmation prompt, so an unknown domain fails without
    // asking.
    const std::string zoneId = client.getZoneId(o->domain);
    if (!confirmed() &&
        !confirmAction("Are you sure you want to delete DNS record " + o->recordId + " from " + o->domain + "?", false)) {
      info("Delete operation cancelled.");
      return;
    }
    auto spinner = createSpinner("Deleting DNS record " + o->recordId + "...");
    spinner->start();
    try {
      api::deleteDNSRecord(zoneId, o->recordId);
    } catch (...) {
      // On failure the spinner is only stopped, and the caught error propagates unchanged.
      spinner->stop();
      throw;
    }
    spinner->succeed("DNS record " + o->recordId + " deleted successfully.");
  });
}

void registerExport(CLI::App& dns) {
  struct Options {
    std::string domain;
    std::optional<std::string> output;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(dns, "export", "Export DNS records as a BIND format zone file");
  addArgument(cmd, "domain", o->domain, "Domain name");
  addValueOption(cmd, "--output", "<file>", o->output, "Output file path (default prints to stdout)");
  setAction(cmd, [o] {
    auto spinner = createSpinner("Exporting DNS records for " + o->domain + "...");
    spinner->start();
    std::string text;
    std::string resolved;
    try {
      // get<std::string> expects the API result to be a JSON string; any other type throws inside
      // the try and fails the spinner.
      text = api::exportDNSRecords(client.getZoneId(o->domain)).get<std::string>();
      spinner->stop();
      if (o->output) {
        // A relative path is resolved first so the success message shows the full path.
        resolved = platform::absolutePath(*o->output);
        writeTextFile(resolved, text);
      }
    } catch (...) {
      spinner->fail("Failed to export DNS records for " + o->domain + ".");
      throw;
    }
    if (o->output)
      success("DNS records exported to " + resolved);
    else
      log(text);
  });
}

void registerImport(CLI::App& dns) {
  struct Options {
    std::string domain, file;
    bool proxied = false;
  };
  auto o = std::make_shared<Options>();
  auto* cmd = addCommand(dns, "import", "Import DNS records from a BIND format file");
  addArgument(cmd, "domain", o->domain, "Domain name");
  addArgument(cmd, "file", o->file, "Path to BIND zone file");
  addFlag(cmd, "--proxied", o->proxied, "Proxy imported records where applicable");
  setAction(cmd, [o] {
    // Existence is checked and the file read before the spinner starts, so file errors surface
    // without one.
    const std::string path = platform::absolutePath(o->file);
    std::error_code ec;
    if (!fs::exists(path, ec))
      throw ValidationError("File not found: " + path);
    const std::string text = readTextFile(path);
    auto spinner = createSpinner("Importing DNS records into " + o->domain + "...");
    spinner->start();
    json result;
    try {
      json options = json::object();
      // proxied is sent only when the flag is set; otherwise options stays an empty object.
      if (o->proxied) options["proxied"] = true;
      result = api::importDNSRecords(client.getZoneId(o->domain), text, options);
    } catch (...) {
      spinner->fail("Failed to import DNS records into " + o->domain + ".");
      throw;
    }
    spinner->succeed("DNS records imported successfully.");
    if (outputFormat() == "json") {
      output(result, {"json"});
      return;
    }
    // "N/A" appears when the result lacks these counts.
    info("Records added: " + field(result, "recs_added", "N/A"));
    info("Total records parsed: " + field(result, "total_records_parsed", "N/A"));
  });
}

void registerScan(CLI::App& dns) {
  auto domain = std::make_shared<std::string>();
  auto* cmd = addCommand(dns, "scan", "Trigger Cloudflare automatic DNS scan for common records");
  addArgument(cmd, "domain", *domain, "Domain name");
  setAction(cmd, [domain] {
    auto spinner = createSpinner("Scanning DNS records for " + *domain + "...");
    spinner->start();
    json result;
    try {
      result = api::scanDNSRecords(client.getZoneId(*domain));
    } catch (...) {
      spinner->fail("Failed to initiate DNS scan for " + *domain + ".");
      throw;
    }
    spinner->succeed("DNS scan initiated for " + *domain + ".");
    info("Discovered records will be populated into your DNS table.");
    // The count is shown only when recs_added is present and truthy, so a zero or missing count
    // prints nothing.
    const json added = result.is_object() ? result.value("recs_added", json()) : json();
    if (truthy(added)) info("Records found: " + toText(added));
  });
}

}  // namespace

void registerDNSCommands(CLI::App& root) {
  CLI::App* dns = addGroup(root, "dns", "Manage DNS records for your domains");
  registerList(*dns);
  registerShow(*dns);
  registerAdd(*dns);
  registerUpdate(*dns);
  registerDelete(*dns);
  registerExport(*dns);
  registerImport(*dns);
  registerScan(*dns);
}

}  // namespace orvane::commands
