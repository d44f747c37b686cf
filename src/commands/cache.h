#pragma once
#include <string>

#include "utils/json.h"

namespace orvane::commands {

// A browser cache TTL in seconds as words: "Respect Existing Headers (0)",
// "30 seconds", "2 minutes", "2 hours", "1 days" (halves round up; the unit
// word is always plural). "N/A" for null.
std::string browserTTLInWords(const json& ttl);

}  // namespace orvane::commands
