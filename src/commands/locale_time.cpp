/*
 * Parses an ISO 8601 time stamp into a UTC epoch by hand, converts it to local calendar parts with
 * std::localtime, and formats those parts as month/day/year text. localParts does all parsing and
 * checking and returns nullopt on any failure, which both public functions turn into "Invalid
 * Date". A stamp without an offset is read as UTC, so the local time printed can differ from the
 * digits given.
 */
#include "commands/locale_time.h"

#include <ctime>
#include <mutex>
#include <optional>
#include <regex>

#include <fmt/format.h>

namespace orvane::commands {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Months are shifted so the year starts in March and the leap day comes last; January and
  // February count toward the previous year. Example: 1970-01-01 gives y 1969, era 4, yoe 369, doy
  // 306, doe 135080, and the result 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::optional<std::tm> localParts(const std::string& iso) {
  static const std::regex re(
      R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?\s*(Z|[+-]\d{2}:?\d{2})?\s*$)");
  std::smatch m;
  if (!std::regex_match(iso, m, re)) return std::nullopt;
  auto num = [&](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
  const int month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  long long epoch = daysFromCivil(num(1), static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                    hour * 3600 + minute * 60 + second;
  if (m[7].matched && m[7].str() != "Z") {
    std::string off = m[7].str();
    const int sign = off[0] == '-' ? -1 : 1;
    off.erase(0, 1);
    if (off.size() == 5) off.erase(2, 1);
    // Example: "+05:30" becomes "0530" once the sign and colon are erased, and 19800 seconds are
    // subtracted to reach UTC.
    epoch -= sign * (std::stoi(off.substr(0, 2)) * 3600 + std::stoi(off.substr(2, 2)) * 60);
  }
  const std::time_t t = static_cast<std::time_t>(epoch);
  // std::localtime shares one buffer per process.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::tm* parts = std::localtime(&t);
  if (!parts) return std::nullopt;
  return *parts;
}

}  // namespace

std::string localeDate(const std::string& iso) {
  const auto tm = localParts(iso);
  if (!tm) return "Invalid Date";
  return fmt::format("{}/{}/{}", tm->tm_mon + 1, tm->tm_mday, tm->tm_year + 1900);
}

std::string localeDateTime(const std::string& iso) {
  const auto tm = localParts(iso);
  if (!tm) return "Invalid Date";
  // Hour 0 prints as 12 AM, and hour 13 prints as 1 PM.
  const int hour12 = tm->tm_hour % 12 == 0 ? 12 : tm->tm_hour % 12;
  return fmt::format("{}/{}/{}, {}:{:02}:{:02} {}", tm->tm_mon + 1, tm->tm_mday, tm->tm_year + 1900, hour12,
                     tm->tm_min, tm->tm_sec, tm->tm_hour < 12 ? "AM" : "PM");
}

}  // namespace orvane::commands
