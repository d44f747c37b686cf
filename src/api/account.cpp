/*
 * Account listing, account details and member listing, each sent through the shared client.
 * Listings fetch one page when params.page is set, and otherwise gather every page through
 * client.paginate.
 */
#include "api/account.h"

#include <stdexcept>

#include "api/client.h"

namespace orvane::api {

namespace {

// Checked before any path is built, so an empty id never produces a request to "/accounts/" or
// "/accounts//members".
void requireAccountId(const std::string& accountId) {
  if (accountId.empty()) throw std::runtime_error("Account ID is required");
}

json list(const std::string& path, const json& params) {
  // A non-object params, such as null or an array, is treated as no filters at all.
  const json query = params.is_object() ? params : json::object();
  // A page key holding null counts as absent, so {"page": null} still gathers every page; paginate
  // then sets its own page number starting at 1.
  if (query.contains("page") && !query["page"].is_null()) {
    RequestOptions o;
    o.params = query;
    const json result = client.request("GET", path, o).result();
    return result.is_null() ? json::array() : result;
  }
  return client.paginate(path, query);
}

}  // namespace

json getAccounts(const json& params) { return list("/accounts", params); }

json getAccountDetails(const std::string& accountId) {
  requireAccountId(accountId);
  return client.request("GET", "/accounts/" + seg(accountId)).result();
}

json listAccountMembers(const std::string& accountId, const json& params) {
  requireAccountId(accountId);
  return list("/accounts/" + seg(accountId) + "/members", params);
}

}  // namespace orvane::api
