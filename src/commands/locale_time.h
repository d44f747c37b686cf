#pragma once
// Time stamps shown the way a US-English desktop shows them, in local time.
#include <string>

namespace orvane::commands {

// "1/15/2024" for an ISO 8601 time stamp; "Invalid Date" when it does not read as one.
std::string localeDate(const std::string& iso);
// "1/15/2024, 9:30:00 AM"; "Invalid Date" when unreadable.
std::string localeDateTime(const std::string& iso);

}  // namespace orvane::commands
