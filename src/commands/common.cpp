/*
 * Helpers that read the parsed global options and turn JSON values into display text. Yes/no
 * output follows JavaScript truthiness.
 */
#include "commands/common.h"

namespace orvane::commands {

std::string outputFormat() {
  const auto& f = globals().format;
  // An empty format falls back to "table".
  return f.empty() ? std::string("table") : f;
}

bool confirmed() { return globals().confirm; }

std::string field(const json& object, const std::string& key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  // A member that is present but null counts as missing, and input that is not an object also
  // yields the fallback.
  if (it == object.end() || it->is_null()) return fallback;
  return toText(*it);
}

std::string joinList(const json& value, const std::string& sep, const std::string& fallback) {
  if (!value.is_array()) return fallback;
  std::string out;
  bool first = true;
  for (const auto& item : value) {
    if (!first) out += sep;
    first = false;
    // Null items stay as empty slots: ["a", null, "b"] gives "a, , b". An empty array gives ""
    // rather than the fallback.
    out += item.is_null() ? std::string() : toText(item);
  }
  return out;
}

bool truthy(const json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get<std::string>().empty();
  // Arrays and objects are truthy even when empty; 0 and "" are falsy.
  return true;
}

std::string yesNo(const json& value) { return truthy(value) ? "Yes" : "No"; }

}  // namespace orvane::commands
