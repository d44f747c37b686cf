#pragma once
// Pieces of the dns commands that are worth testing on their own.
#include <optional>
#include <string>
#include <string_view>

#include "utils/json.h"

namespace orvane::commands {

// The leading whole number of a text as parseInt reads it: blanks skipped, an
// optional sign, then digits ("300s" → 300, "1.5" → 1); nullopt without digits.
std::optional<long long> leadingWholeNumber(std::string_view text);

// A record's TTL for lists: "Auto" for 1 or none, else the number.
std::string ttlText(const json& record);

}  // namespace orvane::commands
