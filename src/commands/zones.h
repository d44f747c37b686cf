#pragma once
#include <string>

#include "utils/json.h"

namespace orvane::commands {
// The value a user typed for a zone setting, as the API takes it: booleans,
// numbers, JSON, else the text; TLS versions of min_tls_version stay text.
json convertSettingValue(const std::string& key, const std::string& text);
}  // namespace orvane::commands
