/*
 * Checks user input for domains, IP addresses and DNS record types, alongside small ASCII string
 * helpers. Each public check trims its input first, except validateRecordType, which only
 * upper-cases it. IPv6 parsing reuses the IPv4 parser for an embedded dotted tail.
 */
#include "utils/validators.h"

#include <algorithm>
#include <vector>

namespace orvane::utils {
namespace {

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 lower-cases an ASCII letter, so 'A' to 'F' and 'a' to 'f' both pass.
bool isHex(char c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

bool parseIPv4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    size_t len = i - start;
    // Leading zeros are refused: "01" could be read as octal by other parsers.
    if (len == 0 || len > 3 || (len > 1 && s[start] == '0')) return false;
    // At most three digits reach stoi here, so it cannot overflow; "256" is refused.
    if (std::stoi(std::string(s.substr(start, len))) > 255) return false;
    ++parts;
    if (i == s.size()) break;
    // A separator other than '.', or any separator after the fourth part as in "1.2.3.4.", fails.
    if (s[i] != '.' || parts == 4) return false;
    ++i;
  }
  return parts == 4;
}

bool parseIPv6(std::string_view s) {
  if (auto zone = s.find('%'); zone != std::string_view::npos) {
    // Zone index ("fe80::1%eth0"), in the characters Node's address check allows.
    std::string_view id = s.substr(zone + 1);
    if (id.empty()) return false;
    for (char c : id)
      if (!isAsciiAlnum(c) && c != '-' && c != '.' && c != ':') return false;
    s = s.substr(0, zone);
  }
  if (s.empty()) return false;
  int groups = 0;
  bool compressed = false;
  size_t i = 0;
  // "::" alone passes; a single leading ':' fails.
  if (s.substr(0, 2) == "::") {
    compressed = true;
    i = 2;
    if (i == s.size()) return true;
  } else if (s[0] == ':') {
    return false;
  }
  while (i < s.size()) {
    size_t start = i;
    while (i < s.size() && isHex(s[i])) ++i;
    size_t len = i - start;
    if (i < s.size() && s[i] == '.') {
      // Embedded IPv4 tail takes the last two groups.
      if (!parseIPv4(s.substr(start))) return false;
      groups += 2;
      i = s.size();
      break;
    }
    if (len == 0 || len > 4) return false;
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      // Only one "::" is allowed.
      if (compressed) return false;
      compressed = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;  // trailing single ':'
    }
  }
  // With "::", the written groups must leave room for at least one zero group: "2001:db8::1" has
  // 3, so it passes.
  return compressed ? groups <= 7 : groups == 8;
}

}  // namespace

std::string trim(std::string_view s) {
  const char* ws = " \t\n\r\v\f";
  auto b = s.find_first_not_of(ws);
  // Input of only whitespace gives an empty string.
  if (b == std::string_view::npos) return "";
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::string toLower(std::string_view s) {
  std::string out(s);
  // ASCII only; bytes of UTF-8 characters are left as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string toUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool validateDomain(std::string_view domain) {
  std::string d = trim(domain);
  // Hand-written rather than a regex: long names would make std::regex recurse deeply.
  std::vector<std::string_view> labels;
  size_t pos = 0;
  std::string_view view(d);
  // Splits on every dot and keeps empty labels: "a..com" gives a, an empty label and com, and the
  // empty one fails below.
  for (size_t dot; (dot = view.find('.', pos)) != std::string_view::npos; pos = dot + 1)
    labels.push_back(view.substr(pos, dot - pos));
  labels.push_back(view.substr(pos));
  // A name needs a dot, so "localhost" is refused.
  if (labels.size() < 2) return false;
  for (size_t i = 0; i + 1 < labels.size(); ++i) {
    auto l = labels[i];
    // Inner labels allow letters, digits, '-' and '_', are 1 to 63 characters long, and may not
    // start or end with '-'.
    if (l.empty() || l.size() > 63 || l.front() == '-' || l.back() == '-') return false;
    for (char c : l)
      if (!isAsciiAlnum(c) && c != '-' && c != '_') return false;
  }
  auto last = labels.back();
  // The last label needs at least two characters and allows no '_'.
  if (last.size() < 2) return false;
  return std::all_of(last.begin(), last.end(), [](char c) { return isAsciiAlnum(c) || c == '-'; });
}

bool isIPv4(std::string_view ip) { return parseIPv4(trim(ip)); }
bool isIPv6(std::string_view ip) { return parseIPv6(trim(ip)); }
bool validateIP(std::string_view ip) { return isIPv4(ip) || isIPv6(ip); }

bool validateRecordType(std::string_view type) {
  std::string upper = toUpper(type);
  // Matching is case-insensitive because the input is upper-cased and the list holds upper-case
  // names.
  return std::find(VALID_RECORD_TYPES.begin(), VALID_RECORD_TYPES.end(), upper) != VALID_RECORD_TYPES.end();
}

}  // namespace orvane::utils
