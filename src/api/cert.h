#pragma once
// Cloudflare Origin CA certificates.
#include <string>
#include <vector>

#include "utils/json.h"

namespace orvane::api {

// GET /certificates, filtered by zone_id only when one is given; one request.
// Returns the list (empty when the result is missing).
json listOriginCertificates(const std::string& zoneId = "");
// Asks the Origin CA to sign csr (PEM) for hostnames. Returns the new certificate
// object (certificate PEM, expires_on, ...). Throws std::runtime_error "At least
// one hostname is required" or "A certificate signing request is required".
json createOriginCertificate(const std::vector<std::string>& hostnames, const std::string& csr,
                             long long validityDays = 5475, const std::string& requestType = "origin-rsa");
// Throws std::runtime_error "Certificate ID is required".
json revokeOriginCertificate(const std::string& certificateId);

}  // namespace orvane::api
