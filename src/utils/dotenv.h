#pragma once
#include <string>

namespace orvane::utils {
// Loads KEY=VALUE lines of the file into the environment without overriding
// variables already set. Quotes, `export`, comments and blank lines handled;
// a missing or unreadable file is ignored.
void loadDotenv(const std::string& path = ".env");
}  // namespace orvane::utils
