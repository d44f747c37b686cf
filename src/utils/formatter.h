#pragma once
// Results as a table, JSON or CSV.
#include <string>
#include <vector>

#include "utils/json.h"

namespace orvane::utils {

struct OutputOptions {
  std::string format = "table";       // "json", "csv"; anything else is a table
  std::vector<std::string> headers;   // default: keys upper-cased
  std::vector<std::string> keys;      // default: the first item's keys, else headers lower-cased
};

// Prints data (a list, one object, a scalar, or null) to stdout, one newline after.
void output(const json& data, const OutputOptions& options = {});

// A cell: strings as given (colours kept), other values as their text.
using Row = std::vector<json>;

// cli-table3's default look: grey box borders, one blank of padding, bold cyan
// headers, a rule between every two rows, widths by terminal display width.
std::string formatTable(const std::vector<std::string>& headers, const std::vector<Row>& rows);
// RFC-4180-ish: quotes around cells holding " , \n or \r, inner quotes doubled; "\n" between lines.
std::string formatCSV(const std::vector<std::string>& headers, const std::vector<Row>& rows);
std::string formatJSON(const json& value);
// US grouping, at most three fraction digits; "0" for null/non-numeric.
std::string formatNumber(const json& value);
// "1.50 KB" etc.; "0 B" for zero, null or non-numeric.
std::string formatBytes(const json& value);

}  // namespace orvane::utils
