/*
 * GoogleTest checks that fix which strings the domain, IP-address and record-type validators
 * accept. Each table row pairs an input with its expected verdict, and one loop checks every row,
 * so a new case only needs a new row. The comments on rows that look wrong in isolation record the
 * rule each one pins down.
 */
#include "utils/validators.h"

#include <gtest/gtest.h>

namespace orvane::utils {
namespace {

TEST(Validators, DomainNames) {
  struct Case {
    const char* domain;
    bool valid;
  };
  const Case cases[] = {
      {"example.com", true},
      {"  example.com  ", true},        // trimmed
      {"_dmarc.example.com", true},     // underscore in a leading label
      {"a.io", true},                   // one-letter label, two-letter final label
      {"sub-1.my-site.co.uk", true},
      {"example.xn--p1ai", true},       // hyphens allowed in the final label
      {"-bad.com", false},
      {"bad-.com", false},
      {"localhost", false},             // no dot
      {"example.c", false},             // one-letter final label
      {"example.com.", false},          // trailing dot
      {"example.c_m", false},           // no underscore in the final label
      {"exa mple.com", false},
      {"ex..com", false},
      {"bücher.de", false},             // ASCII only
      {"", false},
  };
  // Streaming c.domain into the assertion adds the input to the failure message, so a failing row
  // identifies itself.
  for (const auto& c : cases) EXPECT_EQ(validateDomain(c.domain), c.valid) << c.domain;

  // Names 63 and 64 characters long sit either side of the accepted length for a leading label: 63
  // passes, 64 fails.
  std::string label63(63, 'a'), label64(64, 'a');
  EXPECT_TRUE(validateDomain(label63 + ".com"));
  EXPECT_FALSE(validateDomain(label64 + ".com"));
  EXPECT_TRUE(validateDomain("a.b" + std::string(500, 'c')));  // no limit on the final label
}

TEST(Validators, IpAddresses) {
  struct Case {
    const char* ip;
    bool v4;
    bool v6;
  };
  // Each row gives the expected results of isIPv4 and isIPv6 separately; no row expects both to be
  // true.
  const Case cases[] = {
      {"192.168.1.1", true, false},
      {" 10.0.0.1 ", true, false},
      {"0.0.0.0", true, false},
      {"255.255.255.255", true, false},
      {"256.1.1.1", false, false},
      {"01.2.3.4", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"1.2.3.", false, false},
      {"::", false, true},
      {"::1", false, true},
      {"2001:db8::8a2e:370:7334", false, true},
      {"2001:0db8:0000:0000:0000:ff00:0042:8329", false, true},
      {"::ffff:1.2.3.4", false, true},
      {"fe80::1%eth0", false, true},
      {"1::", false, true},
      {"1:2:3:4:5:6:7::", false, true},
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"1::2::3", false, false},
      {":1::2", false, false},
      {"1:2:3:4:5:6:7", false, false},
      {"12345::1", false, false},
      {"fe80::1%", false, false},
      {"g::1", false, false},
      {"not-an-ip", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isIPv4(c.ip), c.v4) << c.ip;
    EXPECT_EQ(isIPv6(c.ip), c.v6) << c.ip;
    // validateIP must accept exactly the inputs that at least one of the two family checks
    // accepts.
    EXPECT_EQ(validateIP(c.ip), c.v4 || c.v6) << c.ip;
  }
}

TEST(Validators, RecordTypesIgnoreCase) {
  // Lower and mixed case are accepted, but "AAAAA" fails, so the whole name must match a known
  // type, not just begin with one.
  EXPECT_TRUE(validateRecordType("aaaa"));
  EXPECT_TRUE(validateRecordType("Uri"));
  EXPECT_FALSE(validateRecordType("AAAAA"));
  EXPECT_FALSE(validateRecordType(""));
}

}  // namespace
}  // namespace orvane::utils
