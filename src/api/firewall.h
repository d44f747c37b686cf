#pragma once
// WAF custom rules, IP access rules and rate-limit rules of a zone. Each operation
// returns the envelope's result and throws std::runtime_error for a missing zone id
// or rule, CloudflareAPIError for API failures.
#include <array>
#include <string>
#include <string_view>

#include "utils/json.h"

namespace orvane::api {

inline constexpr std::array<std::string_view, 6> VALID_WAF_ACTIONS = {
    "block", "challenge", "js_challenge", "managed_challenge", "log", "skip"};

inline constexpr const char* CUSTOM_FIREWALL_PHASE = "http_request_firewall_custom";
inline constexpr const char* RATE_LIMIT_PHASE = "http_ratelimit";

// The custom-phase entry point's rules, each with ruleset_id; a 404 gives [].
json listWAFRules(const std::string& zoneId);
// Appends rule to the entry-point ruleset (read-modify-write), creating the entry
// point when the zone has none. Returns the ruleset the final PUT returned.
json createWAFRule(const std::string& zoneId, const json& rule);
// rulesetId empty: the custom-phase entry point's id is looked up first.
json deleteWAFRule(const std::string& zoneId, const std::string& rulesetId, const std::string& ruleId);

// params.page given: that one page; otherwise every page.
json listAccessRules(const std::string& zoneId, const json& params = json::object());
// config: mode, then configuration {target, value} or top-level target/value, notes.
json createAccessRule(const std::string& zoneId, const json& config);
json deleteAccessRule(const std::string& zoneId, const std::string& ruleId);

// The rate-limit entry point's rules, each with ruleset_id; a 404 gives [].
json listRateLimitRules(const std::string& zoneId);

// The access-rule target for one address: "ip6" for IPv6, else "ip".
std::string addressTarget(const std::string& address);

}  // namespace orvane::api
