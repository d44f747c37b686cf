#pragma once
// One JSON type for the whole program: member order is kept as the API sent it.
#include <nlohmann/json.hpp>

namespace orvane {
using json = nlohmann::ordered_json;

// Pretty JSON with two-space indent; non-ASCII kept, invalid UTF-8 replaced.
std::string dumpJSON(const json& value, int indent = 2);
// Compact JSON (JSON.stringify without indent).
inline std::string dumpCompact(const json& value) { return dumpJSON(value, -1); }
// The text a JS template string would give for a value: strings bare, null "null",
// numbers and booleans as text, objects and lists as compact JSON.
std::string toText(const json& value);
}  // namespace orvane
