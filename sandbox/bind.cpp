// Zone-file reading and writing for the DNS import and export endpoints.
#include "bind.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include <fmt/format.h>

namespace orvane::sandbox {

namespace {

// The unsigned char cast keeps bytes above 127 from reaching tolower as negative values; mapping
// is per byte.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An empty string is not all digits, so number() and parseTtl reject it.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

struct Token {
  std::string text;
  // Set for text read from a double-quoted string, so a quoted "300" is never taken as a TTL and a
  // quoted "$TTL" is never a directive.
  bool quoted = false;
};

// One logical entry: a line, or several joined by parentheses.
struct Entry {
  std::vector<Token> tokens;
  // True when the entry's first line starts with a space or tab, meaning the record reuses the
  // previous owner.
  bool blankOwner = false;
  // Line where the entry began, reported in errors and copied to each record.
  int line = 0;
  // Every ';' comment in the entry, each followed by a space, including comments on continuation
  // lines inside parentheses.
  std::string comment;
};

// Splits text into entries: a newline ends an entry only outside parentheses, so "( 1 2\n 3 )"
// yields one entry, and parentheses produce no tokens. Blank and comment-only lines give no entry,
// and their comments are dropped. Throws on a ')' with nothing open, on an unclosed '(' (reporting
// the line it opened on), and on a quoted string ending at a newline or at the end of text.
std::vector<Entry> tokenize(const std::string& text) {
  std::vector<Entry> entries;
  Entry cur;
  int line = 1, depth = 0, openedAt = 0;
  bool lineStart = true;
  auto finish = [&] {
    if (!cur.tokens.empty()) entries.push_back(std::move(cur));
    cur = Entry{};
  };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // The owner test looks only at the first character of a line at depth 0, so continuation lines
    // inside parentheses never reset it.
    if (lineStart && depth == 0) {
      cur.line = line;
      cur.blankOwner = c == ' ' || c == '\t';
      lineStart = false;
    }
    if (c == '\n') {
      ++line;
      ++i;
      if (depth == 0) {
        finish();
        lineStart = true;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == ';') {
      size_t end = text.find('\n', i);
      if (end == std::string::npos) end = text.size();
      // The newline is left in place so the next pass still counts it and ends the entry.
      cur.comment += text.substr(i + 1, end - i - 1) + " ";
      i = end;
      continue;
    }
    if (c == '(') {
      // openedAt records only the outermost '(' so an unclosed group reports where it began.
      if (depth++ == 0) openedAt = line;
      ++i;
      continue;
    }
    if (c == ')') {
      if (depth == 0) throw ZoneFileError(line, "unbalanced parenthesis");
      --depth;
      ++i;
      continue;
    }
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char q = text[i];
        if (q == '\n') break;
        if (q == '"') {
          closed = true;
          ++i;
          break;
        }
        // "\DDD" with three decimal digits gives one byte, so "\065" gives 'A'; any other escaped
        // character stands for itself, so an escaped quote or backslash stays in the text.
        if (q == '\\' && i + 1 < text.size()) {
          if (i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
              std::isdigit(static_cast<unsigned char>(text[i + 2])) && std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
            t.text.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3))));
            i += 4;
          } else {
            t.text.push_back(text[i + 1]);
            i += 2;
          }
          continue;
        }
        t.text.push_back(q);
        ++i;
      }
      if (!closed) throw ZoneFileError(line, "unterminated quoted string");
    } else {
      // A bare word ends at whitespace, ';', a parenthesis or a quote, so "a;x" yields the token
      // "a" and the comment "x".
      while (i < text.size()) {
        char b = text[i];
        if (b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == ';' || b == '(' || b == ')' || b == '"') break;
        t.text.push_back(b);
        ++i;
      }
    }
    cur.tokens.push_back(std::move(t));
  }
  if (depth > 0) throw ZoneFileError(openedAt, "unbalanced parenthesis");
  finish();
  return entries;
}

// Types parseZoneFile accepts; any other type fails as unknown. Types without a branch of their
// own in rdata keep their fields joined by spaces.
const std::set<std::string>& knownTypes() {
  static const std::set<std::string> types = {"A",     "AAAA",  "CAA",    "CERT",  "CNAME", "DNSKEY", "DS",  "HTTPS",
                                              "LOC",   "MX",    "NAPTR",  "NS",    "PTR",   "SMIMEA", "SOA", "SPF",
                                              "SRV",   "SSHFP", "SVCB",   "TLSA",  "TXT",   "URI"};
  return types;
}

// Knowing every class name lets non-IN classes fail as unsupported rather than as an unknown
// record type.
bool isClass(const std::string& s) {
  std::string u = upper(s);
  return u == "IN" || u == "CH" || u == "HS" || u == "CS";
}

std::string absolute(const std::string& name, const std::string& origin) {
  if (name == "@") return origin;
  if (!name.empty() && name.back() == '.') return lower(name.substr(0, name.size() - 1));
  if (origin.empty()) return lower(name);
  return lower(name + "." + origin);
}

// Only unsigned decimal digits, at most ten of them, and no value above max; the length cap keeps
// stol from overflowing, and "65536" as an MX priority fails.
long number(const Token& t, int line, const char* what, long max) {
  if (!allDigits(t.text) || t.text.size() > 10 || std::stol(t.text) > max)
    throw ZoneFileError(line, fmt::format("invalid {} \"{}\"", what, t.text));
  return std::stol(t.text);
}

// Escapes only '"' and '\', which tokenize turns back into the same characters when it reads the
// string.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Fills content, and priority or data where the type has parts, from the tokens after the type,
// checking field count and format per type; target names are made absolute against the current
// origin.
void rdata(ZoneFileRecord& r, const std::vector<Token>& rd, const std::string& origin, int line) {
  auto need = [&](size_t n) {
    if (rd.size() != n)
      throw ZoneFileError(line, fmt::format("{} record needs {} field{}, found {}", r.type, n, n == 1 ? "" : "s", rd.size()));
  };
  auto host = [&](const Token& t) {
    // A lone "." (the root) is kept as written rather than resolved against the origin.
    if (t.text == ".") return std::string(".");
    std::string h = absolute(t.text, origin);
    if (!isHostname(h)) throw ZoneFileError(line, fmt::format("invalid host name \"{}\"", t.text));
    return h;
  };
  const std::string& type = r.type;
  if (type == "A") {
    need(1);
    if (!isIPv4Address(rd[0].text)) throw ZoneFileError(line, fmt::format("invalid IPv4 address \"{}\"", rd[0].text));
    r.content = rd[0].text;
  } else if (type == "AAAA") {
    need(1);
    if (!isIPv6Address(rd[0].text)) throw ZoneFileError(line, fmt::format("invalid IPv6 address \"{}\"", rd[0].text));
    // AAAA content is lower-cased; A content is kept as written.
    r.content = lower(rd[0].text);
  } else if (type == "CNAME" || type == "NS" || type == "PTR") {
    need(1);
    r.content = host(rd[0]);
  } else if (type == "MX") {
    need(2);
    r.priority = number(rd[0], line, "MX priority", 65535);
    r.content = host(rd[1]);
  } else if (type == "TXT" || type == "SPF") {
    if (rd.empty()) throw ZoneFileError(line, type + " record needs text");
    // Character-strings of one record are one text, as the API keeps them; bare
    // words (no quotes at all) read as the sentence they were written as.
    bool anyQuoted = std::any_of(rd.begin(), rd.end(), [](const Token& t) { return t.quoted; });
    // When any string is quoted, all are concatenated without separators, so "v=spf1 " "-all"
    // gives "v=spf1 -all"; unquoted words alone are joined by single spaces, so hello world gives
    // "hello world".
    for (size_t k = 0; k < rd.size(); ++k) r.content += (k && !anyQuoted ? " " : "") + rd[k].text;
  } else if (type == "SRV") {
    need(4);
    long priority = number(rd[0], line, "SRV priority", 65535);
    long weight = number(rd[1], line, "SRV weight", 65535);
    long port = number(rd[2], line, "SRV port", 65535);
    std::string target = host(rd[3]);
    r.priority = priority;
    // The priority has its own field, so content holds only "weight port target", the form
    // emitZoneFile splits on its last space.
    r.content = fmt::format("{} {} {}", weight, port, target);
    r.data = json{{"priority", priority}, {"weight", weight}, {"port", port}, {"target", target}};
  } else if (type == "CAA") {
    need(3);
    long flags = number(rd[0], line, "CAA flags", 255);
    // The tag is lower-cased and limited to these three; content re-quotes the value, while data
    // keeps it raw.
    std::string tag = lower(rd[1].text);
    if (tag != "issue" && tag != "issuewild" && tag != "iodef")
      throw ZoneFileError(line, fmt::format("invalid CAA tag \"{}\"", rd[1].text));
    r.content = fmt::format("{} {} {}", flags, tag, quote(rd[2].text));
    r.data = json{{"flags", flags}, {"tag", tag}, {"value", rd[2].text}};
  } else if (type == "URI") {
    need(3);
    r.priority = number(rd[0], line, "URI priority", 65535);
    long weight = number(rd[1], line, "URI weight", 65535);
    r.content = fmt::format("{} {}", weight, quote(rd[2].text));
    r.data = json{{"weight", weight}, {"target", rd[2].text}};
  } else if (type == "SOA") {
    // mname and rname are resolved as host names; the five numbers are copied unchecked.
    need(7);
    r.content = host(rd[0]) + " " + host(rd[1]);
    for (size_t k = 2; k < 7; ++k) r.content += " " + rd[k].text;
  } else {
    if (rd.empty()) throw ZoneFileError(line, type + " record has no data");
    // Other known types keep their fields joined by single spaces, re-quoting those that were
    // quoted.
    for (const auto& t : rd) r.content += (r.content.empty() ? "" : " ") + (t.quoted ? quote(t.text) : t.text);
  }
}

// Finds "cf_tags=" in the entry's collected comments and takes the text up to the next space or
// tab; only a cf-proxied:true or cf-proxied:false flag in it sets a value, so
// "cf_tags=cf-proxied:false,x" gives false and anything else leaves proxied unset.
std::optional<bool> proxiedTag(const std::string& comment) {
  auto pos = comment.find("cf_tags=");
  if (pos == std::string::npos) return std::nullopt;
  std::string tags = comment.substr(pos + 8);
  tags = tags.substr(0, tags.find_first_of(" \t"));
  if (tags.find("cf-proxied:true") != std::string::npos) return true;
  if (tags.find("cf-proxied:false") != std::string::npos) return false;
  return std::nullopt;
}

}  // namespace

bool isIPv4Address(const std::string& s) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t j = s.find('.', i);
    std::string p = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!allDigits(p) || p.size() > 3 || (p.size() > 1 && p[0] == '0') || std::stoi(p) > 255) return false;
    ++parts;
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return parts == 4;
}

bool isIPv6Address(const std::string& s) {
  if (s.empty() || s.size() > 45) return false;
  std::string text = s;
  int groupsNeeded = 8;
  // An IPv4 tail stands for two groups.
  auto lastColon = text.rfind(':');
  if (lastColon != std::string::npos && text.find('.', lastColon) != std::string::npos) {
    if (!isIPv4Address(text.substr(lastColon + 1))) return false;
    text = text.substr(0, lastColon + 1) + "0";
    groupsNeeded = 7;
  }
  auto groupsOf = [](const std::string& part, int& count) {
    if (part.empty()) return true;
    size_t i = 0;
    while (true) {
      size_t j = part.find(':', i);
      std::string g = part.substr(i, j == std::string::npos ? std::string::npos : j - i);
      if (g.empty() || g.size() > 4 ||
          !std::all_of(g.begin(), g.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return false;
      ++count;
      if (j == std::string::npos) return true;
      i = j + 1;
    }
  };
  auto dbl = text.find("::");
  int count = 0;
  if (dbl == std::string::npos) return groupsOf(text, count) && count == groupsNeeded;
  if (text.find("::", dbl + 1) != std::string::npos) return false;
  if (!groupsOf(text.substr(0, dbl), count) || !groupsOf(text.substr(dbl + 2), count)) return false;
  // A "::" must stand for at least one group, so the explicit groups must number fewer than
  // needed.
  return count < groupsNeeded;
}

// Allows one trailing dot, at most 253 characters, and labels of 1–63 letters, digits, '-', '_' or
// '*' that neither start nor end with '-', which admits names such as "_sip._tcp" and "*".
bool isHostname(const std::string& s) {
  std::string h = s;
  if (!h.empty() && h.back() == '.') h.pop_back();
  if (h.empty() || h.size() > 253) return false;
  size_t i = 0;
  while (true) {
    size_t j = h.find('.', i);
    std::string label = h.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (label.empty() || label.size() > 63) return false;
    for (unsigned char c : label)
      if (!std::isalnum(c) && c != '-' && c != '_' && c != '*') return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (j == std::string::npos) return true;
    i = j + 1;
  }
}

// Ten digits or fewer with no unit are seconds. Otherwise each run of up to nine digits needs a
// unit letter in either case, and the parts are summed, so "1h30m" gives 3600 + 1800 = 5400.
// Trailing digits without a unit, a unit without digits, or an unknown letter give nullopt.
std::optional<long> parseTtl(const std::string& s) {
  if (s.empty()) return std::nullopt;
  if (allDigits(s)) return s.size() > 10 ? std::nullopt : std::optional<long>(std::stol(s));
  static const std::map<char, long> units = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 604800}};
  long total = 0;
  std::string digits;
  for (char c : s) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits.push_back(c);
      continue;
    }
    auto u = units.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (u == units.end() || digits.empty() || digits.size() > 9) return std::nullopt;
    total += std::stol(digits) * u->second;
    digits.clear();
  }
  if (!digits.empty()) return std::nullopt;
  return total;
}

std::vector<ZoneFileRecord> parseZoneFile(const std::string& text, const std::string& originName) {
  // The origin is kept lower-case with no trailing dots, the form absolute() appends to relative
  // names.
  std::string origin = lower(originName);
  while (!origin.empty() && origin.back() == '.') origin.pop_back();
  // defaultTtl comes from $TTL, and lastTtl is the latest TTL written on a record.
  std::optional<long> defaultTtl;
  std::optional<long> lastTtl;
  std::string lastOwner;
  std::vector<ZoneFileRecord> out;

  for (const Entry& e : tokenize(text)) {
    const auto& tk = e.tokens;
    // Directives count only at the start of a line, and a lone "$" is not one.
    if (!e.blankOwner && !tk[0].quoted && tk[0].text.size() > 1 && tk[0].text[0] == '$') {
      const std::string directive = upper(tk[0].text);
      if (directive == "$ORIGIN") {
        if (tk.size() != 2) throw ZoneFileError(e.line, "$ORIGIN needs one domain name");
        // $ORIGIN may itself be relative and is resolved against the current origin.
        origin = absolute(tk[1].text, origin);
      } else if (directive == "$TTL") {
        if (tk.size() != 2 || !parseTtl(tk[1].text)) throw ZoneFileError(e.line, "$TTL needs one TTL value");
        defaultTtl = parseTtl(tk[1].text);
      } else {
        throw ZoneFileError(e.line, fmt::format("unsupported directive {}", tk[0].text));
      }
      continue;
    }

    size_t i = 0;
    std::string owner;
    // A blank owner repeats the previous record's owner; before any record it is an error.
    if (e.blankOwner) {
      if (lastOwner.empty()) throw ZoneFileError(e.line, "record without an owner name");
      owner = lastOwner;
    } else {
      owner = absolute(tk[0].text, origin);
      i = 1;
    }
    std::optional<long> ttl;
    bool sawClass = false;
    for (int k = 0; k < 2 && i < tk.size(); ++k) {
      if (!ttl && !tk[i].quoted && parseTtl(tk[i].text)) {
        ttl = parseTtl(tk[i].text);
        ++i;
      } else if (!sawClass && isClass(tk[i].text)) {
        if (upper(tk[i].text) != "IN") throw ZoneFileError(e.line, fmt::format("unsupported class {}", tk[i].text));
        sawClass = true;
        ++i;
      }
    }
    if (i >= tk.size()) throw ZoneFileError(e.line, "missing record type");
    ZoneFileRecord r;
    r.type = upper(tk[i].text);
    if (!knownTypes().count(r.type)) throw ZoneFileError(e.line, fmt::format("unknown record type \"{}\"", tk[i].text));
    r.name = owner;
    r.line = e.line;
    if (ttl) lastTtl = ttl;
    // The record's own TTL wins, then $TTL, then the last explicit TTL seen, then 1; after "$TTL
    // 600", a record without a TTL gets 600 even if an earlier record said 300.
    r.ttl = ttl ? *ttl : defaultTtl ? *defaultTtl : lastTtl ? *lastTtl : 1;
    rdata(r, std::vector<Token>(tk.begin() + static_cast<long>(i) + 1, tk.end()), origin, e.line);
    r.proxied = proxiedTag(e.comment);
    // Only records set lastOwner; directives leave it unchanged.
    lastOwner = owner;
    out.push_back(std::move(r));
  }
  return out;
}

// Writes, in order, a comment header, $ORIGIN, one SOA line, the apex NS lines, then the record
// groups. Every name and target gets a trailing dot so parseZoneFile reads it as absolute.
std::string emitZoneFile(const std::string& zoneName, const json& nameServers, const json& records,
                         const std::string& exportedAt) {
  std::string out;
  out += ";;\n";
  out += fmt::format(";; Domain:     {}.\n", zoneName);
  out += fmt::format(";; Exported:   {}\n", exportedAt);
  out += ";;\n";
  out += ";; This file is intended for use for informational and archival\n";
  out += ";; purposes ONLY and MUST be edited before use on a production\n";
  out += ";; DNS server.  In particular, you must:\n";
  out += ";;   -- update the SOA record with the correct authoritative name server\n";
  out += ";;   -- update the SOA record with the contact e-mail address information\n";
  out += ";;   -- update the NS record(s) with the authoritative name servers for this domain.\n";
  out += ";;\n";
  out += ";; For further information, please consult the BIND documentation\n";
  out += ";; located on the following website:\n";
  out += ";;\n";
  out += ";; http://www.isc.org/\n";
  out += ";;\n";
  out += ";; And RFC 1035:\n";
  out += ";;\n";
  out += ";; http://www.ietf.org/rfc/rfc1035.txt\n";
  out += ";;\n";
  out += ";; Please note that we do NOT offer technical support for any use\n";
  out += ";; of this zone data, the BIND name daemon, or modifications thereto.\n";
  out += ";;\n";
  out += ";; Questions or comments regarding this software should be directed\n";
  out += ";; to your registrar.\n";
  out += ";;\n\n";
  out += fmt::format("$ORIGIN {}.\n\n", zoneName);

  std::string primary = "ns.cloudflare.com";
  // The SOA names the first name server when it is a string, else a fixed default; the SOA numbers
  // are constants.
  if (nameServers.is_array() && !nameServers.empty() && nameServers[0].is_string()) primary = nameServers[0];
  out += ";; SOA Record\n";
  out += fmt::format("{}.\t3600\tIN\tSOA\t{}. dns.cloudflare.com. 2049238411 10000 2400 604800 3600\n\n", zoneName, primary);
  // Only string entries produce NS lines; an array with no strings still prints the heading.
  if (nameServers.is_array() && !nameServers.empty()) {
    out += ";; NS Records\n";
    for (const auto& ns : nameServers)
      if (ns.is_string()) out += fmt::format("{}.\t86400\tIN\tNS\t{}.\n", zoneName, ns.get<std::string>());
    out += "\n";
  }

  // Records without a string type are skipped. The map orders groups by type name (A, AAAA, CNAME,
  // …) and keeps input order within each group; the pointers refer into records.
  std::map<std::string, std::vector<const json*>> byType;
  if (records.is_array())
    for (const auto& r : records)
      if (r.is_object() && r.contains("type") && r["type"].is_string()) byType[r["type"].get<std::string>()].push_back(&r);

  // Adds a trailing dot unless one is present or the name is the root ".".
  auto dotted = [](const std::string& h) { return h == "." || (!h.empty() && h.back() == '.') ? h : h + "."; };
  for (const auto& [type, list] : byType) {
    out += fmt::format(";; {} Records\n", type);
    for (const json* rp : list) {
      const json& r = *rp;
      // The name gets a dot appended when written, so it must already be absolute without one; a
      // record without a name uses the zone name.
      std::string name = r.value("name", zoneName);
      std::string content = r.value("content", "");
      // A missing or non-numeric ttl is written as 1.
      long ttl = r.contains("ttl") && r["ttl"].is_number() ? r["ttl"].get<long>() : 1;
      std::string priority =
          r.contains("priority") && r["priority"].is_number() ? std::to_string(r["priority"].get<long>()) + " " : "";
      std::string value;
      if (type == "CNAME" || type == "NS" || type == "PTR") {
        value = dotted(content);
      } else if (type == "MX") {
        value = priority + dotted(content);
      } else if (type == "SRV") {
        // Stored as "weight port target".
        auto last = content.rfind(' ');
        // Only the last field, the target, gets the dot: content "10 5060 sip.example.com" with
        // priority 1 becomes "1 10 5060 sip.example.com.".
        value = priority + (last == std::string::npos ? dotted(content) : content.substr(0, last + 1) + dotted(content.substr(last + 1)));
      } else if (type == "URI") {
        value = priority + content;
      } else if (type == "TXT" || type == "SPF") {
        // One character-string holds at most 255 bytes.
        if (content.empty()) value = "\"\"";
        // Text is cut into quoted pieces of at most 255 bytes, so 300 bytes become pieces of 255
        // and 45. parseZoneFile joins quoted pieces without spaces, which rebuilds the one text.
        for (size_t i = 0; i < content.size(); i += 255) value += (i ? " " : "") + quote(content.substr(i, 255));
      } else {
        value = content;
      }
      out += fmt::format("{}.\t{}\tIN\t{}\t{}", name, ttl, type, value);
      // A false or missing proxied writes no tag, so it reads back as unset rather than false.
      if (r.value("proxied", false)) out += " ; cf_tags=cf-proxied:true";
      out += "\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace orvane::sandbox
