#pragma once
// BIND zone files as the DNS import and export endpoints read and write them.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sandbox.h"

namespace orvane::sandbox {

struct ZoneFileRecord {
  std::string name;     // absolute, lower-case, no trailing dot
  std::string type;     // upper-case
  std::string content;  // as the API stores it (TXT strings joined, SRV "weight port target")
  long ttl = 1;
  std::optional<long> priority;  // MX, SRV, URI
  json data;                     // SRV / CAA components, else null
  std::optional<bool> proxied;   // from a "cf_tags=cf-proxied:..." comment
  int line = 0;                  // where the record starts
};

struct ZoneFileError : std::runtime_error {
  ZoneFileError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line(line) {}
  int line;
};

// Parses $ORIGIN, $TTL, relative/absolute/@/blank owners, comments, parentheses,
// quoted and multi-string TXT, optional class and TTL in either order. Every
// resource record is returned, SOA included; throws ZoneFileError.
std::vector<ZoneFileRecord> parseZoneFile(const std::string& text, const std::string& origin);

// The zone file of a zone: a header, $ORIGIN, SOA, the apex NS records of
// nameServers, then the records grouped by type; proxied records carry the
// "cf_tags=cf-proxied:true" comment that parseZoneFile reads back.
std::string emitZoneFile(const std::string& zoneName, const json& nameServers, const json& records,
                         const std::string& exportedAt);

// Address and host-name checks shared with the record endpoints.
bool isIPv4Address(const std::string& s);
bool isIPv6Address(const std::string& s);
bool isHostname(const std::string& s);  // a trailing dot allowed
// A TTL in seconds, with BIND units (1h30m, 2d, 1w) allowed; nullopt when not one.
std::optional<long> parseTtl(const std::string& s);

}  // namespace orvane::sandbox
