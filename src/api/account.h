#pragma once
// Account operations; each returns the envelope's result and throws
// std::runtime_error for a missing required argument.
#include <string>

#include "utils/json.h"

namespace orvane::api {

// params.page given: that one page (an empty list for a null result); otherwise every page.
json getAccounts(const json& params = json::object());
// Throws "Account ID is required" for an empty id.
json getAccountDetails(const std::string& accountId);
// As getAccounts, for the account's members; throws "Account ID is required" for an empty id.
json listAccountMembers(const std::string& accountId, const json& params = json::object());

}  // namespace orvane::api
