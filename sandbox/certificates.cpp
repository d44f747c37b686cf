// Origin CA certificates: issued for a CSR by the sandbox CA, listed per zone, revoked.
#include <algorithm>
#include <regex>

#include <fmt/format.h>

#include "ca.h"
#include "router.h"

namespace orvane::sandbox {

namespace {

const std::vector<int> kValidities{7, 30, 90, 365, 730, 1095, 5475};
constexpr size_t kMaxHostnames = 100;

bool validHostname(const std::string& h) {
  // Needs at least one dot-terminated label before a final 2–63 character label, with an optional
  // leading "*."; "*.example.com" matches, while "localhost" does not.
  static const std::regex re(R"(^(\*\.)?([a-zA-Z0-9_]([a-zA-Z0-9\-_]{0,61}[a-zA-Z0-9_])?\.)+[a-zA-Z0-9\-]{2,63}$)");
  return h.size() <= 253 && std::regex_match(h, re);
}

// The account zone a host name belongs to (the zone itself or a name below it).
json* zoneForHost(State& st, std::string host) {
  // host is taken by value, so stripping the wildcard and lowercasing leave the caller's string
  // alone.
  if (host.rfind("*.", 0) == 0) host = host.substr(2);
  host = toLower(host);
  for (auto& z : st.list("zones")) {
    std::string name = toLower(z.value("name", ""));
    // Matches the zone name itself or a suffix with a leading dot: "api.example.com" against
    // "example.com" compares from index 15-11-1 = 3, where ".example.com" starts; "badexample.com"
    // fails. The first matching zone in list order wins.
    if (host == name || (host.size() > name.size() && host.compare(host.size() - name.size() - 1, std::string::npos,
                                                                   "." + name) == 0))
      return &z;
  }
  return nullptr;
}

// True when any string hostname of the certificate resolves to the zone with zoneId; non-string
// entries are skipped.
bool coversZone(State& st, const json& cert, const std::string& zoneId) {
  for (const auto& h : cert.value("hostnames", json::array()))
    if (h.is_string())
      if (json* z = zoneForHost(st, h.get<std::string>()); z && (*z)["id"] == zoneId) return true;
  return false;
}

}  // namespace

void registerCertificateRoutes(Router& r) {
  sandboxCACertificate();  // make the CA now, not on the first request

  r.get("/certificates", [](Request& req) {
    std::string zoneId = req.query("zone_id");
    // An unknown zone_id is a 400, while no zone_id lists every unrevoked certificate.
    if (!zoneId.empty() && !req.state.zone(zoneId)) throw ApiError(400, 1002, "Invalid zone_id");
    json selected = json::array();
    for (auto& c : req.state.list("origin_certificates")) {
      // Revoked certificates stay in state, so GET by id and a repeated DELETE still find them,
      // but they are left out of the listing.
      if (c.contains("revoked_at")) continue;
      if (!zoneId.empty() && !coversZone(req.state, c, zoneId)) continue;
      selected.push_back(c);
    }
    return okList(selected, req, PageLimits{1000000, 1, 1000000});
  });

  r.get("/certificates/{certificate_id}", [](Request& req) {
    json* c = State::findById(req.state.list("origin_certificates"), req.param("certificate_id"));
    if (!c) throw ApiError(404, 1003, "Certificate not found");
    return ok(*c);
  });

  r.post("/certificates", [](Request& req) {
    json body = req.jsonObject();
    if (!body.contains("hostnames") || !body["hostnames"].is_array() || body["hostnames"].empty())
      throw ApiError(400, 1004, "hostnames is required and must be a non-empty list");
    if (body["hostnames"].size() > kMaxHostnames)
      throw ApiError(400, 1004, fmt::format("At most {} hostnames are allowed", kMaxHostnames));
    std::vector<std::string> hostnames;
    for (const auto& h : body["hostnames"]) {
      // A non-string entry is reported by its JSON text, for example 5 gives "Invalid hostname 5";
      // the shape is checked before the zone lookup.
      if (!h.is_string() || !validHostname(h.get<std::string>()))
        throw ApiError(400, 1004, fmt::format("Invalid hostname {}", h.is_string() ? h.get<std::string>() : h.dump()));
      if (!zoneForHost(req.state, h.get<std::string>()))
        throw ApiError(400, 1010, fmt::format("The hostname {} is not covered by a zone on this account",
                                              h.get<std::string>()));
      hostnames.push_back(h.get<std::string>());
    }
    if (!body.contains("request_type") || !body["request_type"].is_string())
      throw ApiError(400, 1004, "request_type is required");
    const std::string type = body["request_type"];
    if (type != "origin-rsa" && type != "origin-ecc" && type != "keyless-certificate")
      throw ApiError(400, 1004, fmt::format("Invalid request_type {}", type));
    // Without requested_validity, the longest allowed term of 5475 days is used.
    int validity = 5475;
    if (body.contains("requested_validity")) {
      const json& v = body["requested_validity"];
      // A float such as 30.0 fails is_number_integer, and the comparison as long long keeps an
      // oversized integer from being cut down into a listed value.
      if (!v.is_number_integer() ||
          std::find(kValidities.begin(), kValidities.end(), v.get<long long>()) == kValidities.end())
        throw ApiError(400, 1004, "requested_validity must be one of 7, 30, 90, 365, 730, 1095, 5475");
      validity = v.get<int>();
    }
    if (!body.contains("csr") || !body["csr"].is_string() || body["csr"].get<std::string>().empty())
      throw ApiError(400, 1010, "csr is required");
    const std::string csr = body["csr"];
    // A bad CSR throws from here, before anything is stored.
    IssuedCertificate issued = issueOriginCertificate(csr, hostnames, validity, type);
    // The certificate id is the serial in hex, and the CSR is kept exactly as sent.
    json cert{{"id", issued.serialHex},
              {"certificate", issued.pem},
              {"hostnames", body["hostnames"]},
              {"expires_on", issued.expiresOn},
              {"request_type", type},
              {"requested_validity", validity},
              {"csr", csr}};
    req.state.list("origin_certificates").push_back(cert);
    return ok(cert);
  });

  r.del("/certificates/{certificate_id}", [](Request& req) {
    json* c = State::findById(req.state.list("origin_certificates"), req.param("certificate_id"));
    if (!c) throw ApiError(404, 1003, "Certificate not found");
    // Revocation only stamps revoked_at, which is how a second DELETE is detected and refused with
    // 1005.
    if (c->contains("revoked_at")) throw ApiError(400, 1005, "Certificate has already been revoked");
    (*c)["revoked_at"] = nowIso();
    return ok(json{{"id", (*c)["id"]}});
  });
}

}  // namespace orvane::sandbox
