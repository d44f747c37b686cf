/*
 * Serialises JSON values as JavaScript's JSON.stringify would print them, with key order kept and
 * doubles in JS number form. write() recurses over the value and sends doubles to numberText and
 * strings to appendString. A negative indent gives compact output. Strings are checked as UTF-8
 * while they are copied, and each byte that is not part of a valid sequence becomes U+FFFD. toText
 * differs from dumpJSON by returning strings bare and non-finite doubles as "NaN" or "Infinity".
 */
#include "utils/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// Our own writer instead of json::dump: users compare our output with what the
// API and other tools print (JSON.stringify), and nlohmann differs on doubles
// (100000.0 vs 100000) and on which characters it escapes.

namespace orvane {
namespace {

// JS Number#toString: the shortest digits that read back as the same double,
// laid out in plain notation for exponents -7 < e < 21, scientific otherwise.
std::string numberText(double v) {
  // NaN and the infinities are only reachable through toText. write() turns them into null first.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  // The == test also matches -0, which prints "0" as in JS.
  if (v == 0) return "0";  // also -0
  char buf[64];
  // Shortest round-trip digits in scientific form, such as 123.45 giving "1.2345e+02".
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  auto ePos = sci.find('e');
  int exponent = std::atoi(sci.c_str() + ePos + 1);
  std::string digits;
  for (size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') digits += sci[i];
  int k = static_cast<int>(digits.size());
  // For 123.45 the digits are "12345", k = 5 and n = 3, so the middle branch gives "123.45".
  int n = exponent + 1;  // position of the decimal point relative to the digits
  std::string out;
  // Whole numbers up to 21 digits are padded with zeros: 1e20 gives "1" followed by 20 zeros.
  if (k <= n && n <= 21) {
    out = digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    // The scientific exponent always carries a sign, as in "1e+21".
    int e = n - 1;
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += "e";
    out += e < 0 ? "-" : "+";
    out += std::to_string(std::abs(e));
  }
  return sign + out;
}

void appendHex4(std::string& out, unsigned cp) {
  static const char* hex = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 0xF];
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes are not one.
size_t utf8SequenceLength(const std::string& s, size_t i) {
  auto b = [&](size_t j) { return static_cast<unsigned char>(s[j]); };
  unsigned char c = b(i);
  size_t len;
  uint32_t cp;
  // Returns 1 for ASCII, which needs no further checks.
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string is invalid.
  if (i + len > s.size()) return 0;
  for (size_t j = 1; j < len; ++j) {
    // Every following byte must have the 10xxxxxx continuation form.
    if ((b(i + j) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + j) & 0x3F);
  }
  static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong encodings (C0 80 decodes to 0, below the 2-byte minimum of 0x80), values past
  // U+10FFFF, and UTF-16 surrogates.
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void appendString(std::string& out, const std::string& s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      appendHex4(out, c);
      ++i;
      continue;
    }
    size_t len = utf8SequenceLength(s, i);
    // Only one byte is skipped, so decoding picks up again at the next byte.
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for each byte that is not UTF-8
      ++i;
      continue;
    }
    out.append(s, i, len);
    i += len;
  }
  out += '"';
}

// A negative indent turns newline() into a no-op, which gives compact output. Otherwise each level
// is indented by indent * level spaces.
void write(std::string& out, const json& v, int indent, int depth) {
  auto newline = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent * level), ' ');
  };
  switch (v.type()) {
    case json::value_t::null:
    // A discarded value prints as null.
    case json::value_t::discarded:
      out += "null";
      return;
    case json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      return;
    case json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      return;
    case json::value_t::number_float: {
      double d = v.get<double>();
      // Non-finite doubles become null, as JSON.stringify writes them.
      out += std::isfinite(d) ? numberText(d) : "null";
      return;
    }
    case json::value_t::string:
      appendString(out, v.get_ref<const std::string&>());
      return;
    case json::value_t::binary:
      // Binary values are left to nlohmann's own dump, with invalid UTF-8 replaced.
      out += v.dump(-1, ' ', false, json::error_handler_t::replace);
      return;
    case json::value_t::array: {
      // Empty containers print as [] or {} with no inner newline, even in pretty mode.
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write(out, item, indent, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    }
    case json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        appendString(out, it.key());
        // The space after the colon appears only in pretty output.
        out += indent < 0 ? ":" : ": ";
        write(out, it.value(), indent, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string dumpJSON(const json& value, int indent) {
  std::string out;
  write(out, value, indent, 0);
  return out;
}

// Strings come back bare and unquoted, objects and arrays as compact JSON, and null, integers and
// booleans as their JSON text.
std::string toText(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get<std::string>();
    case json::value_t::number_float:
      return numberText(value.get<double>());
    case json::value_t::object:
    case json::value_t::array:
      return dumpCompact(value);
    default:
      return dumpJSON(value, -1);
  }
}

}  // namespace orvane
