/*
 * Unit tests for the sandbox's zone-file support. parseZoneFile turns master-file text into
 * ZoneFileRecord values, emitZoneFile writes records back out, and isIPv4Address, isIPv6Address
 * and parseTtl check single fields. The tests pin down BIND-style resolution of owners, TTLs and
 * $ORIGIN, quoted TXT handling, errors that carry a line number, and a round trip from emitted
 * text back to equal records.
 */
#include <map>

#include <gtest/gtest.h>

#include "bind.h"

namespace orvane::sandbox {
namespace {

TEST(ZoneFile, OwnersTtlsAndClassesResolveAsBindReadsThem) {
  const std::string text =
      "$ORIGIN Example.ORG.\n"
      "@ 3600 IN A 192.0.2.1\n"
      "  IN 1h AAAA 2001:DB8::1 ; blank owner repeats @\n"
      "www.example.org. CNAME @\n"
      "$TTL 2d\n"
      "sub MX 5 mail.other.test.\n"
      "$ORIGIN dev.example.org.\n"
      "api A 192.0.2.9\n";
  // The text's own $ORIGIN takes precedence over the origin argument. Names come out lowercased
  // and without the trailing dot.
  auto recs = parseZoneFile(text, "ignored.example");
  ASSERT_EQ(recs.size(), 5u);
  struct Expect {
    const char* name;
    const char* type;
    const char* content;
    long ttl;
  };
  // The AAAA line has a blank owner and gives class before TTL, where 1h is 3600. The CNAME takes
  // 3600 from the previous record, and its "@" content expands to the origin. After $TTL 2d, the
  // later records get 2 × 86400 = 172800. The second $ORIGIN makes "api" relative to
  // dev.example.org.
  const Expect expected[] = {{"example.org", "A", "192.0.2.1", 3600},
                             {"example.org", "AAAA", "2001:db8::1", 3600},
                             {"www.example.org", "CNAME", "example.org", 3600},
                             {"sub.example.org", "MX", "mail.other.test", 172800},
                             {"api.dev.example.org", "A", "192.0.2.9", 172800}};
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].name, expected[i].name) << i;
    EXPECT_EQ(recs[i].type, expected[i].type) << i;
    // Content is normalised as well, so the AAAA address comes out lowercased.
    EXPECT_EQ(recs[i].content, expected[i].content) << i;
    EXPECT_EQ(recs[i].ttl, expected[i].ttl) << i;
  }
  EXPECT_EQ(recs[3].priority, 5);
}

TEST(ZoneFile, QuotedTextKeepsSemicolonsAndEscapesAndJoinsStrings) {
  // The first TXT's semicolon sits inside quotes, so it is not a comment. Its escaped quotes lose
  // their backslashes, and adjacent strings join with no separator. Parentheses let the second TXT
  // span two lines, and the unquoted words in the third are joined by one space.
  auto recs = parseZoneFile(
      "@ TXT \"a; b\" \"\\\"c\\\"\" ; trailing comment\n"
      "@ TXT ( \"one \"\n   \"two\" )\n"
      "@ TXT bare words\n",
      "example.com");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].content, "a; b\"c\"");
  EXPECT_EQ(recs[1].content, "one two");
  EXPECT_EQ(recs[2].content, "bare words");
}

TEST(ZoneFile, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* what;
  };
  const Case cases[] = {
      {"www A 192.0.2.1\nftp AXFR x\n", 2, "unknown record type \"AXFR\""},
      {"\n\nwww TXT \"open\n", 3, "unterminated quoted string"},
      {"@ SOA ns. host. (\n 1 2 3 4 5\n", 1, "unbalanced parenthesis"},
      {"  A 192.0.2.1\n", 1, "record without an owner name"},
      {"www A 999.0.0.1\n", 1, "invalid IPv4 address"},
      {"@ MX mail\n", 1, "MX record needs 2 fields"},
      {"$INCLUDE other.zone\n", 1, "unsupported directive"},
      {"@ CH A 192.0.2.1\n", 1, "unsupported class"},
  };
  for (const auto& c : cases) {
    try {
      parseZoneFile(c.text, "example.com");
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const ZoneFileError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

TEST(ZoneFile, EmittedFileParsesBackToTheSameRecords) {
  // 600 bytes exceeds one 255-byte DNS character-string, so the round trip must preserve the full
  // text however the emitter lays it out.
  const std::string longText(600, 'k');
  json records = json::parse(R"([
    {"type":"A","name":"example.com","content":"192.0.2.1","ttl":1,"proxied":true},
    {"type":"MX","name":"example.com","content":"mail.example.com","ttl":300,"priority":10},
    {"type":"SRV","name":"_sip._udp.example.com","content":"5 5060 sip.example.com","ttl":3600,"priority":1},
    {"type":"CAA","name":"example.com","content":"0 issuewild \"ca.test\"","ttl":3600}
  ])");
  records.push_back({{"type", "TXT"}, {"name", "t.example.com"}, {"content", "say \"hi\"; " + longText}, {"ttl", 120}});
  const std::string text = emitZoneFile("example.com", json::array({"ada.ns.cloudflare.com"}), records, "2024-01-01 00:00:00");
  // The parser is given a different origin, yet the names must come back as example.com names. The
  // emitted text therefore has to fix its own names.
  auto parsed = parseZoneFile(text, "elsewhere.test");
  ASSERT_EQ(parsed.size(), 2 + records.size());  // SOA and NS first
  EXPECT_EQ(parsed[0].type, "SOA");
  EXPECT_EQ(parsed[1].type, "NS");
  // Records come out grouped by type.
  std::map<std::string, ZoneFileRecord> byType;
  // Each type occurs only once in the input, so keying by type loses nothing.
  for (size_t i = 2; i < parsed.size(); ++i) byType[parsed[i].type] = parsed[i];
  for (const auto& r : records) {
    const auto& p = byType.at(r["type"]);
    EXPECT_EQ(p.name, r["name"]);
    EXPECT_EQ(p.content, r["content"]);
    // Unusual values such as the proxied A record's TTL of 1 must survive unchanged.
    EXPECT_EQ(p.ttl, r["ttl"]);
    if (r.contains("priority")) {
      EXPECT_EQ(p.priority, r["priority"].get<long>());
    }
  }
  // The proxied flag round-trips for the A record. The MX record never had one, so its optional
  // stays empty.
  EXPECT_EQ(byType["A"].proxied, true);
  EXPECT_EQ(byType["MX"].proxied, std::nullopt);
}

TEST(ZoneFile, AddressAndTtlChecks) {
  // Accepts zero compression, full uncompressed groups and an embedded IPv4 tail.
  for (const char* ok : {"::1", "2001:db8::", "2001:0db8:0000:0000:0000:ff00:0042:8329", "::ffff:192.0.2.1", "fe80::1:2"})
    EXPECT_TRUE(isIPv6Address(ok)) << ok;
  // Rejects two "::", a five-digit group, nine groups, a plain IPv4 address and a bare colon.
  for (const char* bad : {"1::2::3", "2001:db8:::1", "12345::", "1:2:3:4:5:6:7:8:9", "192.0.2.1", ":"})
    EXPECT_FALSE(isIPv6Address(bad)) << bad;
  // A leading zero such as "01" makes an IPv4 address invalid, as do wrong field counts, values
  // above 255 and non-digits.
  for (const char* bad : {"01.2.3.4", "1.2.3", "1.2.3.4.5", "256.1.1.1", "a.b.c.d"}) EXPECT_FALSE(isIPv4Address(bad)) << bad;
  // Units add up: 1h30m is 3600 + 1800 = 5400. Units are case-insensitive, so 1W is 7 × 86400 =
  // 604800. A unit with no number, or an unknown unit, yields nullopt.
  EXPECT_EQ(parseTtl("1h30m"), 5400);
  EXPECT_EQ(parseTtl("1W"), 604800);
  EXPECT_EQ(parseTtl("h"), std::nullopt);
  EXPECT_EQ(parseTtl("10x"), std::nullopt);
}

}  // namespace
}  // namespace orvane::sandbox
