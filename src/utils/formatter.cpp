/*
 * Turns JSON data into console output as pretty JSON, CSV or a box-drawn table. output() works out
 * the column keys and headers, takes one value per key from each item, and passes the rows to
 * formatCSV or formatTable, which turn each cell into text with cellText. formatNumber and
 * formatBytes accept JS-style numeric input through toNumber and round on decimal digit strings
 * with roundDecimal, so binary floating-point rounding never leaks into the result. All printing
 * goes through writeStdout, so it is serialised with spinner frames.
 */
#include "utils/formatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <utf8proc.h>

#include "utils/logger.h"
#include "utils/terminal.h"

namespace orvane::utils {
namespace {

// A null cell prints as empty, where toText alone would give "null".
std::string cellText(const json& v) {
  if (v.is_null()) return "";
  return toText(v);
}

// Changes case one code point at a time, using utf8proc's single-code-point case maps.
std::string mapCase(const std::string& s, bool upper) {
  std::string out;
  // Bytes that do not decode are copied through one at a time, so invalid UTF-8 is kept rather
  // than dropped.
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // A non-positive length is utf8proc's error result for a bad sequence at p.
    if (n <= 0) {
      out += static_cast<char>(*p);
      ++p;
      --left;
      continue;
    }
    cp = upper ? utf8proc_toupper(cp) : utf8proc_tolower(cp);
    utf8proc_uint8_t buf[4];
    // The encoded form is 1 to 4 bytes, which always fits buf.
    auto len = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    p += n;
    left -= n;
  }
  return out;
}

// JS Number(value) for the values a caller may hand us: numbers, numeric text, booleans.
std::optional<double> toNumber(const json& v) {
  // Booleans map to 1 and 0, and anything that is not a number, boolean or string gives nullopt.
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (!v.is_string()) return std::nullopt;
  std::string s = v.get<std::string>();
  const char* ws = " \t\n\r\v\f";
  auto b = s.find_first_not_of(ws);
  // An empty or all-whitespace string is 0, as JS Number("") is.
  if (b == std::string::npos) return 0.0;
  // Both ends are trimmed, so "  42\n" is read as "42".
  s = s.substr(b, s.find_last_not_of(ws) - b + 1);
  if (s == "Infinity" || s == "+Infinity") return HUGE_VAL;
  if (s == "-Infinity") return -HUGE_VAL;
  // A 0x/0o/0b prefix needs at least one digit after it. "0x" alone falls through to the decimal
  // check and fails there on the 'x'.
  if (s.size() > 2 && s[0] == '0') {
    int base = 0;
    // OR-ing 0x20 lower-cases an ASCII letter, so "0X1f" is accepted too.
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x') base = 16;
    if (p == 'o') base = 8;
    if (p == 'b') base = 2;
    if (base) {
      double value = 0;
      // No sign is allowed after a prefix. "0x1F" gives 1*16+15 = 31, and "0b102" fails on the
      // '2'.
      for (size_t i = 2; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
        else return std::nullopt;
        // A valid digit that is too large for the base, such as 8 in octal or 'a' in binary,
        // rejects the whole string.
        if (d >= base) return std::nullopt;
        value = value * base + d;
      }
      return value;
    }
  }
  // Plain decimal only: strtod would also take "nan", "inf" and hex floats.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
      return std::nullopt;
  // Every character has passed the filter, but strtod must also use the whole text. "1e" or "."
  // stops early, and the check below turns that into nullopt.
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return d;
}

// Rounds a plain non-negative decimal ("123.4567") to at most `digits` fraction
// digits, ties away from zero; keeps trailing zeros when `fixed`.
std::string roundDecimal(const std::string& plain, int digits, bool fixed) {
  // Precondition: digits >= 0 and plain holds only digits and at most one dot. "2.675" with 2
  // digits becomes "2.68", and "9.995" carries through to "10.00" (or "10" when not fixed).
  auto dot = plain.find('.');
  std::string intPart = dot == std::string::npos ? plain : plain.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : plain.substr(dot + 1);
  // Only the first dropped digit matters for half-up rounding of an exact decimal string.
  bool roundUp = frac.size() > static_cast<size_t>(digits) && frac[static_cast<size_t>(digits)] >= '5';
  // Pads or cuts the fraction to exactly `digits`, so the last `digits` characters of `all` are
  // always the fraction.
  frac.resize(static_cast<size_t>(digits), '0');
  std::string all = intPart + frac;
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
    // A carry through all nines adds a new leading digit, so "999" becomes "1000".
    if (i < 0) all.insert(all.begin(), '1');
    else ++all[static_cast<size_t>(i)];
  }
  // With digits == 0 the fraction is empty and every character is integer part.
  intPart = all.substr(0, all.size() - static_cast<size_t>(digits));
  frac = all.substr(all.size() - static_cast<size_t>(digits));
  // Without `fixed`, "10.00" trims to "10" and "1.50" to "1.5".
  if (!fixed)
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac.empty() ? intPart : intPart + "." + frac;
}

// The shortest digits that read back as d (what ICU formats from), written out in plain notation.
std::string shortestPlain(double d) {
  // Expects a finite, non-negative d, which formatNumber ensures.
  char buf[64];
  // Scientific to_chars without a precision gives the shortest round-trip digits, such as 1234.5
  // giving "1.2345e+03".
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  auto e = sci.find('e');
  int exponent = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  int point = exponent + 1;
  // A negative point means leading zeros: 1e-7 ("1e-07", point -6) becomes "0.0000001".
  if (point <= 0) return "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  // Pads integers with zeros: 1e21 becomes "1" followed by 21 zeros, never scientific.
  if (static_cast<size_t>(point) >= digits.size()) return digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  return digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
}

// Inserts a comma before every third integer digit counting from the right. "1234567.5" gives
// "1,234,567.5". Input must carry no sign.
std::string groupThousands(const std::string& number) {
  auto dot = number.find('.');
  std::string intPart = dot == std::string::npos ? number : number.substr(0, dot);
  std::string rest = dot == std::string::npos ? "" : number.substr(dot);
  std::string out;
  int count = 0;
  // Builds the integer part reversed, then flips it back.
  for (auto it = intPart.rbegin(); it != intPart.rend(); ++it) {
    if (count && count % 3 == 0) out += ',';
    out += *it;
    ++count;
  }
  std::reverse(out.begin(), out.end());
  return out + rest;
}

// Number#toFixed: rounds the exact binary value, ties up.
std::string toFixed(double d, int digits) {
  // Rounds the exact binary value of d, so 1.005 (stored just below 1.005) gives "1.00" with 2
  // digits.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
  // At 1e21 and above JS toFixed returns the ordinary number text, so this does too.
  if (std::fabs(d) >= 1e21) return toText(json(d));
  // 1100 fraction digits hold the full decimal expansion of any double, subnormals included. Below
  // 1e21 at most 21 integer digits come first, so 1200 bytes fit.
  std::string exact(1200, '\0');
  int n = std::snprintf(exact.data(), exact.size(), "%.1100f", std::fabs(d));
  exact.resize(static_cast<size_t>(std::max(n, 0)));
  std::string text = roundDecimal(exact, digits, true);
  // A negative value that rounds to all zeros, such as -0.001 with 2 digits, loses its sign and
  // gives "0.00".
  bool zero = text.find_first_not_of("0.") == std::string::npos;
  return (d < 0 && !zero ? "-" : "") + text;
}

// A table cell split at newlines, so a multi-line value makes its row taller.
struct Cell {
  std::vector<std::string> lines;
};

// Always returns at least one entry: "" gives {""} and "a\n" gives {"a", ""}.
std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t hit; (hit = s.find('\n', pos)) != std::string::npos; pos = hit + 1) lines.push_back(s.substr(pos, hit - pos));
  lines.push_back(s.substr(pos));
  return lines;
}

}  // namespace

// Only the exact format "json" skips the key and row logic. The value is dumped whole.
void output(const json& data, const OutputOptions& options) {
  if (options.format == "json") {
    writeStdout(formatJSON(data) + "\n");
    return;
  }
  // An array is the item list, null gives no rows, and any other value is a single item.
  json items = json::array();
  if (data.is_array()) items = data;
  else if (!data.is_null()) items.push_back(data);

  std::vector<std::string> keys = options.keys;
  // Only the first item sets the columns. Later items that lack a key get a null, which prints as
  // an empty cell.
  if (keys.empty()) {
    // ordered_json keeps member order, so columns follow the order the first object's keys arrived
    // in.
    if (!items.empty() && items[0].is_object()) {
      for (auto it = items[0].begin(); it != items[0].end(); ++it) keys.push_back(it.key());
    } else if (!items.empty() && items[0].is_array()) {
      for (size_t i = 0; i < items[0].size(); ++i) keys.push_back(std::to_string(i));
    } else {
      // With no object or list to inspect, keys come from the headers, lower-cased.
      for (const auto& h : options.headers) keys.push_back(mapCase(h, false));
    }
  }
  std::vector<std::string> headers = options.headers;
  if (headers.empty())
    for (const auto& k : keys) headers.push_back(mapCase(k, true));

  std::vector<Row> rows;
  for (const auto& item : items) {
    Row row;
    for (const auto& key : keys) {
      // A value-initialised json is null, so a missing key or index gives an empty cell.
      json value;
      if (item.is_object()) {
        auto it = item.find(key);
        if (it != item.end()) value = *it;
      } else if (item.is_array()) {
        // The key must be a whole decimal number within the item's length. Otherwise the cell
        // stays null.
        size_t index = 0;
        auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        if (ec == std::errc() && p == key.data() + key.size() && index < item.size()) value = item[index];
      } else {
        // A scalar item fills every column with itself.
        value = item;
      }
      // Nested values become compact JSON strings, so cellText prints them unchanged.
      if (value.is_object() || value.is_array()) value = dumpCompact(value);
      row.push_back(std::move(value));
    }
    rows.push_back(std::move(row));
  }
  // Any format other than "json" or "csv" falls back to a table.
  std::string text = options.format == "csv" ? formatCSV(headers, rows) : formatTable(headers, rows);
  writeStdout(text + "\n");
}

// Cells are padded by displayWidth, not byte length, so multi-byte or wide characters still line
// up.
std::string formatTable(const std::vector<std::string>& headers, const std::vector<Row>& rows) {
  // Header row first, as the table library lays it out.
  std::vector<std::vector<Cell>> table;
  if (!headers.empty()) {
    std::vector<Cell> head;
    // Header cells are coloured before widths are measured.
    for (const auto& h : headers) head.push_back({splitLines(bold(cyan(h)))});
    table.push_back(std::move(head));
  }
  for (const auto& row : rows) {
    std::vector<Cell> cells;
    for (const auto& v : row) cells.push_back({splitLines(cellText(v))});
    table.push_back(std::move(cells));
  }
  size_t columns = 0;
  for (const auto& r : table) columns = std::max(columns, r.size());
  // No rows and no headers, or only empty rows, gives an empty string.
  if (table.empty() || columns == 0) return "";
  // Short rows are padded with one-line empty cells, so every row has `columns` cells.
  for (auto& r : table) r.resize(columns, Cell{{""}});

  // Each column is as wide as its widest line in any row, header included.
  std::vector<int> widths(columns, 0);
  for (const auto& r : table)
    for (size_t x = 0; x < columns; ++x)
      for (const auto& line : r[x].lines) widths[x] = std::max(widths[x], displayWidth(line));

  // Each border segment is the column width plus 2, covering the padding blank on each side of the
  // cell text.
  auto rule = [&](const char* left, const char* mid, const char* right, const char* fill) {
    std::string out;
    for (size_t x = 0; x < columns; ++x) {
      std::string piece = x == 0 ? left : mid;
      // Drawn with a plain loop because the fill is a multi-byte UTF-8 character.
      for (int i = 0; i < widths[x] + 2; ++i) piece += fill;
      if (x + 1 == columns) piece += right;
      out += grey(piece);
    }
    return out;
  };

  std::vector<std::string> out;
  for (size_t y = 0; y < table.size(); ++y) {
    // Only the first row gets the top border. Every later row, data rows included, is preceded by
    // a ├┼┤ separator.
    out.push_back(y == 0 ? rule("┌", "┬", "┐", "─") : rule("├", "┼", "┤", "─"));
    // A row is as tall as its tallest cell. Shorter cells are filled with empty lines.
    size_t height = 1;
    for (const auto& c : table[y]) height = std::max(height, c.lines.size());
    for (size_t line = 0; line < height; ++line) {
      std::string text;
      for (size_t x = 0; x < columns; ++x) {
        const auto& cell = table[y][x];
        std::string content = line < cell.lines.size() ? cell.lines[line] : "";
        // With width 5 and content "abc", pad is 2, so the cell prints as "│ abc   " (one blank,
        // text, pad+1 blanks).
        int pad = widths[x] - displayWidth(content);
        text += grey("│");
        text += " " + content + std::string(static_cast<size_t>(std::max(pad, 0)) + 1, ' ');
      }
      text += grey("│");
      out.push_back(std::move(text));
    }
  }
  out.push_back(rule("└", "┴", "┘", "─"));
  // Lines are joined without a trailing newline. output() adds one.
  std::string joined;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) joined += '\n';
    joined += out[i];
  }
  return joined;
}

// Rows are not padded to the header count, so short rows give fewer fields.
std::string formatCSV(const std::vector<std::string>& headers, const std::vector<Row>& rows) {
  auto escape = [](const std::string& s) {
    // Only cells holding a quote, comma, CR or LF are quoted.
    if (s.find_first_of("\",\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
      // Each quote is doubled inside the quoted field: a"b becomes "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  };
  std::vector<std::string> lines;
  if (!headers.empty()) {
    std::string line;
    for (size_t i = 0; i < headers.size(); ++i) line += (i ? "," : "") + escape(headers[i]);
    lines.push_back(std::move(line));
  }
  for (const auto& row : rows) {
    std::string line;
    // Null values become empty fields through cellText.
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "," : "") + escape(cellText(row[i]));
    lines.push_back(std::move(line));
  }
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
  return joined;
}

std::string formatJSON(const json& value) { return dumpJSON(value, 2); }

// Rounds the shortest decimal form of the value, not its exact binary value. 1234.5678 gives
// "1,234.568".
std::string formatNumber(const json& value) {
  auto number = toNumber(value);
  // Non-numeric input and NaN both print "0".
  if (!number || std::isnan(*number)) return "0";
  double d = *number;
  if (std::isinf(d)) return d < 0 ? "-∞" : "∞";
  // The sign comes from signbit and is added after grouping, because groupThousands takes unsigned
  // digits only.
  std::string sign = std::signbit(d) ? "-" : "";
  // At most three fraction digits, with trailing zeros dropped, so 2.5 prints "2.5".
  return sign + groupThousands(roundDecimal(shortestPlain(std::fabs(d)), 3, false));
}

// Outputs 1536 as "1.50 KB" and 0.5 as "0.50 B".
std::string formatBytes(const json& value) {
  auto number = toNumber(value);
  // Zero is handled here because log(0) below would be -infinity.
  if (!number || std::isnan(*number) || *number == 0) return "0 B";
  static const char* UNITS[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  double bytes = std::fabs(*number);
  // The unit index is floor(log base 1024 of bytes). For 1536 that is floor(1.06) = 1.
  double index = std::floor(std::log(bytes) / std::log(1024.0));
  // Clamping keeps values under 1 in B and anything past PB in PB, so UNITS is never indexed out
  // of range.
  int i = static_cast<int>(std::clamp(index, 0.0, 5.0));
  std::string sign = *number < 0 ? "-" : "";
  // Always two fraction digits, rounded from the exact binary value by toFixed.
  return sign + toFixed(bytes / std::pow(1024.0, i), 2) + " " + UNITS[i];
}

}  // namespace orvane::utils
