#pragma once
// DNS record, zone-file and scan operations; each returns the envelope's result
// and throws std::runtime_error for a missing or malformed argument.
#include <string>

#include "utils/json.h"

namespace orvane::api {

// params.page given: that one page; otherwise every page (25 per page).
json listDNSRecords(const std::string& zoneId, const json& params = json::object());
json getDNSRecord(const std::string& zoneId, const std::string& recordId);
// record needs type, name and content; see buildDNSRecordBody for the rest.
json createDNSRecord(const std::string& zoneId, const json& record);
// PATCH: only the fields the record has are sent.
json updateDNSRecord(const std::string& zoneId, const std::string& recordId, const json& record);
json deleteDNSRecord(const std::string& zoneId, const std::string& recordId);

// The zone file as the API renders it (always a JSON string).
json exportDNSRecords(const std::string& zoneId);
// fileContent must be a JSON string; options.proxied (when present) becomes the "proxied" part.
json importDNSRecords(const std::string& zoneId, const json& fileContent, const json& options = json::object());
json scanDNSRecords(const std::string& zoneId);

// The request body for a record, in this order: type (upper-cased), name, content,
// ttl (number), proxied (boolean), priority (number), comment (text), tags (only a
// list). A field is sent only when the record has it; a text that holds no number
// becomes null.
json buildDNSRecordBody(const json& record);

}  // namespace orvane::api
