#pragma once
// Small helpers shared by command modules.
#include <string>

#include "commands/cli.h"
#include "utils/json.h"

namespace orvane::commands {

// The merged --format ("json" when --json), "table" when unset.
std::string outputFormat();
// --confirm was given.
bool confirmed();

// The member's text, or fallback when missing or null.
std::string field(const json& object, const std::string& key, const std::string& fallback = "");
// A list of texts joined with sep, or fallback when the value is not a list.
std::string joinList(const json& value, const std::string& sep = ", ", const std::string& fallback = "N/A");
// JavaScript truthiness of a value.
bool truthy(const json& value);
// "Yes" for a truthy value, else "No".
std::string yesNo(const json& value);

}  // namespace orvane::commands
