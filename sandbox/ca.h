#pragma once
// A throwaway certificate authority for the Origin CA endpoints: made once per
// process, never trusted anywhere, so issued certificates are real X.509 that
// tests can check against the keys that asked for them.
#include <string>
#include <vector>

namespace orvane::sandbox {

struct IssuedCertificate {
  std::string pem;        // "CERTIFICATE" block
  std::string serialHex;  // 32 lowercase hex digits
  std::string expiresOn;  // "2039-01-15 09:30:00 +0000 UTC", as the Origin CA writes it
};

// Checks csrPem (parses, self-signature valid, key kind fits requestType:
// RSA for origin-rsa, EC for origin-ecc) and signs a certificate for hostnames
// valid validityDays from now. Throws ApiError 400 on a bad request.
IssuedCertificate issueOriginCertificate(const std::string& csrPem, const std::vector<std::string>& hostnames,
                                         int validityDays, const std::string& requestType);

// The CA's own certificate (PEM), for tests that verify the chain.
std::string sandboxCACertificate();

}  // namespace orvane::sandbox
