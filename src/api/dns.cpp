/*
 * Wraps the zone DNS-record endpoints. Each public function checks its ids with require, builds a
 * path under recordsPath and hands the call to the shared client, returning the envelope's result.
 * Create and update share buildDNSRecordBody, which coerces loosely typed input with toNumber and
 * truthy before sending. Listing fetches one page or calls the client's paginate, depending on
 * whether params has a page. Import sends multipart parts; export and scan are single calls.
 */
#include "api/dns.h"

#include <regex>
#include <stdexcept>

#include "api/client.h"
#include "utils/validators.h"

namespace orvane::api {

namespace {

// Only empty text is rejected; an id made of spaces passes and is encoded into the path by seg.
void require(const std::string& value, const char* message) {
  if (value.empty()) throw std::runtime_error(message);
}

// The zone id is percent-encoded, so an id holding a slash or question mark cannot change the
// path.
std::string recordsPath(const std::string& zoneId) { return "/zones/" + seg(zoneId) + "/dns_records"; }

// A number as JavaScript's Number() reads a whole text; null where that gives NaN
// (which JSON can only carry as null) and for texts without a number at all.
json toNumber(const json& value) {
  if (value.is_number()) return value;
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (!value.is_string()) return nullptr;
  // Surrounding whitespace is trimmed first, so " 300 " gives 300.
  const std::string text = utils::trim(value.get<std::string>());
  // Whole-digit text becomes an int64, so a ttl of "300" is sent as 300, not 300.0; "1e3" fails
  // this pattern and the decimal one gives 1000.0.
  static const std::regex integer("^[+-]?\\d+$");
  static const std::regex decimal("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$");
  // stoll and stod throw for values too big for their type; that is caught here and the value
  // becomes null, as does text such as "abc" that matches neither pattern.
  try {
    if (std::regex_match(text, integer)) return static_cast<std::int64_t>(std::stoll(text));
    if (std::regex_match(text, decimal)) return std::stod(text);
  } catch (const std::exception&) {
  }
  return nullptr;
}

// Loose truthiness for flags: null, false, 0 and empty text are false; any other text (even
// "false"), and every array or object, is true.
bool truthy(const json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  return true;
}

// Unlike emptyField, a key holding null counts as present, so an explicit null is still sent (a
// null ttl goes through toNumber as null).
bool present(const json& record, const char* key) { return record.contains(key); }

// Missing, null or empty text count as empty; 0 or false do not.
bool emptyField(const json& record, const char* key) {
  if (!record.contains(key) || record[key].is_null()) return true;
  return record[key].is_string() && record[key].get<std::string>().empty();
}

}  // namespace

json buildDNSRecordBody(const json& record) {
  json body = json::object();
  // A non-object gives {} rather than throwing; callers check the shape themselves.
  if (!record.is_object()) return body;
  if (present(record, "type")) body["type"] = utils::toUpper(toText(record["type"]));
  if (present(record, "name")) body["name"] = record["name"];
  if (present(record, "content")) body["content"] = record["content"];
  if (present(record, "ttl")) body["ttl"] = toNumber(record["ttl"]);
  if (present(record, "proxied")) body["proxied"] = truthy(record["proxied"]);
  if (present(record, "priority")) body["priority"] = toNumber(record["priority"]);
  if (present(record, "comment"))
    body["comment"] = record["comment"].is_null() ? json(nullptr) : json(toText(record["comment"]));
  // tags is copied only when it is a list; any other value drops the key.
  if (present(record, "tags") && record["tags"].is_array()) body["tags"] = record["tags"];
  return body;
}

json listDNSRecords(const std::string& zoneId, const json& params) {
  require(zoneId, "Zone ID is required");
  const json query = params.is_object() ? params : json::object();
  // A page of null counts as absent, so {page: null} still walks every page.
  if (query.contains("page") && !query["page"].is_null()) {
    RequestOptions o;
    o.params = query;
    const json result = client.request("GET", recordsPath(zoneId), o).result();
    return result.is_null() ? json::array() : result;
  }
  return client.paginate(recordsPath(zoneId), query);
}

json getDNSRecord(const std::string& zoneId, const std::string& recordId) {
  require(zoneId, "Zone ID is required");
  require(recordId, "Record ID is required");
  return client.request("GET", recordsPath(zoneId) + "/" + seg(recordId)).result();
}

json createDNSRecord(const std::string& zoneId, const json& record) {
  require(zoneId, "Zone ID is required");
  if (!record.is_object()) throw std::runtime_error("Record object is required");
  // Checked up front because buildDNSRecordBody silently skips absent fields.
  if (emptyField(record, "type") || emptyField(record, "name") || emptyField(record, "content"))
    throw std::runtime_error("DNS record type, name, and content are required");
  RequestOptions o;
  o.body = RequestBody::fromJson(buildDNSRecordBody(record));
  return client.request("POST", recordsPath(zoneId), o).result();
}

json updateDNSRecord(const std::string& zoneId, const std::string& recordId, const json& record) {
  require(zoneId, "Zone ID is required");
  require(recordId, "Record ID is required");
  if (!record.is_object()) throw std::runtime_error("Record update data is required");
  RequestOptions o;
  o.body = RequestBody::fromJson(buildDNSRecordBody(record));
  // Fields absent from record are left out of the body, so the PATCH changes only the fields
  // given.
  return client.request("PATCH", recordsPath(zoneId) + "/" + seg(recordId), o).result();
}

json deleteDNSRecord(const std::string& zoneId, const std::string& recordId) {
  require(zoneId, "Zone ID is required");
  require(recordId, "Record ID is required");
  return client.request("DELETE", recordsPath(zoneId) + "/" + seg(recordId)).result();
}

json exportDNSRecords(const std::string& zoneId) {
  require(zoneId, "Zone ID is required");
  // The Response is kept in a local because result() returns a reference into it.
  const Response response = client.request("GET", recordsPath(zoneId) + "/export");
  const json& result = response.result();
  if (result.is_string()) return result;
  // A missing result gives an empty string; any other non-string result is rendered with toText.
  if (result.is_null()) return std::string();
  return toText(result);
}

json importDNSRecords(const std::string& zoneId, const json& fileContent, const json& options) {
  require(zoneId, "Zone ID is required");
  if (!fileContent.is_string()) throw std::runtime_error("Valid DNS file text content is required for import");
  std::vector<platform::MultipartPart> parts;
  // The zone file goes as a part named file, with filename zone.txt and type text/plain.
  parts.push_back({"file", fileContent.get<std::string>(), "zone.txt", "text/plain"});
  if (options.is_object() && options.contains("proxied") && !options["proxied"].is_null())
    parts.push_back({"proxied", truthy(options["proxied"]) ? "true" : "false", "", ""});
  RequestOptions o;
  o.body = RequestBody::fromParts(std::move(parts));
  return client.request("POST", recordsPath(zoneId) + "/import", o).result();
}

json scanDNSRecords(const std::string& zoneId) {
  require(zoneId, "Zone ID is required");
  // The API documents a JSON body for this call, and some servers refuse a POST
  // without any; an empty object says "no options".
  RequestOptions o;
  o.body = RequestBody::fromJson(json::object());
  return client.request("POST", recordsPath(zoneId) + "/scan", o).result();
}

}  // namespace orvane::api
