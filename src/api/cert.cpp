/*
 * Origin CA certificate listing, creation and revocation, each one request through the shared
 * client against /certificates. Create and revoke check their required arguments and throw
 * std::runtime_error before sending anything.
 */
#include "api/cert.h"

#include <stdexcept>

#include "api/client.h"

namespace orvane::api {

json listOriginCertificates(const std::string& zoneId) {
  RequestOptions o;
  // An empty zone id sends no zone_id parameter at all, not an empty one.
  if (!zoneId.empty()) o.params = {{"zone_id", zoneId}};
  const json result = client.request("GET", "/certificates", o).result();
  // The null result of a 204 reply or an empty envelope becomes [], so callers can always iterate.
  return result.is_null() ? json::array() : result;
}

json createOriginCertificate(const std::vector<std::string>& hostnames, const std::string& csr, long long validityDays,
                             const std::string& requestType) {
  if (hostnames.empty()) throw std::runtime_error("At least one hostname is required");
  if (csr.empty()) throw std::runtime_error("A certificate signing request is required");
  json names = json::array();
  // Hostnames are sent in the order given; duplicates are not removed.
  for (const auto& h : hostnames) names.push_back(h);
  RequestOptions o;
  // Example: hostnames {"a.example"} with the defaults sends requested_validity 5475 and
  // request_type "origin-rsa" next to the CSR text.
  o.body = RequestBody::fromJson(
      {{"hostnames", names}, {"requested_validity", validityDays}, {"request_type", requestType}, {"csr", csr}});
  return client.request("POST", "/certificates", o).result();
}

json revokeOriginCertificate(const std::string& certificateId) {
  if (certificateId.empty()) throw std::runtime_error("Certificate ID is required");
  return client.request("DELETE", "/certificates/" + seg(certificateId)).result();
}

}  // namespace orvane::api
