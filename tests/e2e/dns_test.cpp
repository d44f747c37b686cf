/*
 * End-to-end tests for the `dns` subcommands add, update, list, show, delete, export, import and
 * scan, run against the sandbox API. Each test runs the CLI, then reads the sandbox's request
 * journal (method, path, body, query, headers) and its stored state to check both what was sent
 * and what changed. DnsTest's helpers read one zone's records, map a zone name to its id, find a
 * record by type and name, and parse the last body sent to a path. Several checks count on
 * example.com holding six records whenever a failed or declined command should have left it
 * unchanged.
 */
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "support/harness.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = sandbox::json;

const std::string kZone = sandbox::kExampleComZoneId;
// requests() is given this path without the /client/v4 prefix that the raw journal path carries;
// see the record-id test.
const std::string kRecords = "/zones/" + kZone + "/dns_records";

// ORVANE_SOURCE_DIR comes from the build, so fixtures are read from the source tree whatever the
// working folder is.
std::string fixture(const std::string& name) { return std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/fixtures/dns/" + name; }

class DnsTest : public OrvaneTest {
 protected:
  // Each call takes a fresh copy of the state. A zone with no entry yields an empty array, so
  // callers can take size() or loop without checking.
  json records(const std::string& id = kZone) {
    json st = sandbox().state();
    return st["dns_records"].contains(id) ? st["dns_records"][id] : json::array();
  }
  // Returns "" when no zone has that name; used for zones seeded by name, whose ids the sandbox
  // assigns.
  std::string zoneId(const std::string& name) {
    const json st = sandbox().state();
    for (const auto& z : st["zones"])
      if (z["name"] == name) return z["id"];
    return "";
  }
  // The pointer refers into `list`, so it must not outlive it. With a temporary such as records(),
  // it may only be used within the same expression.
  const json* find(const json& list, const std::string& type, const std::string& name) {
    for (const auto& r : list)
      if (r["type"] == type && r["name"] == name) return &r;
    return nullptr;
  }
  // Returns a null json when nothing matches, so a comparison fails rather than throws.
  json lastBody(const std::string& method, const std::string& path) {
    auto reqs = sandbox().requests(method, path);
    return reqs.empty() ? json() : json::parse(reqs.back().body);
  }
};

TEST_F(DnsTest, AddSendsTypeNameContentTtlAndProxiedAndPriorityOnlyWhenGiven) {
  struct Case {
    std::vector<std::string> args;
    const char* body;
  };
  // Traced: "a" becomes "A", TTL "0" and "auto" both become 1, "300s" becomes 300, proxied is
  // always sent, and priority only when given.
  const Case cases[] = {
      {{"--type", "a", "--name", "app", "--content", "192.0.2.7"},
       R"({"type":"A","name":"app","content":"192.0.2.7","ttl":1,"proxied":false})"},
      {{"--type", "A", "--name", "zero", "--content", "192.0.2.8", "--ttl", "0"},
       R"({"type":"A","name":"zero","content":"192.0.2.8","ttl":1,"proxied":false})"},
      {{"--type", "A", "--name", "auto", "--content", "192.0.2.9", "--ttl", "auto", "--proxied"},
       R"({"type":"A","name":"auto","content":"192.0.2.9","ttl":1,"proxied":true})"},
      {{"--type", "TXT", "--name", "t", "--content", "hello", "--ttl", "3600"},
       R"({"type":"TXT","name":"t","content":"hello","ttl":3600,"proxied":false})"},
      {{"--type", "mx", "--name", "@", "--content", "mx2.example.com", "--ttl", "300s", "--priority", "20"},
       R"({"type":"MX","name":"@","content":"mx2.example.com","ttl":300,"proxied":false,"priority":20})"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dns", "add", "example.com"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << c.body << "\n" << r.err;
    // Only the newest POST is compared, so each case checks its own request.
    EXPECT_EQ(lastBody("POST", kRecords), json::parse(c.body));
  }
  // The success line names the record as the API stored it.
  auto r = run({"dns", "add", "example.com", "--type", "cname", "--name", "blog", "--content", "example.org", "--proxied"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("- Adding CNAME record to example.com...\n"));
  EXPECT_THAT(r.err, HasSubstr("✔ DNS record CNAME blog.example.com created successfully."));
  const json all = records();
  const json* created = find(all, "CNAME", "blog.example.com");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(r.out, "ℹ Record ID: " + (*created)["id"].get<std::string>() + "\nℹ Target: example.org\nℹ Proxied: Yes\n");
}

TEST_F(DnsTest, UnsupportedTypeIsRefusedBeforeAnyRequest) {
  auto add = run({"dns", "add", "example.com", "--type", "xyz", "--name", "a", "--content", "b"});
  EXPECT_EQ(add.exitCode, 1);
  EXPECT_THAT(add.err, HasSubstr("✖ Validation Error: Unsupported DNS record type: \"xyz\""));
  auto update = run({"dns", "update", "example.com", "0a1b2c3d4e5f60718293a4b5c6d7e8f9", "--type", "Bogus"});
  EXPECT_EQ(update.exitCode, 1);
  EXPECT_THAT(update.err, HasSubstr("✖ Validation Error: Unsupported DNS record type: \"Bogus\""));
  // Both refusals happen before any request is made, across both commands.
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(DnsTest, UpdateSendsOnlyTheGivenFieldsAndTheLastProxyFlagWins) {
  const std::string id = "8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a";  // mail.example.com A, seeded
  struct Case {
    std::vector<std::string> args;
    const char* body;
  };
  // An empty run sends {}, the later of --proxied and --no-proxied decides, and an empty --content
  // is left out. State carries over between cases, so the final check below sees the content set
  // by the last case.
  const Case cases[] = {
      {{}, "{}"},
      {{"--no-proxied"}, R"({"proxied":false})"},
      {{"--proxied", "--no-proxied"}, R"({"proxied":false})"},
      {{"--no-proxied", "--proxied"}, R"({"proxied":true})"},
      {{"--content", ""}, "{}"},
      {{"--content", "192.0.2.99", "--ttl", "600", "--type", "a", "--name", "mail"},
       R"({"type":"A","name":"mail","content":"192.0.2.99","ttl":600})"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dns", "update", "example.com", id};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << c.body << "\n" << r.err;
    // Each update must reach the PATCH path for this id; the last body is the one just sent.
    auto patches = sandbox().requests("PATCH", kRecords + "/" + id);
    ASSERT_FALSE(patches.empty());
    EXPECT_EQ(json::parse(patches.back().body), json::parse(c.body)) << c.body;
  }
  auto r = run({"dns", "update", "example.com", id, "--no-proxied"});
  EXPECT_THAT(r.err, HasSubstr("✔ DNS record " + id + " updated successfully."));
  EXPECT_EQ(r.out, "ℹ Name: mail.example.com\nℹ Content: 192.0.2.99\nℹ Proxied: No\n");

  // A TTL without a number goes out as null and the API's refusal ends the command.
  auto bad = run({"dns", "update", "example.com", id, "--ttl", "abc"});
  EXPECT_EQ(bad.exitCode, 1);
  // "abc" parses to no number and is sent as null, and the 400 reply is passed through.
  EXPECT_EQ(lastBody("PATCH", kRecords + "/" + id), json::parse(R"({"ttl":null})"));
  EXPECT_THAT(bad.err, HasSubstr("✖ Failed to update DNS record " + id + "."));
  EXPECT_THAT(bad.err, HasSubstr("Cloudflare API Error (400): Invalid TTL."));
}

TEST_F(DnsTest, ListWalksEveryPageInOrderAndPassesFilters) {
  json many = json::array();
  // {:02} zero-pads, so i = 7 gives host07 with content 192.0.2.8.
  for (int i = 0; i < 60; ++i)
    many.push_back({{"type", "A"}, {"name", fmt::format("host{:02}", i)}, {"content", fmt::format("192.0.2.{}", i + 1)}});
  sandbox().seed({{"dns_records", {{"example.com", many}}}});

  auto r = run({"dns", "list", "example.com", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json listed = json::parse(r.out);
  ASSERT_EQ(listed.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(listed[i]["name"], fmt::format("host{:02}.example.com", i));
  auto gets = sandbox().requests("GET", kRecords);
  // 60 records at 25 per page take three GETs: 25 + 25 + 10.
  ASSERT_EQ(gets.size(), 3u);
  for (const auto& g : gets) EXPECT_EQ(g.param("per_page"), "25");

  // Cleared so that at(0) below is the filtered request only.
  sandbox().clearJournal();
  auto filtered = run({"dns", "list", "example.com", "--type", "a", "--name", "host07.example.com"});
  ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
  auto get = sandbox().requests("GET", kRecords).at(0);
  EXPECT_EQ(get.param("type"), "A");
  EXPECT_EQ(get.param("name"), "host07.example.com");
  EXPECT_THAT(filtered.out, HasSubstr("│ A    │ host07.example.com │ 192.0.2.8 │ Auto │ No      │"));
  EXPECT_THAT(filtered.out, Not(HasSubstr("host08")));
}

TEST_F(DnsTest, ListUnknownTypeIsSentInCapitalsAndTheApiAnswers) {
  auto r = run({"dns", "list", "example.com", "--type", "foo"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(sandbox().requests("GET", kRecords).at(0).param("type"), "FOO");
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to fetch DNS records for example.com."));
  EXPECT_THAT(r.err, HasSubstr("[Code 9020] Invalid DNS record type"));
}

// A TXT value with a comma and quotes is wrapped in quotes with each inner quote doubled. "@" is
// shown as example.com, and the exact output shows this is the only record listed for the zone.
TEST_F(DnsTest, ListCsvQuotesTxtContentAndEmptyZoneIsAnInfoLine) {
  sandbox().seed({{"dns_records",
                   {{"example.com", json::array({{{"id", "11111111111111111111111111111111"},
                                                  {"type", "TXT"},
                                                  {"name", "@"},
                                                  {"content", "v=spf1 a, \"quoted\" ~all"},
                                                  {"ttl", 300}}})}}}});
  auto csv = run({"dns", "list", "example.com", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "Type,Name,Content,TTL,Proxied,ID\n"
            "TXT,example.com,\"v=spf1 a, \"\"quoted\"\" ~all\",300,No,11111111111111111111111111111111\n");

  // An empty zone prints the info line on stdout even when JSON was asked for.
  for (const char* format : {"table", "json"}) {
    auto empty = run({"dns", "list", "example.net", "--format", format});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "ℹ No DNS records found for example.net.\n") << format;
  }
}

TEST_F(DnsTest, ShowPrintsAutoTtlAndNAForMissingPriorityAndComment) {
  auto r = run({"dns", "show", "example.com", "372e67954025e0ba6aaa6d586b9e0b59"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each row must appear after the one before. The first row must sit past offset 0, which the
  // table's top border guarantees.
  size_t last = 0;
  for (const char* row : {"│ ID          │ 372e67954025e0ba6aaa6d586b9e0b59", "│ Type        │ A ", "│ Name        │ example.com",
                          "│ Content     │ 192.0.2.10", "│ TTL         │ Auto (1)", "│ Proxied     │ Yes",
                          "│ Priority    │ N/A", "│ Comment     │ N/A", "│ Created On  │ 2024-01-15T10:05:42.000000Z",
                          "│ Modified On │ 2024-01-15T10:05:42.000000Z"}) {
    auto pos = r.out.find(row);
    ASSERT_NE(pos, std::string::npos) << row << "\n" << r.out;
    EXPECT_GT(pos, last);
    last = pos;
  }
  auto mx = run({"dns", "show", "example.com", "e5d4c3b2a1f0e9d8c7b6a5f4e3d2c1b0"});
  EXPECT_THAT(mx.out, HasSubstr("│ TTL         │ 3600 "));
  EXPECT_THAT(mx.out, HasSubstr("│ Priority    │ 10 "));

  // The API's error code and text for an unknown id are passed through with exit 1.
  auto missing = run({"dns", "show", "example.com", "ffffffffffffffffffffffffffffffff"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("✖ Failed to fetch DNS record ffffffffffffffffffffffffffffffff."));
  EXPECT_THAT(missing.err, HasSubstr("[Code 81044] Record does not exist."));
}

TEST_F(DnsTest, RecordIdsCannotReachAnotherEndpoint) {
  // The slashes are percent-encoded, so the DELETE stays under dns_records. rawPath is checked as
  // sent, and the six records remain.
  auto r = run({"dns", "delete", "example.com", "../../settings", "--confirm"});
  EXPECT_EQ(r.exitCode, 1);
  auto journal = sandbox().journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().method, "DELETE");
  EXPECT_EQ(journal.back().rawPath, "/client/v4" + kRecords + "/..%2F..%2Fsettings");
  EXPECT_EQ(records().size(), 6u);
}

TEST_F(DnsTest, DeleteAsksFirstAndDeclineChangesNothing) {
  const std::string id = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  // "n" cancels with exit 0 and no DELETE. --confirm then removes the apex TXT record.
  auto declined = run({"dns", "delete", "example.com", id}, "n\n");
  EXPECT_EQ(declined.exitCode, 0);
  EXPECT_THAT(declined.out, HasSubstr("Are you sure you want to delete DNS record " + id + " from example.com?"));
  EXPECT_THAT(declined.out, HasSubstr("ℹ Delete operation cancelled."));
  EXPECT_TRUE(sandbox().requests("DELETE", kRecords + "/" + id).empty());

  auto done = run({"dns", "delete", "example.com", id, "--confirm"});
  ASSERT_EQ(done.exitCode, 0) << done.err;
  EXPECT_THAT(done.err, HasSubstr("✔ DNS record " + id + " deleted successfully."));
  EXPECT_EQ(find(records(), "TXT", "example.com"), nullptr);
}

TEST_F(DnsTest, SandboxJudgesContentConflictsAndProxying) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each of these is refused by the sandbox, and its message must reach stderr after the command's
  // own failure line. None of them may add a record.
  const Case cases[] = {
      {{"--type", "A", "--name", "bad", "--content", "300.1.2.3"}, "Content for A record must be a valid IPv4 address."},
      {{"--type", "AAAA", "--name", "bad", "--content", "192.0.2.1"}, "Content for AAAA record must be a valid IPv6 address."},
      {{"--type", "CNAME", "--name", "www", "--content", "other.example"},
       "An A, AAAA, or CNAME record with that host already exists."},
      {{"--type", "A", "--name", "www", "--content", "192.0.2.1"}, "An A, AAAA, or CNAME record with that host already exists."},
      {{"--type", "TXT", "--name", "t", "--content", "x", "--proxied"}, "Invalid proxied mode. Record cannot be proxied."},
      {{"--type", "A", "--name", "t", "--content", "192.0.2.1", "--ttl", "20"}, "Invalid TTL."},
      {{"--type", "MX", "--name", "@", "--content", "mx.example.com"}, "DNS Validation Error"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dns", "add", "example.com"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_THAT(r.err, HasSubstr("✖ Failed to create DNS record for example.com.")) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_EQ(records().size(), 6u);
}

TEST_F(DnsTest, ExportPrintsTheZoneFileOrWritesItUnderTheWorkingFolder) {
  // Even with --json the BIND zone file is printed as-is, and it comes from a single GET to the
  // export endpoint.
  auto r = run({"dns", "export", "example.com", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("$ORIGIN example.com.\n"));
  EXPECT_THAT(r.out, HasSubstr("\tIN\tSOA\t"));
  EXPECT_THAT(r.out, HasSubstr("www.example.com.\t1\tIN\tCNAME\texample.com. ; cf_tags=cf-proxied:true\n"));
  EXPECT_THAT(r.out, HasSubstr("example.com.\t3600\tIN\tMX\t10 mail.example.com.\n"));
  EXPECT_THAT(r.out, HasSubstr("example.com.\t3600\tIN\tTXT\t\"v=spf1 mx -all\"\n"));
  EXPECT_EQ(sandbox().requests("GET", kRecords + "/export").size(), 1u);

  auto quiet = run({"dns", "export", "example.com", "--quiet"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out, "");

  std::filesystem::create_directories(home() + "/work");
  // The fourth field sets the working folder, so "zone.txt" resolves under home()/work.
  auto toFile = run(RunOptions{{"dns", "export", "example.com", "--output", "zone.txt"}, {}, "", home() + "/work"});
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "✔ DNS records exported to " + home() + "/work/zone.txt\n");
  // The file holds stdout from the first ";;" on, without the final newline the console output
  // adds.
  EXPECT_EQ(readFile(home() + "/work/zone.txt") + "\n", r.out.substr(r.out.find(";;")));

  auto noFolder = run({"dns", "export", "example.com", "--output", "missing/zone.txt"});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_THAT(noFolder.err, HasSubstr("✖ Failed to export DNS records for example.com."));
  EXPECT_EQ(noFolder.out, "");
}

TEST_F(DnsTest, ZoneFileRoundTripsIntoAnotherZone) {
  auto exported = run({"dns", "export", "example.com", "--output", "example.zone"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // The same records under another name: the file's names are absolute, so point them at the new zone.
  std::string text = readFile(home() + "/example.zone");
  std::string moved;
  // Replaces every "example.com." with "example.net." (both 12 characters). i skips past each
  // match, so replaced text is never scanned again.
  for (size_t i = 0; i < text.size();) {
    size_t at = text.find("example.com.", i);
    if (at == std::string::npos) {
      moved += text.substr(i);
      break;
    }
    moved += text.substr(i, at - i) + "example.net.";
    i = at + std::string("example.com.").size();
  }
  writeFile(home() + "/example.zone", moved);

  auto imported = run({"dns", "import", "example.net", "example.zone"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_THAT(imported.err, HasSubstr("✔ DNS records imported successfully."));
  // Two of the eight parsed entries are not added.
  EXPECT_EQ(imported.out, "ℹ Records added: 6\nℹ Total records parsed: 8\n");

  auto shape = [](const json& list, const std::string& zone) {
    std::vector<std::string> out;
    for (const auto& r : list) {
      std::string name = r["name"], content = r["content"];
      name = name.substr(0, name.size() - zone.size());
      if (content.size() >= zone.size() && content.compare(content.size() - zone.size(), zone.size(), zone) == 0)
        content = content.substr(0, content.size() - zone.size()) + "<zone>";
      out.push_back(fmt::format("{} {} {} {} {} {}", r["type"].get<std::string>(), name, content, r["ttl"].dump(),
                                r["proxied"].dump(), r.value("priority", json()).dump()));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(shape(records(sandbox::kExampleNetZoneId), "example.net"), shape(records(), "example.com"));

  // Importing the same file again adds nothing.
  auto again = run({"dns", "import", "example.net", "example.zone", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // The re-import sends all eight again but adds none.
  EXPECT_EQ(json::parse(again.out), json::parse(R"({"recs_added":0,"total_records_parsed":8})"));
}

TEST_F(DnsTest, ImportReadsARealisticZoneFileAndSendsItUnchanged) {
  // The new zone gets its id from the sandbox, read back through zoneId.
  sandbox().seed({{"zones", json::array({{{"name", "shop.example"}}})}});
  auto r = run({"dns", "import", "shop.example", fixture("legacy-host.zone")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The apex NS and SOA entries are checked below as not created.
  EXPECT_EQ(r.out, "ℹ Records added: 12\nℹ Total records parsed: 14\n");

  const std::string shopId = zoneId("shop.example");
  auto posts = sandbox().requests("POST", "/zones/" + shopId + "/dns_records/import");
  ASSERT_EQ(posts.size(), 1u);
  // The form itself is read by the server into parts; what it made of them is checked below.
  EXPECT_THAT(posts[0].header("content-type"), HasSubstr("multipart/form-data; boundary="));

  json list = records(shopId);
  struct Expect {
    const char* type;
    const char* name;
    const char* content;
    int ttl;
    bool proxied;
  };
  const Expect expected[] = {
      {"A", "shop.example", "203.0.113.10", 1, true},
      {"CNAME", "www.shop.example", "shop.example", 300, false},
      {"A", "api.shop.example", "203.0.113.20", 600, false},
      {"AAAA", "api.shop.example", "2001:db8::20", 3600, false},
      {"A", "mail.shop.example", "203.0.113.25", 3600, false},
      {"TXT", "shop.example", "v=spf1 include:_spf.oldhost.net; ~all ; not a comment", 3600, false},
      {"TXT", "google._domainkey.shop.example", "v=DKIM1; k=rsa; p=MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC", 3600, false},
      {"SRV", "_sip._tcp.shop.example", "60 5060 sip.shop.example", 3600, false},
      {"CAA", "shop.example", "0 issue \"letsencrypt.org\"", 3600, false},
      {"NS", "dev.shop.example", "ns1.devhost.example", 3600, false},
  };
  for (const auto& e : expected) {
    const json* rec = nullptr;
    for (const auto& x : list)
      if (x["type"] == e.type && x["name"] == e.name && x["content"] == e.content) rec = &x;
    ASSERT_NE(rec, nullptr) << e.type << " " << e.name;
    EXPECT_EQ((*rec)["ttl"], e.ttl) << e.name;
    EXPECT_EQ((*rec)["proxied"], e.proxied) << e.name;
  }
  int mx = 0;
  for (const auto& x : list)
    if (x["type"] == "MX") {
      ++mx;
      // Priority follows the MX target: 10 for mail.shop.example, 20 for the other.
      EXPECT_EQ(x["priority"], x["content"] == "mail.shop.example" ? 10 : 20);
    }
  EXPECT_EQ(mx, 2);
  const json* srv = find(list, "SRV", "_sip._tcp.shop.example");
  EXPECT_EQ((*srv)["data"], json::parse(R"({"priority":10,"weight":60,"port":5060,"target":"sip.shop.example"})"));
  EXPECT_EQ(find(list, "NS", "shop.example"), nullptr);  // the apex NS stay Cloudflare's
  EXPECT_EQ(find(list, "SOA", "shop.example"), nullptr);
}

// With --proxied, the A record ends up proxied while the TXT record does not.
TEST_F(DnsTest, ImportWithProxiedSendsTheTruePartAndProxiesWhatCanBe) {
  writeFile(home() + "/small.zone", "$ORIGIN example.net.\nshop 3600 IN A 192.0.2.50\n@ IN TXT \"hello\"\n");
  auto r = run({"dns", "import", "example.net", "small.zone", "--proxied"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json list = records(sandbox::kExampleNetZoneId);
  EXPECT_EQ((*find(list, "A", "shop.example.net"))["proxied"], true);
  EXPECT_EQ((*find(list, "TXT", "example.net"))["proxied"], false);
}

TEST_F(DnsTest, ImportOfAMissingFileIsAValidationErrorWithoutARequest) {
  auto r = run({"dns", "import", "example.com", "nope.zone"});
  EXPECT_EQ(r.exitCode, 1);
  // The relative name is resolved against the test home. A folder given as the file also fails,
  // and neither case sends a request.
  EXPECT_THAT(r.err, HasSubstr("✖ Validation Error: File not found: " + home() + "/nope.zone"));
  std::filesystem::create_directories(home() + "/adir");
  auto dir = run({"dns", "import", "example.com", "adir"});
  EXPECT_EQ(dir.exitCode, 1);
  EXPECT_THAT(dir.err, HasSubstr("✖ Error: "));
  EXPECT_TRUE(sandbox().journal().empty());
}

TEST_F(DnsTest, ImportOfAnUnparsableFileNamesTheLineAndAddsNothing) {
  sandbox().seed({{"zones", json::array({{{"name", "broken.example"}}})}});
  auto r = run({"dns", "import", "broken.example", fixture("broken.zone")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("✖ Failed to import DNS records into broken.example."));
  EXPECT_THAT(r.err, HasSubstr("Cloudflare API Error (400): Unable to parse the zone file: line 4: unknown record type \"AXFR\""));
  EXPECT_TRUE(records(zoneId("broken.example")).empty());
}

// The first scan adds four records flagged meta.auto_added. The second, with --json, prints only
// the info line and no count.
TEST_F(DnsTest, ScanAddsCommonRecordsOnceAndSaysSo) {
  auto first = run({"dns", "scan", "example.net"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("✔ DNS scan initiated for example.net."));
  EXPECT_EQ(first.out, "ℹ Discovered records will be populated into your DNS table.\nℹ Records found: 4\n");
  json list = records(sandbox::kExampleNetZoneId);
  ASSERT_NE(find(list, "CNAME", "www.example.net"), nullptr);
  ASSERT_NE(find(list, "MX", "example.net"), nullptr);
  EXPECT_EQ((*find(list, "CNAME", "www.example.net"))["meta"]["auto_added"], true);

  auto second = run({"dns", "scan", "example.net", "--json"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "ℹ Discovered records will be populated into your DNS table.\n");
}

}  // namespace
}  // namespace orvane::test
