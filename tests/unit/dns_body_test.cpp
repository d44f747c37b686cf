#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "api/dns.h"
#include "commands/dns.h"

namespace orvane {
namespace {

TEST(DnsRecordBody, KeepsTheFieldOrderAndConvertsTypes) {
  struct Case {
    const char* record;
    const char* body;
  };
  const Case cases[] = {
      {R"({"priority":"10","content":"mx.example.com","name":"@","type":"mx"})",
       R"({"type":"MX","name":"@","content":"mx.example.com","priority":10})"},
      {R"({"ttl":"3600","proxied":1,"comment":42,"tags":["env:prod"]})",
       R"({"ttl":3600,"proxied":true,"comment":"42","tags":["env:prod"]})"},
      // Texts without a number travel as null, not as 0 or the text.
      {R"({"ttl":"abc","priority":""})", R"({"ttl":null,"priority":null})"},
      {R"({"ttl":null,"proxied":""})", R"({"ttl":null,"proxied":false})"},
      {R"({"tags":"a,b"})", "{}"},
      {"{}", "{}"},
  };
  for (const auto& c : cases) {
    const json body = api::buildDNSRecordBody(json::parse(c.record));
    EXPECT_EQ(body.dump(), json::parse(c.body).dump()) << c.record;
  }
}

TEST(DnsRecordBody, GuardsComeBeforeAnyRequest) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[] { api::createDNSRecord("", json::object()); }, "Zone ID is required"},
      {[] { api::createDNSRecord("z", json("A")); }, "Record object is required"},
      {[] { api::createDNSRecord("z", json::parse(R"({"type":"A","name":"a","content":""})")); },
       "DNS record type, name, and content are required"},
      {[] { api::createDNSRecord("z", json::parse(R"({"type":"A","content":"x"})")); },
       "DNS record type, name, and content are required"},
      {[] { api::updateDNSRecord("z", "", json::object()); }, "Record ID is required"},
      {[] { api::updateDNSRecord("z", "r", nullptr); }, "Record update data is required"},
      {[] { api::getDNSRecord("z", ""); }, "Record ID is required"},
      {[] { api::deleteDNSRecord("", "r"); }, "Zone ID is required"},
      {[] { api::listDNSRecords(""); }, "Zone ID is required"},
      {[] { api::exportDNSRecords(""); }, "Zone ID is required"},
      {[] { api::scanDNSRecords(""); }, "Zone ID is required"},
      {[] { api::importDNSRecords("z", nullptr); }, "Valid DNS file text content is required for import"},
      {[] { api::importDNSRecords("z", 12); }, "Valid DNS file text content is required for import"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(DnsCommandText, LeadingWholeNumberReadsLikeParseInt) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  const Case cases[] = {{"300", 300}, {"300s", 300}, {"1.5", 1},       {"  42", 42},        {"-5", -5},
                        {"+7x", 7},   {"abc", std::nullopt}, {"", std::nullopt}, {"- 5", std::nullopt},
                        {".5", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(commands::leadingWholeNumber(c.text), c.value) << c.text;
}

TEST(DnsCommandText, TtlShowsAutoForOneOrNone) {
  EXPECT_EQ(commands::ttlText(json::parse(R"({"ttl":1})")), "Auto");
  EXPECT_EQ(commands::ttlText(json::parse(R"({"ttl":null})")), "Auto");
  EXPECT_EQ(commands::ttlText(json::object()), "Auto");
  EXPECT_EQ(commands::ttlText(json::parse(R"({"ttl":3600})")), "3600");
}

}  // namespace
}  // namespace orvane
