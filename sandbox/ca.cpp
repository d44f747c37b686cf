/*
 * Runs one self-signed P-256 certificate authority per process and uses it to sign certificates
 * for PEM certificate requests. authority() builds the authority on first use.
 * issueOriginCertificate parses the request, verifies its self-signature, and checks the key kind
 * and RSA size. Only then does it take the authority's mutex and build a v3 leaf certificate. That
 * leaf carries the request's public key, a fixed subject and a SAN built from the hostnames, and
 * it is signed with the CA key. sandboxCACertificate returns the CA certificate as PEM under the
 * same mutex. Bad requests raise ApiError 400 with code 1010, while OpenSSL failures raise
 * std::runtime_error through check().
 */
#include "ca.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "router.h"

namespace orvane::sandbox {

namespace {

// Adapts each OpenSSL free function to a unique_ptr deleter, so every object below is released on
// every exit path, including the exceptions thrown by check.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ReqPtr = std::unique_ptr<X509_REQ, Deleter<X509_REQ, X509_REQ_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Error code the Origin CA uses for a request it cannot read.
constexpr int kBadCsrCode = 1010;

// Internal failures empty OpenSSL's per-thread error queue and throw std::runtime_error rather
// than ApiError, so they are not reported as a bad request.
void check(bool ok, const char* what) {
  if (!ok) {
    ERR_clear_error();
    throw std::runtime_error(std::string("sandbox CA: ") + what);
  }
}

// The issuer goes into the context so values such as "hash" and "keyid:always" can be computed
// from the subject's and issuer's keys; the built extension is added to cert and then freed here.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// The text is parsed as a hexadecimal number by BN_hex2bn and written into the certificate's own
// serial field; unparsable text throws through check.
void setSerial(X509* cert, const std::string& hex) {
  BIGNUM* raw = nullptr;
  check(BN_hex2bn(&raw, hex.c_str()) > 0, "serial");
  BnPtr bn(raw);
  check(BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr, "serial");
}

void addName(X509_NAME* name, const char* field, const std::string& value) {
  X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                             -1, 0);
}

// Writes into a memory BIO and copies its buffer into the string before the BIO is freed, since
// data points inside the BIO.
std::string pemOf(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_X509(bio.get(), cert), "encode");
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

struct Authority {
  KeyPtr key;
  CertPtr cert;
  std::mutex mutex;  // OpenSSL objects are shared by the server's workers

  // Order matters: the public key is set before the subject key identifier, which hashes it, and
  // signing comes last because the signature covers every field and extension.
  Authority() {
    key.reset(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    cert.reset(X509_new());
    check(cert != nullptr, "certificate");
    // Version value 2 means X.509 v3, which is needed for the extensions added below.
    X509_set_version(cert.get(), 2);
    setSerial(cert.get(), newId());
    // Valid from an hour ago, so a verifier whose clock lags slightly still accepts it; expiry is
    // 20 * 365 * 86400 = 630,720,000 seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    addName(name, "C", "US");
    addName(name, "O", "orvane sandbox");
    addName(name, "OU", "Sandbox Origin SSL Certificate Authority (untrusted)");
    // Issuer equals subject, which makes this a self-signed root.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "self-sign");
  }
};

// A function-local static is built on the first call, once per process, and C++ guarantees its
// initialization runs only once even with concurrent callers.
Authority& authority() {
  static Authority ca;
  return ca;
}

// gmtime_r converts to UTC; for example, t = 0 yields "1970-01-01 00:00:00 +0000 UTC".
std::string goTime(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000 UTC", &tm);
  return buf;
}

}  // namespace

std::string sandboxCACertificate() {
  Authority& ca = authority();
  std::lock_guard lock(ca.mutex);
  return pemOf(ca.cert.get());
}

IssuedCertificate issueOriginCertificate(const std::string& csrPem, const std::vector<std::string>& hostnames,
                                         int validityDays, const std::string& requestType) {
  // Everything before the lock touches only this request's objects, so checking a CSR does not
  // wait for other signings.
  BioPtr in(BIO_new_mem_buf(csrPem.data(), static_cast<int>(csrPem.size())));
  ReqPtr req(in ? PEM_read_bio_X509_REQ(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!req) {
    ERR_clear_error();
    throw ApiError(400, kBadCsrCode, "Failed to read CSR. Please make sure it is a valid PEM-encoded request.");
  }
  KeyPtr pub(X509_REQ_get_pubkey(req.get()));
  // The request must be signed by the key it carries; any verify result other than 1 is refused.
  if (!pub || X509_REQ_verify(req.get(), pub.get()) != 1) {
    ERR_clear_error();
    throw ApiError(400, kBadCsrCode, "CSR signature could not be verified");
  }
  const int kind = EVP_PKEY_get_base_id(pub.get());
  // Only origin-rsa and origin-ecc constrain the key kind; other request types accept whatever key
  // the CSR holds, while the 2048-bit floor applies to every RSA key.
  if ((requestType == "origin-rsa" && kind != EVP_PKEY_RSA) || (requestType == "origin-ecc" && kind != EVP_PKEY_EC))
    throw ApiError(400, kBadCsrCode, fmt::format("CSR key type does not match request_type {}", requestType));
  if (kind == EVP_PKEY_RSA && EVP_PKEY_get_bits(pub.get()) < 2048)
    throw ApiError(400, kBadCsrCode, "CSR key must be at least 2048 bits");

  Authority& ca = authority();
  std::lock_guard lock(ca.mutex);
  CertPtr cert(X509_new());
  check(cert != nullptr, "certificate");
  IssuedCertificate out;
  out.serialHex = newId();
  X509_set_version(cert.get(), 2);
  setSerial(cert.get(), out.serialHex);
  std::time_t now = std::time(nullptr);
  // Example: validityDays 90 puts until at now + 7,776,000 seconds, and notAfter is moved by the
  // same 90 days, so expires_on matches the certificate; notBefore is backdated 60 seconds.
  const std::time_t until = now + static_cast<std::time_t>(validityDays) * 86400;
  X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, -60, &now);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), validityDays, 0, &now);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  addName(subject, "O", "CloudFlare, Inc.");
  addName(subject, "OU", "CloudFlare Origin CA");
  addName(subject, "CN", "CloudFlare Origin Certificate");
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.cert.get()));
  X509_set_pubkey(cert.get(), pub.get());
  std::string san;
  // Hostnames {"a.example", "*.a.example"} give "DNS:a.example,DNS:*.a.example".
  for (const auto& h : hostnames) san += (san.empty() ? "DNS:" : ",DNS:") + h;
  addExtension(cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), ca.cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  addExtension(cert.get(), ca.cert.get(), NID_ext_key_usage, "serverAuth,clientAuth");
  addExtension(cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
  // keyid:always takes the CA certificate's subject key identifier, which the Authority
  // constructor adds for this purpose.
  addExtension(cert.get(), ca.cert.get(), NID_authority_key_identifier, "keyid:always");
  addExtension(cert.get(), ca.cert.get(), NID_subject_alt_name, san);
  check(X509_sign(cert.get(), ca.key.get(), EVP_sha256()) > 0, "sign");
  out.pem = pemOf(cert.get());
  out.expiresOn = goTime(until);
  return out;
}

}  // namespace orvane::sandbox
