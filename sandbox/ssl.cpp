// Custom certificates, Universal SSL settings and edge-certificate verification;
// also registers the Origin CA and cache families. The SSL mode itself is the
// zone setting "ssl" in zones.cpp.
#include <fmt/format.h>

#include "router.h"

namespace orvane::sandbox {

void registerCertificateRoutes(Router& r);  // certificates.cpp
void registerCacheRoutes(Router& r);        // cache.cpp

namespace {

constexpr PageLimits kCustomCertificatePaging{20, 5, 50};

json& zoneObject(State& st, const std::string& member, const std::string& zoneId) { return st.scoped[member][zoneId]; }

// Universal SSL is on for every zone until switched off.
json& universalSettings(State& st, const std::string& zoneId) {
  json& s = zoneObject(st, "ssl_universal", zoneId);
  if (!s.is_object()) s = json{{"enabled", true}};
  return s;
}

// A zone's Universal certificate pack as the verification endpoint reports it:
// active zones have a validated pack, pending ones still wait for their TXT record.
json defaultVerification(const json& zone) {
  const bool active = zone.value("status", "") == "active";
  const std::string name = zone.value("name", "");
  const std::string id = zone.value("id", "");
  json entry{{"certificate_status", active ? "active" : "initializing"},
             {"brand_check", false},
             {"cert_pack_uuid", fmt::format("{}-{}-{}-{}-{}", id.substr(0, 8), id.substr(8, 4), id.substr(12, 4),
                                            id.substr(16, 4), id.substr(20, 12))},
             {"signature", "ECDSAWithSHA256"},
             {"validation_method", "txt"},
             {"verification_info",
              {{"record_name", "_acme-challenge." + name}, {"record_target", "sandbox-" + id.substr(0, 16)}}},
             {"verification_type", "cname"}};
  if (active) entry["verification_status"] = true;
  return json::array({entry});
}

}  // namespace

void registerSSLRoutes(Router& r) {
  registerCertificateRoutes(r);
  registerCacheRoutes(r);

  // {"ssl_universal": {"<zone name or id>": {"enabled": false}}}
  r.seeder("ssl_universal", [](State& st, const json& value) {
    auto& owners = st.scoped["ssl_universal"];
    owners.clear();
    if (!value.is_object()) return;
    for (auto& [key, settings] : value.items()) {
      json* z = st.zoneByName(key);
      owners[z ? (*z)["id"].get<std::string>() : key] = settings;
    }
  });

  r.get("/zones/{zone_id}/custom_certificates", [](Request& req) {
    json& zone = requireZone(req);
    std::string status = req.query("status");
    json selected = json::array();
    for (auto& c : req.state.zoneList("custom_certificates", zone["id"]))
      if (status.empty() || c.value("status", "") == status) selected.push_back(c);
    return okList(selected, req, kCustomCertificatePaging);
  });

  r.get("/zones/{zone_id}/ssl/universal/settings", [](Request& req) {
    json& zone = requireZone(req);
    return ok(universalSettings(req.state, zone["id"]));
  });

  r.patch("/zones/{zone_id}/ssl/universal/settings", [](Request& req) {
    json& zone = requireZone(req);
    json body = req.jsonObject();
    if (body.contains("enabled") && !body["enabled"].is_boolean())
      throw ApiError(400, 1004, "enabled must be a boolean");
    json& s = universalSettings(req.state, zone["id"]);
    if (body.contains("enabled")) s["enabled"] = body["enabled"];
    return ok(s);
  });

  r.get("/zones/{zone_id}/ssl/verification", [](Request& req) {
    json& zone = requireZone(req);
    json& v = zoneObject(req.state, "ssl_verification", zone["id"]);
    if (!v.is_array() && !v.is_object()) v = defaultVerification(zone);
    return ok(v);
  });
}

}  // namespace orvane::sandbox
