#pragma once
// The zone's security level (Under Attack mode is the level under_attack).
// Operations return the envelope's result; a missing zone id or an unknown
// level throws std::runtime_error before any request.
#include <array>
#include <string>
#include <string_view>

#include "utils/json.h"

namespace orvane::api {

inline constexpr std::array<std::string_view, 6> VALID_SECURITY_LEVELS = {
    "off", "essentially_off", "low", "medium", "high", "under_attack"};

json getSecurityLevel(const std::string& zoneId);
// The level is trimmed and lower-cased before the check and the PATCH.
json setSecurityLevel(const std::string& zoneId, const std::string& level);
json enableUnderAttack(const std::string& zoneId);
json disableUnderAttack(const std::string& zoneId, const std::string& revertLevel = "medium");

}  // namespace orvane::api
