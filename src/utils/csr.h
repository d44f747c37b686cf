#pragma once
// Private keys and certificate signing requests made on this machine, so a
// certificate authority only ever sees the public half.
#include <string>
#include <vector>

namespace orvane::utils {

enum class KeyKind { Rsa2048, EcP256 };

struct KeyAndRequest {
  std::string privateKeyPem;  // PKCS#8 "PRIVATE KEY" block
  std::string csrPem;         // "CERTIFICATE REQUEST" block
};

// A fresh key pair and a CSR signed with it (SHA-256): subject CN the first host
// name (when it fits the 64-character limit), every host name as a DNS SAN.
// Throws std::runtime_error when the list is empty or OpenSSL fails.
KeyAndRequest generateKeyAndCsr(const std::vector<std::string>& hostnames, KeyKind kind);

// The key kind an Origin CA request type needs: EC P-256 for "origin-ecc", else RSA 2048.
KeyKind keyKindFor(const std::string& requestType);

}  // namespace orvane::utils
