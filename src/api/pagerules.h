#pragma once
// Page-rule operations; each returns the envelope's result and throws
// std::runtime_error for a missing required argument.
#include <optional>
#include <string>

#include "utils/json.h"

namespace orvane::api {

// GET /zones/{id}/pagerules with status=active unless params says otherwise;
// a params "status" of null sends no status at all (rules of every status).
// Returns the list (empty when the result is missing).
json listPageRules(const std::string& zoneId, const json& params = json::object());
// Body: targets, actions, status (default "active"), priority when the rule has one.
// Throws for a missing rule, no targets or no actions.
json createPageRule(const std::string& zoneId, const json& rule);
// PUT with the whole rule as the body.
json updatePageRule(const std::string& zoneId, const std::string& ruleId, const json& rule);
json deletePageRule(const std::string& zoneId, const std::string& ruleId);

// The value of an action typed on the command line; nullopt means the action
// carries no value member. Empty text counts as none; always_use_https defaults
// to "on"; JSON text is parsed; a plain forwarding_url text becomes {url, 301}.
std::optional<json> parseActionValue(const std::string& type, const std::optional<std::string>& rawValue);

}  // namespace orvane::api
