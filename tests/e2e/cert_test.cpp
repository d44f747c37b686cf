#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include <gmock/gmock.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "ca.h"
#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using sandbox::json;
using ::testing::Not;

using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

CertPtr parseCert(const std::string& pem) {
  BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  CertPtr c(PEM_read_bio_X509(b, nullptr, nullptr, nullptr), X509_free);
  BIO_free(b);
  return c;
}

KeyPtr parseKey(const std::string& pem) {
  BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  KeyPtr k(PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr), EVP_PKEY_free);
  BIO_free(b);
  return k;
}

int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class CertTest : public OrvaneTest {
 protected:
  void SetUp() override {
    OrvaneTest::SetUp();
    env()["TZ"] = "UTC";
  }
  json lastCreateBody() {
    auto posts = sandbox().requests("POST", "/certificates");
    return posts.empty() ? json() : json::parse(posts.back().body);
  }
};

TEST_F(CertTest, CreateWritesAKeyThatMatchesTheIssuedCertificateWithOwnerOnlyBits) {
  // A stale, world-readable key from before must end up owner-only with the new key.
  const std::string keyPath = home() + "/example.com.key";
  writeFile(keyPath, "old key material\n");
  ::chmod(keyPath.c_str(), 0644);

  auto r = run({"cert", "create", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string certPath = home() + "/example.com.pem";
  EXPECT_EQ(modeOf(keyPath), 0600);
  EXPECT_EQ(modeOf(certPath), 0644);
  const std::string keyPem = readFile(keyPath);
  const std::string certPem = readFile(certPath);
  auto key = parseKey(keyPem);
  auto cert = parseCert(certPem);
  ASSERT_TRUE(key) << keyPem;
  ASSERT_TRUE(cert) << certPem;
  EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), EVP_PKEY_RSA);
  EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1) << "key does not belong to the certificate";
  EXPECT_EQ(X509_check_host(cert.get(), "example.com", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_host(cert.get(), "www.example.com", 0, 0, nullptr), 1);
  auto ca = parseCert(sandbox::sandboxCACertificate());
  EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(ca.get())), 1);

  // What was asked for, and that the key never left the machine.
  json body = lastCreateBody();
  std::vector<std::string> members;
  for (auto& [k, v] : body.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"hostnames", "requested_validity", "request_type", "csr"}));
  EXPECT_EQ(body["hostnames"], json({"example.com", "*.example.com"}));
  EXPECT_EQ(body["requested_validity"], 5475);
  EXPECT_EQ(body["request_type"], "origin-rsa");
  EXPECT_THAT(body["csr"].get<std::string>(), HasSubstr("BEGIN CERTIFICATE REQUEST"));
  const std::string keyBody = keyPem.substr(40, 64);
  for (const auto& e : sandbox().journal()) EXPECT_THAT(e.body, Not(HasSubstr(keyBody)));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(keyBody)));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("PRIVATE KEY")));

  EXPECT_THAT(r.err, HasSubstr("- Generating 15-year Origin CA certificate for example.com, *.example.com..."));
  EXPECT_THAT(r.err, HasSubstr("✔ Origin CA certificate created successfully!"));
  EXPECT_THAT(r.out, HasSubstr("✔ \nSaved certificate to: " + certPath + "\n"));
  EXPECT_THAT(r.out, HasSubstr("✔ Saved private key to:  " + keyPath + "\n"));
  EXPECT_THAT(r.out, HasSubstr("ℹ Expires on: "));
  EXPECT_THAT(r.out, HasSubstr("\nDrop-in Nginx Configuration:\nssl_certificate     " + certPath +
                               ";\nssl_certificate_key " + keyPath + ";\n\nDrop-in Caddy Configuration:\ntls " +
                               certPath + " " + keyPath + "\n\n"));
}

TEST_F(CertTest, YearsTextGivesTheValidityDays) {
  struct Case {
    std::vector<std::string> extra;
    int days;
    const char* spinnerYears;
  } cases[] = {
      {{}, 5475, "15"},          {{"--years", "2"}, 730, "2"},  {{"-y", "0"}, 5475, "15"},
      {{"--years", "abc"}, 5475, "15"}, {{"--years", " +3years"}, 1095, "3"}, {{"-y", "1.9"}, 365, "1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"cert", "create", "example.net"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lastCreateBody()["requested_validity"], c.days);
    EXPECT_THAT(r.err, HasSubstr(std::string("Generating ") + c.spinnerYears + "-year Origin CA"));
  }
}

TEST_F(CertTest, ValidityTheApiDoesNotOfferFailsAndWritesNothing) {
  for (const char* years : {"5", "-1"}) {
    auto r = run({"cert", "create", "example.com", "--years", years});
    EXPECT_EQ(r.exitCode, 1) << years;
    EXPECT_THAT(r.err, HasSubstr("✖ Failed to generate origin certificate."));
    EXPECT_THAT(r.err, HasSubstr("requested_validity must be one of 7, 30, 90, 365, 730, 1095, 5475"));
    EXPECT_THAT(r.err, Not(HasSubstr("created successfully")));
  }
  EXPECT_FALSE(std::filesystem::exists(home() + "/example.com.key"));
  EXPECT_FALSE(std::filesystem::exists(home() + "/example.com.pem"));
}

TEST_F(CertTest, MissingOutputFolderFailsAfterIssuing) {
  auto r = run({"cert", "create", "example.com", "--output-dir", "no/such/dir"});
  EXPECT_EQ(r.exitCode, 1);
  auto ok = r.err.find("✔ Origin CA certificate created successfully!");
  auto failed = r.err.find("✖ Failed to generate origin certificate.");
  ASSERT_NE(ok, std::string::npos) << r.err;
  ASSERT_NE(failed, std::string::npos) << r.err;
  EXPECT_LT(ok, failed);
  EXPECT_EQ(r.out, "");
}

TEST_F(CertTest, OutputDirIsResolvedAgainstTheWorkingFolder) {
  std::filesystem::create_directories(home() + "/work/certs");
  RunOptions o;
  o.args = {"cert", "create", "example.com", "-o", "certs/../certs"};
  o.cwd = home() + "/work";
  auto r = run(o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Saved certificate to: " + home() + "/work/certs/example.com.pem\n"));
  EXPECT_EQ(modeOf(home() + "/work/certs/example.com.key"), 0600);
}

TEST_F(CertTest, DomainThatIsNotAHostNameNeverBecomesAPath) {
  for (const char* domain : {"../evil.com", "a/b.com", "*.example.com"}) {
    auto r = run({"cert", "create", domain});
    EXPECT_EQ(r.exitCode, 1) << domain;
    EXPECT_THAT(r.err, HasSubstr(std::string("✖ Validation Error: Invalid domain name format: \"") + domain + "\""));
  }
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(CertTest, KeyInTheAnswerIsWrittenAsReceived) {
  const std::string issued = run({"cert", "create", "example.com", "-y", "1"}).out;  // a real certificate to return
  const std::string pem = readFile(home() + "/example.com.pem");
  sandbox::Fault f;
  f.method = "POST";
  f.path = "/certificates";
  f.status = 200;
  f.body = json({{"success", true},
                 {"errors", json::array()},
                 {"messages", json::array()},
                 {"result",
                  {{"id", "abc"},
                   {"certificate", pem},
                   {"private_key", "-----BEGIN PRIVATE KEY-----\nFROMTHEAPI\n-----END PRIVATE KEY-----\n"},
                   {"expires_on", "2039-01-15T09:30:00Z"}}}})
               .dump();
  sandbox().addFault(f);
  auto r = run({"cert", "create", "example.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(home() + "/example.com.key"), "-----BEGIN PRIVATE KEY-----\nFROMTHEAPI\n-----END PRIVATE KEY-----\n");
  EXPECT_THAT(r.out, HasSubstr("ℹ Expires on: 01/15/2039\n"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("FROMTHEAPI")));
}

TEST_F(CertTest, ListFiltersByZoneOnlyWhenADomainIsGiven) {
  ASSERT_EQ(run({"cert", "create", "example.com"}).exitCode, 0);
  ASSERT_EQ(run({"cert", "create", "example.net", "-y", "1"}).exitCode, 0);
  sandbox().clearJournal();

  auto all = run({"cert", "list"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  auto first = sandbox().requests("GET", "/certificates");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].query, "");
  EXPECT_THAT(all.out, HasSubstr("│ example.com, *.example.com │"));
  EXPECT_THAT(all.out, HasSubstr("│ example.net, *.example.net │"));
  EXPECT_THAT(all.out, HasSubstr("│ origin-rsa │"));

  auto one = run({"cert", "list", "example.net", "--json"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(sandbox().requests("GET", "/certificates").back().param("zone_id"), sandbox::kExampleNetZoneId);
  json list = json::parse(one.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["hostnames"][0], "example.net");
}

TEST_F(CertTest, ListShowsExpiryAsALocaleDateAndFallbacks) {
  sandbox().seed({{"origin_certificates",
                   {{{"id", "1"}, {"hostnames", {"example.com"}}, {"expires_on", "2039-01-15 23:30:00 +0000 UTC"},
                     {"request_type", "origin-ecc"}},
                    {{"id", "2"}}}}});
  auto r = run({"cert", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("│ 1              │ example.com │ 01/15/2039 │ origin-ecc │"));
  EXPECT_THAT(r.out, HasSubstr("│ 2              │             │ N/A        │ RSA        │"));
  // The user's time zone decides the day.
  RunOptions o;
  o.args = {"cert", "list"};
  o.env = {{"TZ", "JST-9"}};
  EXPECT_THAT(run(o).out, HasSubstr("│ 01/16/2039 │"));
}

TEST_F(CertTest, EmptyListSuggestsCreatingOne) {
  auto r = run({"cert", "list", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ℹ No Origin CA certificates found.\nℹ Create one with: orvane cert create <domain>\n");
}

TEST_F(CertTest, RevokeAsksAndDeclineChangesNothing) {
  sandbox().seed({{"origin_certificates", {{{"id", "a1b2"}, {"hostnames", {"example.com"}}}}}});
  auto no = run({"cert", "revoke", "a1b2"}, "n\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_THAT(no.out, HasSubstr("Are you sure you want to revoke Origin CA certificate a1b2?"));
  EXPECT_THAT(no.out, HasSubstr("ℹ Revoke operation cancelled."));
  EXPECT_TRUE(sandbox().requests("DELETE", "/certificates/a1b2").empty());

  auto yes = run({"cert", "revoke", "a1b2", "--confirm"});
  ASSERT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_THAT(yes.err, HasSubstr("✔ Certificate a1b2 revoked successfully."));
  EXPECT_EQ(sandbox().requests("DELETE", "/certificates/a1b2").size(), 1u);
  EXPECT_THAT(run({"cert", "list"}).out, HasSubstr("No Origin CA certificates found."));
}

TEST_F(CertTest, RevokeIdStaysOneSegmentAndFailuresAreReported) {
  auto r = run({"cert", "revoke", "../zones", "--confirm"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to revoke certificate."));
  auto journal = sandbox().journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].method, "DELETE");
  EXPECT_THAT(journal[0].rawPath, HasSubstr("/certificates/..%2Fzones"));
}

}  // namespace
}  // namespace orvane::test
