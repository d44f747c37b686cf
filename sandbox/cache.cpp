// Cache purges. The cache settings read by `cache settings` are zone settings (zones.cpp).
#include <fmt/format.h>

#include "router.h"

namespace orvane::sandbox {

namespace {

// Per call: 30 single files (500 on Enterprise); 100 tags, hosts or prefixes.
constexpr size_t kMaxFiles = 30;
constexpr size_t kMaxFilesEnterprise = 500;
constexpr size_t kMaxKeys = 100;
constexpr int kPurgeErrorCode = 1012;

// Only a zone whose "plan" is an object with legacy_id "enterprise" qualifies; a missing or
// non-object plan falls back to the 30-file limit.
bool enterprise(const json& zone) {
  return zone.contains("plan") && zone["plan"].is_object() && zone["plan"].value("legacy_id", "") == "enterprise";
}

// Checks run in order: the value must be a non-empty array, then hold at most max entries, then
// contain only non-empty strings; each failure is a 400 with code 1012.
void checkKeys(const json& list, const std::string& member, size_t max) {
  if (!list.is_array() || list.empty())
    throw ApiError(400, kPurgeErrorCode, fmt::format("{} must be a non-empty list", member));
  if (list.size() > max)
    throw ApiError(400, kPurgeErrorCode, fmt::format("You may only purge up to {} {} per request", max, member));
  for (const auto& v : list)
    if (!v.is_string() || v.get<std::string>().empty())
      throw ApiError(400, kPurgeErrorCode, fmt::format("Each of {} must be a non-empty string", member));
}

void checkFiles(const json& files, size_t max) {
  if (!files.is_array() || files.empty()) throw ApiError(400, kPurgeErrorCode, "files must be a non-empty list");
  if (files.size() > max)
    throw ApiError(400, kPurgeErrorCode, fmt::format("You may only purge up to {} files per request", max));
  for (const auto& f : files) {
    // A file is either a bare URL string or an object whose "url" member is the URL; an object
    // without url yields null and fails the string test.
    const json url = f.is_object() ? f.value("url", json()) : f;
    if (!url.is_string() || url.get<std::string>().empty())
      throw ApiError(400, kPurgeErrorCode, "Each file must be a URL or an object with a url");
    if (f.is_object() && f.contains("headers") && !f["headers"].is_object())
      throw ApiError(400, kPurgeErrorCode, "headers of a file must be an object");
  }
}

}  // namespace

void registerCacheRoutes(Router& r) {
  r.post("/zones/{zone_id}/purge_cache", [](Request& req) {
    json& zone = requireZone(req);
    json body = req.jsonObject();
    static const char* forms[] = {"purge_everything", "files", "tags", "hosts", "prefixes"};
    std::string form;
    // Every form present is looked at, so a body with both "files" and "tags" is refused rather
    // than one of them being chosen.
    for (const char* f : forms)
      if (body.contains(f)) {
        if (!form.empty())
          throw ApiError(400, kPurgeErrorCode, "Only one of purge_everything, files, tags, hosts or prefixes may be given");
        form = f;
      }
    if (form.empty())
      throw ApiError(400, kPurgeErrorCode, "One of purge_everything, files, tags, hosts or prefixes is required");
    if (form == "purge_everything") {
      // Only the JSON boolean true passes; 1 or "true" are refused.
      if (body[form] != true) throw ApiError(400, kPurgeErrorCode, "purge_everything must be true");
    } else if (form == "files") {
      checkFiles(body[form], enterprise(zone) ? kMaxFilesEnterprise : kMaxFiles);
    } else {
      checkKeys(body[form], form, kMaxKeys);
    }
    // The purge is recorded in the zone's "cache_purges" list under its own form key, for example
    // {"tags": [...]}, with a new id and a timestamp.
    req.state.zoneList("cache_purges", zone["id"]).push_back(json{{"id", newId()}, {form, body[form]}, {"created_on", nowIso()}});
    return ok(json{{"id", zone["id"]}});
  });
}

}  // namespace orvane::sandbox
