/*
 * Generates a private key and a PKCS#10 signing request with OpenSSL and returns both as PEM text.
 * OpenSSL objects live in unique_ptrs with their matching free functions, so each throw from fail
 * releases what was made so far. fail turns OpenSSL's error queue into a runtime_error.
 */
#include "utils/csr.h"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace orvane::utils {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using ReqPtr = std::unique_ptr<X509_REQ, Deleter<X509_REQ, X509_REQ_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtsPtr = std::unique_ptr<STACK_OF(X509_EXTENSION), decltype([](STACK_OF(X509_EXTENSION)* s) {
                                  sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free);
                                })>;

[[noreturn]] void fail(const std::string& what) {
  // Only the oldest queued error is reported; the queue is then cleared so a later failure doesn't
  // show this one.
  unsigned long code = ERR_get_error();
  std::string detail;
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    detail = std::string(": ") + buf;
  }
  ERR_clear_error();
  throw std::runtime_error("Could not " + what + detail);
}

std::string drain(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // The pointer refers to the BIO's own buffer, so the bytes are copied before the BIO is freed.
  return std::string(data, static_cast<size_t>(len));
}

}  // namespace

KeyKind keyKindFor(const std::string& requestType) {
  return requestType == "origin-ecc" ? KeyKind::EcP256 : KeyKind::Rsa2048;
}

KeyAndRequest generateKeyAndCsr(const std::vector<std::string>& hostnames, KeyKind kind) {
  if (hostnames.empty()) throw std::runtime_error("At least one hostname is required");

  KeyPtr key(kind == KeyKind::EcP256 ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
  if (!key) fail("generate a private key");

  ReqPtr req(X509_REQ_new());
  // Version value 0 encodes PKCS#10 version 1.
  if (!req || !X509_REQ_set_version(req.get(), 0)) fail("create a signing request");
  X509_NAME* name = X509_REQ_get_subject_name(req.get());
  // X.509 caps the common name at 64 characters; the SANs carry every name anyway.
  if (hostnames.front().size() <= 64 &&
      !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>(hostnames.front().c_str()), -1, -1, 0))
    fail("set the request's subject");

  std::string san;
  for (const auto& host : hostnames) {
    // The SAN string separates entries with commas, so a comma inside a name would break the list;
    // hosts {"a.com","b.com"} give "DNS:a.com,DNS:b.com".
    if (host.empty() || host.find(',') != std::string::npos) throw std::runtime_error("Invalid hostname: " + host);
    san += (san.empty() ? "DNS:" : ",DNS:") + host;
  }
  ExtsPtr exts(sk_X509_EXTENSION_new_null());
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, san.c_str());
  if (!exts || !ext) fail("add the subject alternative names");
  // Pushing hands ext to the stack, which frees it through pop_free.
  sk_X509_EXTENSION_push(exts.get(), ext);
  if (!X509_REQ_add_extensions(req.get(), exts.get())) fail("add the subject alternative names");

  if (!X509_REQ_set_pubkey(req.get(), key.get())) fail("attach the public key");
  if (X509_REQ_sign(req.get(), key.get(), EVP_sha256()) <= 0) fail("sign the request");

  KeyAndRequest out;
  // The private key goes into a secure-heap memory BIO; with no cipher given, the PEM is
  // unencrypted.
  BioPtr keyBio(BIO_new(BIO_s_secmem()));
  if (!keyBio || !PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
    fail("encode the private key");
  out.privateKeyPem = drain(keyBio.get());
  BioPtr reqBio(BIO_new(BIO_s_mem()));
  if (!reqBio || !PEM_write_bio_X509_REQ(reqBio.get(), req.get())) fail("encode the signing request");
  out.csrPem = drain(reqBio.get());
  return out;
}

}  // namespace orvane::utils
