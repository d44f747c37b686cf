// DNS records of a zone: CRUD with the real API's validation, zone-file export
// and import, and the record scan; seeding of "dns_records".
#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <httplib.h>

#include "bind.h"
#include "router.h"

namespace orvane::sandbox {

namespace {

constexpr PageLimits kRecordPaging{100, 1, 5000000};
constexpr size_t kMaxTxtLength = 2048;
constexpr size_t kMaxCommentLength = 100;

// The record types accepted in a body or as the list's type filter; "SPF" is not among them.
const std::set<std::string>& apiTypes() {
  static const std::set<std::string> types = {"A",   "AAAA", "CAA",    "CERT", "CNAME", "DNSKEY", "DS",
                                              "HTTPS", "LOC", "MX",   "NAPTR", "NS",   "PTR",   "SMIMEA",
                                              "SRV", "SSHFP", "SVCB", "TLSA",  "TXT",  "URI"};
  return types;
}

// Only A, AAAA and CNAME may be proxied; a proxied record of any other type fails with 9041.
bool proxiable(const std::string& type) { return type == "A" || type == "AAAA" || type == "CNAME"; }
// These types must carry a priority, and only for them is it stored as a top-level "priority".
bool takesPriority(const std::string& type) { return type == "MX" || type == "SRV" || type == "URI"; }

// The API's generic validation failure; the detail travels in error_chain.
ApiError validation(int code, const std::string& detail) {
  // The top-level error is always 1004 "DNS Validation Error", while the specific code and message
  // go into the first error_chain entry, which detailOf reads back.
  return ApiError(400, 1004, "DNS Validation Error", json::array({{{"code", code}, {"message", detail}}}));
}

// The detail of an error as one line (the chain's message where there is one).
std::string detailOf(const ApiError& e) {
  // Import uses this to fold any error, chained or not, into one line.
  if (e.errorChain.is_array() && !e.errorChain.empty()) return e.errorChain[0].value("message", e.what());
  return e.what();
}

std::string stripDot(std::string s) {
  while (s.size() > 1 && s.back() == '.') s.pop_back();
  return s;
}

// Names are stored in full: "@" is the apex, and a name not already ending in the
// zone is taken as relative to it.
std::string fullName(const std::string& given, const std::string& zoneName) {
  std::string name = toLower(stripDot(given));
  std::string zone = toLower(zoneName);
  if (name.empty() || name == "@") return zone;
  if (name == zone) return name;
  if (name.size() > zone.size() && name.compare(name.size() - zone.size() - 1, std::string::npos, "." + zone) == 0)
    return name;
  return name + "." + zone;
}

// Integers pass, and floats only when they have no fraction: 300.0 passes, while 300.5 does not.
bool isNumber(const json& v) { return v.is_number_integer() || v.is_number_unsigned() || (v.is_number_float() && v.get<double>() == static_cast<long long>(v.get<double>())); }

// Floats are truncated; callers test isNumber first, so no fraction is lost.
long long asInt(const json& v) { return v.is_number_float() ? static_cast<long long>(v.get<double>()) : v.get<long long>(); }

// Missing, non-numeric or out-of-range values all fail with 9101 naming the field, for example
// "SRV record data.port must be a number from 0 to 65535."
long long requireInt(const json& data, const char* key, long long max, const std::string& type) {
  if (!data.contains(key) || !isNumber(data[key]) || asInt(data[key]) < 0 || asInt(data[key]) > max)
    throw validation(9101, fmt::format("{} record data.{} must be a number from 0 to {}.", type, key, max));
  return asInt(data[key]);
}

// Wraps the text in double quotes and backslash-escapes quotes and backslashes, so a"b becomes
// "a\"b".
std::string quoteText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Builds the stored record from a request body (merged onto `existing` for PATCH).
json buildRecord(const json& zone, const json& body, const json* existing) {
  const std::string zoneName = zone["name"];
  // Body members overwrite the existing record's (PATCH) or fill an empty object (POST) key by
  // key, so later checks see the merged view.
  json in = existing ? *existing : json::object();
  for (auto& [k, v] : body.items()) in[k] = v;
  // A changed type or content makes the old components meaningless.
  if (existing && (body.contains("type") || body.contains("content")) && !body.contains("data")) in.erase("data");

  if (!in.contains("type") || !in["type"].is_string() || in["type"].get<std::string>().empty())
    throw validation(9101, "DNS record type is required.");
  const std::string type = in["type"];
  // A type outside apiTypes gets its own code 9020 rather than the generic validation error.
  if (!apiTypes().count(type)) throw ApiError(400, 9020, "Invalid DNS record type");

  if (!in.contains("name") || !in["name"].is_string() || in["name"].get<std::string>().empty())
    throw validation(9101, "DNS record name is required.");
  const std::string name = fullName(in["name"], zoneName);
  // Checked after expansion, so the 255 limit applies to the full name including the zone.
  if (name.size() > 255 || !isHostname(name)) throw ApiError(400, 9000, "DNS name is invalid.");

  // data is used only when it is an object; any other shape is ignored.
  json data = in.contains("data") && in["data"].is_object() ? in["data"] : json();
  std::string content;
  // A null content counts as absent, so data can supply it below.
  if (in.contains("content") && !in["content"].is_null()) {
    if (!in["content"].is_string()) throw validation(9101, "Content must be a string.");
    content = in["content"];
  }
  json priority = in.contains("priority") ? in["priority"] : json();
  // The range is checked for every type, but the value is stored only for MX, SRV and URI.
  if (!priority.is_null() && (!isNumber(priority) || asInt(priority) < 0 || asInt(priority) > 65535))
    throw validation(9101, "Priority must be a number from 0 to 65535.");

  if (type == "SRV" && data.is_object()) {
    // The SRV priority comes from data.priority, then the top-level priority, and otherwise -1,
    // which is refused after the target check.
    long long p = data.contains("priority") ? requireInt(data, "priority", 65535, type) : (priority.is_null() ? -1 : asInt(priority));
    long long weight = requireInt(data, "weight", 65535, type), port = requireInt(data, "port", 65535, type);
    std::string target = data.contains("target") && data["target"].is_string() ? stripDot(data["target"]) : "";
    if (target.empty() || (target != "." && !isHostname(target))) throw validation(9101, "SRV record data.target must be a host name.");
    if (p < 0) throw validation(9101, "Priority is required for SRV records.");
    priority = p;
    // Example: data {priority 10, weight 5, port 443, target "sip.example.com."} yields content "5
    // 443 sip.example.com" and priority 10. A target of "." is allowed.
    content = fmt::format("{} {} {}", weight, port, target);
    data = json{{"priority", p}, {"weight", weight}, {"port", port}, {"target", target}};
  } else if (type == "CAA" && data.is_object()) {
    long long flags = requireInt(data, "flags", 255, type);
    std::string tag = data.contains("tag") && data["tag"].is_string() ? data["tag"].get<std::string>() : "";
    if (tag != "issue" && tag != "issuewild" && tag != "iodef") throw validation(9101, "CAA record data.tag must be issue, issuewild or iodef.");
    std::string value = data.contains("value") && data["value"].is_string() ? data["value"].get<std::string>() : "";
    // Example: flags 0, tag issue, value ca.example gives content `0 issue "ca.example"`.
    content = fmt::format("{} {} {}", flags, tag, quoteText(value));
    data = json{{"flags", flags}, {"tag", tag}, {"value", value}};
  } else if (content.empty() && data.is_object() && !data.empty()) {
    for (auto& [k, v] : data.items()) content += (content.empty() ? "" : " ") + (v.is_string() ? v.get<std::string>() : v.dump());
  }
  // This check comes after the data handling, so a record with only data still passes.
  if (content.empty()) throw validation(9101, "DNS record content is required.");

  if (type == "A" && !isIPv4Address(content))
    throw ApiError(400, 9005, "Content for A record must be a valid IPv4 address.");
  if (type == "AAAA") {
    if (!isIPv6Address(content)) throw ApiError(400, 9006, "Content for AAAA record must be a valid IPv6 address.");
    // Lowercased so that "2001:DB8::1" and "2001:db8::1" compare equal in conflict checks and
    // filters.
    content = toLower(content);
  }
  if (type == "CNAME" || type == "NS" || type == "PTR" || type == "MX") {
    content = stripDot(content);
    // For MX, "." is the only content allowed that is not a host name; name is already lowercase
    // from fullName, which is why the CNAME self-check lowercases content.
    if (!(type == "MX" && content == ".") && !isHostname(content))
      throw ApiError(400, 9007, fmt::format("Content for {} record is invalid. Must be a valid host name.", type));
    if (type == "CNAME" && toLower(content) == name)
      throw ApiError(400, 9007, "Content for CNAME record is invalid. The target must not be the record's own name.");
  }
  if ((type == "TXT") && content.size() > kMaxTxtLength)
    throw validation(9101, fmt::format("TXT record content must not be longer than {} characters.", kMaxTxtLength));
  // An SRV record given as content, split on each single space; two spaces in a row yield an empty
  // part, which fails the digits test.
  if (type == "SRV" && !data.is_object()) {
    // "weight port target" with the priority beside it.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < content.size()) {
      size_t j = content.find(' ', i);
      parts.push_back(content.substr(i, j == std::string::npos ? std::string::npos : j - i));
      if (j == std::string::npos) break;
      i = j + 1;
    }
    auto digits = [](const std::string& s) { return !s.empty() && s.size() < 6 && std::all_of(s.begin(), s.end(), ::isdigit) && std::stol(s) <= 65535; };
    // With four parts and no priority, the first part is the priority: "10 5 443 sip.example.com"
    // gives priority 10 and content "5 443 sip.example.com".
    if (parts.size() == 4 && priority.is_null() && digits(parts[0])) {
      priority = std::stol(parts[0]);
      parts.erase(parts.begin());
    }
    if (parts.size() != 3 || !digits(parts[0]) || !digits(parts[1]) || !isHostname(parts[2]))
      throw validation(9101, "SRV content must be \"weight port target\".");
    parts[2] = stripDot(parts[2]);
    content = fmt::format("{} {} {}", parts[0], parts[1], parts[2]);
    // data is rebuilt only when a priority is known; without one, the priority check below refuses
    // the record.
    if (!priority.is_null())
      data = json{{"priority", asInt(priority)}, {"weight", std::stol(parts[0])}, {"port", std::stol(parts[1])}, {"target", parts[2]}};
  }
  if (takesPriority(type) && priority.is_null())
    throw validation(9101, fmt::format("Priority is required for {} records.", type));

  // TTL defaults to 1 (automatic); otherwise it must be between 30 and 86400, so 20 is refused and
  // 30 is accepted.
  json ttl = in.contains("ttl") ? in["ttl"] : json(1);
  if (!isNumber(ttl) || (asInt(ttl) != 1 && (asInt(ttl) < 30 || asInt(ttl) > 86400)))
    throw ApiError(400, 9021, "Invalid TTL. Must be between 30 and 86400 seconds, or 1 for Automatic.");

  json proxied = in.contains("proxied") ? in["proxied"] : json(false);
  // A null proxied counts as false.
  if (proxied.is_null()) proxied = false;
  if (!proxied.is_boolean()) throw validation(9101, "proxied must be a boolean.");
  if (proxied.get<bool>() && !proxiable(type)) throw ApiError(400, 9041, "Invalid proxied mode. Record cannot be proxied.");

  json comment = in.contains("comment") ? in["comment"] : json();
  if (!comment.is_null() && (!comment.is_string() || comment.get<std::string>().size() > kMaxCommentLength))
    throw validation(9101, fmt::format("Comment must be a text of at most {} characters.", kMaxCommentLength));
  // An empty comment is stored as null.
  if (comment.is_string() && comment.get<std::string>().empty()) comment = nullptr;
  json tags = in.contains("tags") && !in["tags"].is_null() ? in["tags"] : json::array();
  if (!tags.is_array()) throw validation(9101, "tags must be a list.");
  for (const auto& t : tags)
    if (!t.is_string()) throw validation(9101, "Each tag must be a text of the form name:value.");

  const std::string now = nowIso();
  json r = json::object();
  // PUT and PATCH keep the record's id, while POST mints a new one.
  r["id"] = existing ? (*existing)["id"] : json(newId());
  r["zone_id"] = zone["id"];
  r["zone_name"] = zoneName;
  r["name"] = name;
  r["type"] = type;
  r["content"] = content;
  if (takesPriority(type)) r["priority"] = asInt(priority);
  if (!data.is_null()) r["data"] = data;
  r["proxiable"] = proxiable(type);
  r["proxied"] = proxied;
  // Proxied records are always served with the automatic TTL.
  r["ttl"] = proxied.get<bool>() ? 1 : asInt(ttl);
  r["locked"] = false;
  // settings, meta and created_on carry over from the existing record; modified_on is always set
  // to now.
  r["settings"] = existing && existing->contains("settings") ? (*existing)["settings"] : json::object();
  r["meta"] = existing && existing->contains("meta")
                  ? (*existing)["meta"]
                  : json{{"auto_added", false}, {"managed_by_apps", false}, {"managed_by_argo_tunnel", false}, {"source", "primary"}};
  r["comment"] = comment;
  r["tags"] = tags;
  r["created_on"] = existing && existing->contains("created_on") ? (*existing)["created_on"] : json(now);
  r["modified_on"] = now;
  return r;
}

// Refuses a record that clashes with the others of the zone (ignoring itself).
void checkConflicts(const json& records, const json& r) {
  // Only records with the same name are compared. The same type, content and priority (both absent
  // counts as equal) is 81058, which is checked first. Otherwise, any other record at the name
  // clashes when either one is a CNAME (81053).
  const std::string type = r["type"], name = r["name"];
  for (const auto& other : records) {
    // Skipping its own id lets PUT and PATCH save a record whose values have not changed.
    if (other.value("id", "") == r["id"]) continue;
    if (other.value("name", "") != name) continue;
    const std::string otherType = other.value("type", "");
    if (otherType == type && other.value("content", "") == r["content"] &&
        other.value("priority", json()) == r.value("priority", json()))
      throw ApiError(400, 81058, "An identical record already exists.");
    if (type == "CNAME" || otherType == "CNAME")
      throw ApiError(400, 81053, "An A, AAAA, or CNAME record with that host already exists.");
  }
}

// Returned by reference into state, so pushes and assignments persist.
json& zoneRecords(Request& req, const json& zone) { return req.state.zoneList("dns_records", zone["id"]); }

json& requireRecord(Request& req, json& records) {
  json* r = State::findById(records, req.param("dns_record_id"));
  if (!r) throw ApiError(404, 81044, "Record does not exist.");
  return *r;
}

// Filter helpers for the list: `key`, `key.exact`, `.contains`, `.startswith`, `.endswith`.
bool textFilter(const Request& req, const std::string& key, const std::string& value, bool caseless,
                const std::function<std::string(const std::string&)>& normalize = nullptr) {
  auto norm = [&](std::string s) {
    if (normalize) s = normalize(s);
    return caseless ? toLower(s) : s;
  };
  const std::string v = caseless ? toLower(value) : value;
  for (const char* op : {"", ".exact", ".contains", ".startswith", ".endswith"}) {
    std::string q = key + op;
    if (!req.hasQuery(q)) continue;
    std::string want = norm(req.query(q));
    std::string o = op;
    if ((o.empty() || o == ".exact") && v != want) return false;
    if (o == ".contains" && v.find(want) == std::string::npos) return false;
    if (o == ".startswith" && v.rfind(want, 0) != 0) return false;
    if (o == ".endswith" && (v.size() < want.size() || v.compare(v.size() - want.size(), want.size(), want) != 0)) return false;
  }
  return true;
}

json listRecords(Request& req, const json& zone) {
  const std::string zoneName = zone["name"];
  std::string type = req.query("type");
  // The type filter is validated against apiTypes, so an unknown type is a 400 rather than an
  // empty list.
  if (!type.empty() && !apiTypes().count(type)) throw ApiError(400, 9020, "Invalid DNS record type");
  std::string proxied = req.query("proxied");
  json selected = json::array();
  for (const auto& r : zoneRecords(req, zone)) {
    if (!type.empty() && r.value("type", "") != type) continue;
    // The proxied filter compares the text "true" or "false"; any other value, such as "1",
    // matches nothing.
    if (!proxied.empty() && (r.value("proxied", false) ? "true" : "false") != proxied) continue;
    // Exact names may be given relative to the zone or as "@".
    if (!textFilter(req, "name", r.value("name", ""), true,
                    [&](const std::string& n) { return n == "@" ? zoneName : stripDot(n); }))
      continue;
    if (!textFilter(req, "content", r.value("content", ""), true)) continue;
    if (!textFilter(req, "comment", r["comment"].is_string() ? r["comment"].get<std::string>() : "", true)) continue;
    selected.push_back(r);
  }
  // Sorting defaults to type, and an unknown order field fails with 9101.
  std::string order = req.query("order", "type");
  static const std::set<std::string> orders = {"type", "name", "content", "ttl", "proxied"};
  if (!orders.count(order)) throw validation(9101, fmt::format("Invalid order field {}.", order));
  // The stable sort keeps stored order among equal keys; desc reverses the whole result, so equal
  // keys come out in reversed order too.
  std::stable_sort(selected.begin(), selected.end(), [&](const json& a, const json& b) { return a.value(order, json()) < b.value(order, json()); });
  if (req.query("direction") == "desc") std::reverse(selected.begin(), selected.end());
  return selected;
}

// A plausible host address of the documentation range, stable per zone.
std::string sampleAddress(const std::string& zoneName, int salt) {
  size_t h = std::hash<std::string>{}(zoneName + std::to_string(salt));
  return fmt::format("192.0.2.{}", 1 + h % 254);
}

// Fills in defaults without buildRecord's validation: type is uppercased, the name is expanded
// against the zone, and the timestamps default to now.
json completeSeeded(const json& zone, const json& given) {
  json r = given.is_object() ? given : json::object();
  const std::string zoneName = zone["name"];
  std::string type = r.value("type", "A");
  for (auto& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string created = r.value("created_on", nowIso());
  json out = json::object();
  out["id"] = r.value("id", newId());
  out["zone_id"] = zone["id"];
  out["zone_name"] = zoneName;
  out["name"] = fullName(r.value("name", "@"), zoneName);
  out["type"] = type;
  out["content"] = r.value("content", "");
  if (r.contains("priority")) out["priority"] = r["priority"];
  if (r.contains("data")) out["data"] = r["data"];
  out["proxiable"] = proxiable(type);
  out["proxied"] = r.value("proxied", false);
  out["ttl"] = r.value("ttl", 1);
  out["locked"] = false;
  out["settings"] = json::object();
  out["meta"] = json{{"auto_added", false}, {"managed_by_apps", false}, {"managed_by_argo_tunnel", false}, {"source", "primary"}};
  out["comment"] = r.value("comment", json());
  out["tags"] = r.value("tags", json::array());
  out["created_on"] = created;
  out["modified_on"] = r.value("modified_on", created);
  // Extra members of the given record are kept, but fields already set win, so zone_id and
  // zone_name always come from the zone.
  for (auto& [k, v] : r.items())
    if (!out.contains(k)) out[k] = v;
  return out;
}

}  // namespace

void registerDnsRoutes(Router& r) {
  r.seeder("dns_records", [](State& st, const json& value) {
    // Every zone's records are dropped first, so a non-object value leaves the sandbox with none.
    st.scoped["dns_records"].clear();
    if (!value.is_object()) return;
    for (auto& [key, list] : value.items()) {
      // A key may be a zone name or a zone id, and the name is tried first; unknown zones and
      // non-list values are skipped.
      json* z = st.zoneByName(key);
      if (!z) z = st.zone(key);
      if (!z || !list.is_array()) continue;
      json& records = st.zoneList("dns_records", (*z)["id"]);
      for (const auto& given : list) records.push_back(completeSeeded(*z, given));
    }
  });

  r.defaults([](State& st) {
    // Adds nothing unless the example zone exists; fixed ids and created_on keep the default
    // records the same across runs.
    json* z = st.zone(kExampleComZoneId);
    if (!z) return;
    const std::string created = "2024-01-15T10:05:42.000000Z";
    auto rec = [&](const char* id, const char* type, const char* name, const char* content, bool proxied, int ttl) {
      return completeSeeded(*z, json{{"id", id}, {"type", type}, {"name", name}, {"content", content},
                                     {"proxied", proxied}, {"ttl", ttl}, {"created_on", created}});
    };
    json& records = st.zoneList("dns_records", kExampleComZoneId);
    records.push_back(rec("372e67954025e0ba6aaa6d586b9e0b59", "A", "example.com", "192.0.2.10", true, 1));
    records.push_back(rec("b1c9f2e07a3d4c58a6e1f0d2c3b4a596", "AAAA", "example.com", "2001:db8::10", true, 1));
    records.push_back(rec("4f8e2a1c9b7d4e3f8a6c5b4d3e2f1a0b", "CNAME", "www.example.com", "example.com", true, 1));
    records.push_back(rec("8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a", "A", "mail.example.com", "192.0.2.25", false, 3600));
    json mx = rec("e5d4c3b2a1f0e9d8c7b6a5f4e3d2c1b0", "MX", "example.com", "mail.example.com", false, 3600);
    // completeSeeded only takes a priority from its input, which rec does not pass, so the MX
    // priority is set afterward.
    mx["priority"] = 10;
    records.push_back(mx);
    records.push_back(rec("0a1b2c3d4e5f60718293a4b5c6d7e8f9", "TXT", "example.com", "v=spf1 mx -all", false, 3600));
  });

  r.get("/zones/{zone_id}/dns_records", [](Request& req) {
    json& zone = requireZone(req);
    return okList(listRecords(req, zone), req, kRecordPaging);
  });

  r.post("/zones/{zone_id}/dns_records", [](Request& req) {
    json& zone = requireZone(req);
    json body = req.jsonObject();
    json& records = zoneRecords(req, zone);
    json rec = buildRecord(zone, body, nullptr);
    checkConflicts(records, rec);
    records.push_back(rec);
    return ok(rec);
  });

  // Before /{dns_record_id}, which would otherwise take "export" as an id.
  r.get("/zones/{zone_id}/dns_records/export", [](Request& req) {
    json& zone = requireZone(req);
    // A copy, so sorting by name does not reorder the stored list.
    json records = zoneRecords(req, zone);
    std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) { return a.value("name", "") < b.value("name", ""); });
    std::string exported = nowIso();
    // For example, "2024-01-15T10:05:42.000000Z" becomes "2024-01-15 10:05:42" (characters 0–9 and
    // 11–18).
    exported = exported.substr(0, 10) + " " + exported.substr(11, 8);
    Reply reply;
    reply.isRaw = true;
    reply.contentType = "text/plain; charset=utf-8";
    reply.raw = emitZoneFile(zone["name"], zone.value("name_servers", json::array()), records, exported);
    return reply;
  });

  r.post("/zones/{zone_id}/dns_records/import", [](Request& req) {
    json& zone = requireZone(req);
    // Anything but multipart is refused with 9207 in the error chain.
    if (!req.http.is_multipart_form_data())
      throw ApiError(400, 1004, "DNS Validation Error",
                     json::array({{{"code", 9207}, {"message", "Content-type must be multipart/form-data."}}}));
    if (!req.http.has_file("file")) throw validation(9101, "Missing file in the request: send the zone file as the \"file\" part.");
    const std::string text = req.http.get_file_value("file").content;
    bool proxyAll = false;
    // An optional "proxied" part, "true" or "false" in any case, sets the default for proxiable
    // records whose line does not say.
    if (req.http.has_file("proxied")) {
      std::string p = toLower(req.http.get_file_value("proxied").content);
      if (p != "true" && p != "false") throw validation(9101, "proxied must be \"true\" or \"false\".");
      proxyAll = p == "true";
    }
    const std::string zoneName = zone["name"];
    std::vector<ZoneFileRecord> parsed;
    try {
      parsed = parseZoneFile(text, zoneName);
    } catch (const ZoneFileError& e) {
      // Parser errors become 400 with code 81052 and the parser's message.
      throw ApiError(400, 81052, fmt::format("Unable to parse the zone file: {}", e.what()));
    }
    // All or nothing: records are checked against the zone and each other first.
    json records = zoneRecords(req, zone);
    long added = 0, total = 0;
    for (const auto& p : parsed) {
      // SOA lines are neither counted nor stored; an apex NS is counted but skipped.
      if (p.type == "SOA") continue;
      ++total;
      // Cloudflare answers for the apex itself.
      if (p.type == "NS" && p.name == toLower(zoneName)) continue;
      json body = json{{"type", p.type}, {"name", p.name}, {"content", p.content}};
      // Out-of-range TTLs are clamped rather than refused: 10 becomes 30, 172800 becomes 86400,
      // and 1 stays automatic.
      long ttl = p.ttl == 1 ? 1 : std::clamp(p.ttl, 30L, 86400L);
      body["ttl"] = ttl;
      if (p.priority) body["priority"] = *p.priority;
      if (!p.data.is_null()) body["data"] = p.data;
      if (proxiable(p.type)) body["proxied"] = p.proxied.value_or(proxyAll);
      try {
        // SPF gets the same refusal as any type outside apiTypes.
        if (p.type == "SPF") throw ApiError(400, 9020, "Invalid DNS record type");
        json rec = buildRecord(zone, body, nullptr);
        try {
          // Conflicts are checked against the working copy, which already holds this import's
          // earlier records, so a line repeated in the file is stored once.
          checkConflicts(records, rec);
        } catch (const ApiError& e) {
          if (e.code == 81058) continue;  // already there
          throw;
        }
        // Imported records are marked with meta.source "BIND".
        rec["meta"]["source"] = "BIND";
        records.push_back(rec);
        ++added;
      } catch (const ApiError& e) {
        throw ApiError(400, e.code, fmt::format("Record on line {} ({} {}): {}", p.line, p.name, p.type, detailOf(e)));
      }
    }
    // Reached only when no record threw, so a failing line leaves the stored list unchanged.
    zoneRecords(req, zone) = std::move(records);
    return ok(json{{"recs_added", added}, {"total_records_parsed", total}});
  });

  r.post("/zones/{zone_id}/dns_records/scan", [](Request& req) {
    json& zone = requireZone(req);
    const std::string apex = zone["name"];
    json& records = zoneRecords(req, zone);
    // True when any record at name has a type accepted by typeMatch.
    auto has = [&](const std::string& name, const std::function<bool(const std::string&)>& typeMatch) {
      return std::any_of(records.begin(), records.end(),
                         [&](const json& r) { return r.value("name", "") == name && typeMatch(r.value("type", "")); });
    };
    auto any = [](const std::string&) { return true; };
    struct Found {
      std::string type, name, content;
      std::optional<long> priority;
      bool present;
    };
    // Each of the four candidates is skipped if its slot is taken: apex A by an apex A or CNAME,
    // www by any record, MX by an apex MX or CNAME, and mail A by any record. total_records_parsed
    // is therefore always 4.
    const std::vector<Found> found = {
        {"A", apex, sampleAddress(apex, 1), std::nullopt,
         has(apex, [](const std::string& t) { return t == "A" || t == "CNAME"; })},
        {"CNAME", "www." + apex, apex, std::nullopt, has("www." + apex, any)},
        {"MX", apex, "mail." + apex, 10L, has(apex, [](const std::string& t) { return t == "MX" || t == "CNAME"; })},
        {"A", "mail." + apex, sampleAddress(apex, 2), std::nullopt, has("mail." + apex, any)},
    };
    long added = 0;
    for (const auto& f : found) {
      if (f.present) continue;
      json body = json{{"type", f.type}, {"name", f.name}, {"content", f.content}, {"ttl", 1}};
      if (f.priority) body["priority"] = *f.priority;
      // Goes through buildRecord for the same validation as a POST, then is flagged auto_added.
      json rec = buildRecord(zone, body, nullptr);
      rec["meta"]["auto_added"] = true;
      records.push_back(rec);
      ++added;
    }
    json result{{"recs_added", added}, {"total_records_parsed", static_cast<long>(found.size())}};
    return ok(result);
  });

  r.get("/zones/{zone_id}/dns_records/{dns_record_id}", [](Request& req) {
    json& zone = requireZone(req);
    return ok(requireRecord(req, zoneRecords(req, zone)));
  });

  // merge true is PATCH, which keeps the old fields the body leaves out; false is PUT.
  auto replace = [](Request& req, bool merge) {
    json& zone = requireZone(req);
    json body = req.jsonObject();
    json& records = zoneRecords(req, zone);
    json& existing = requireRecord(req, records);
    json base = existing;
    if (!merge) {
      // PUT overwrites: only the identity and history of the old record remain.
      base = json{{"id", existing["id"]}, {"created_on", existing["created_on"]}, {"meta", existing["meta"]}};
    }
    json rec = buildRecord(zone, body, &base);
    checkConflicts(records, rec);
    // Assigning through the reference replaces the stored record in place, and this happens only
    // after validation and conflict checks pass.
    existing = rec;
    return ok(rec);
  };
  r.put("/zones/{zone_id}/dns_records/{dns_record_id}", [replace](Request& req) { return replace(req, false); });
  r.patch("/zones/{zone_id}/dns_records/{dns_record_id}", [replace](Request& req) { return replace(req, true); });

  r.del("/zones/{zone_id}/dns_records/{dns_record_id}", [](Request& req) {
    json& zone = requireZone(req);
    json& records = zoneRecords(req, zone);
    // The id is copied out before the erase, since the reference dies with the record.
    std::string id = requireRecord(req, records)["id"];
    State::eraseById(records, id);
    return ok(json{{"id", id}});
  });
}

}  // namespace orvane::sandbox
