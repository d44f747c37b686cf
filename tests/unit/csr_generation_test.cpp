#include <memory>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "utils/csr.h"

namespace orvane::utils {
namespace {

struct Parsed {
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req{nullptr, X509_REQ_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

Parsed parse(const KeyAndRequest& made) {
  Parsed p;
  BIO* b = BIO_new_mem_buf(made.csrPem.data(), static_cast<int>(made.csrPem.size()));
  p.req.reset(PEM_read_bio_X509_REQ(b, nullptr, nullptr, nullptr));
  BIO_free(b);
  b = BIO_new_mem_buf(made.privateKeyPem.data(), static_cast<int>(made.privateKeyPem.size()));
  p.key.reset(PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr));
  BIO_free(b);
  return p;
}

std::vector<std::string> dnsNames(X509_REQ* req) {
  std::vector<std::string> out;
  STACK_OF(X509_EXTENSION)* exts = X509_REQ_get_extensions(req);
  for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) {
    X509_EXTENSION* ext = sk_X509_EXTENSION_value(exts, i);
    if (OBJ_obj2nid(X509_EXTENSION_get_object(ext)) != NID_subject_alt_name) continue;
    auto* names = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(ext));
    for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
      GENERAL_NAME* n = sk_GENERAL_NAME_value(names, j);
      if (n->type == GEN_DNS)
        out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                         ASN1_STRING_length(n->d.dNSName));
    }
    GENERAL_NAMES_free(names);
  }
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  return out;
}

std::string commonName(X509_REQ* req) {
  char buf[256] = {};
  int n = X509_NAME_get_text_by_NID(X509_REQ_get_subject_name(req), NID_commonName, buf, sizeof buf);
  return n < 0 ? "" : buf;
}

TEST(GenerateKeyAndCsr, RequestIsSignedByTheReturnedKeyAndNamesEveryHost) {
  struct Case {
    KeyKind kind;
    int keyType;
    int bits;
  } cases[] = {{KeyKind::Rsa2048, EVP_PKEY_RSA, 2048}, {KeyKind::EcP256, EVP_PKEY_EC, 256}};
  const std::vector<std::string> hosts{"example.com", "*.example.com"};
  for (const auto& c : cases) {
    KeyAndRequest made = generateKeyAndCsr(hosts, c.kind);
    EXPECT_EQ(made.privateKeyPem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(made.csrPem.rfind("-----BEGIN CERTIFICATE REQUEST-----", 0), 0u);
    Parsed p = parse(made);
    ASSERT_TRUE(p.req && p.key);
    EXPECT_EQ(EVP_PKEY_get_base_id(p.key.get()), c.keyType);
    EXPECT_EQ(EVP_PKEY_get_bits(p.key.get()), c.bits);
    // Signed with exactly this key: the CSR's public key is the key's public half.
    EVP_PKEY* pub = X509_REQ_get0_pubkey(p.req.get());
    EXPECT_EQ(X509_REQ_verify(p.req.get(), pub), 1);
    EXPECT_EQ(EVP_PKEY_eq(pub, p.key.get()), 1);
    EXPECT_EQ(commonName(p.req.get()), "example.com");
    EXPECT_EQ(dnsNames(p.req.get()), hosts);
  }
}

TEST(GenerateKeyAndCsr, EveryCallMakesAFreshKey) {
  auto a = generateKeyAndCsr({"example.com"}, KeyKind::EcP256);
  auto b = generateKeyAndCsr({"example.com"}, KeyKind::EcP256);
  EXPECT_NE(a.privateKeyPem, b.privateKeyPem);
}

TEST(GenerateKeyAndCsr, OverlongFirstNameLeavesTheCommonNameOutButKeepsTheSan) {
  const std::string longName = std::string(60, 'a') + ".example.com";
  Parsed p = parse(generateKeyAndCsr({longName}, KeyKind::EcP256));
  ASSERT_TRUE(p.req);
  EXPECT_EQ(commonName(p.req.get()), "");
  EXPECT_EQ(dnsNames(p.req.get()), std::vector<std::string>{longName});
}

TEST(GenerateKeyAndCsr, RefusesNoHostsAndNamesThatWouldSplitTheSanList) {
  EXPECT_THROW(generateKeyAndCsr({}, KeyKind::Rsa2048), std::runtime_error);
  EXPECT_THROW(generateKeyAndCsr({"a.com,DNS:evil.com"}, KeyKind::EcP256), std::runtime_error);
}

TEST(KeyKindFor, EccOnlyForOriginEcc) {
  EXPECT_EQ(keyKindFor("origin-ecc"), KeyKind::EcP256);
  EXPECT_EQ(keyKindFor("origin-rsa"), KeyKind::Rsa2048);
  EXPECT_EQ(keyKindFor("keyless-certificate"), KeyKind::Rsa2048);
}

}  // namespace
}  // namespace orvane::utils
