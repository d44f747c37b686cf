#pragma once
// ~/.orvane/config.json: the only persistent state, and the credential order.
#include <string>
#include <vector>

#include "utils/json.h"

namespace orvane::utils {

std::string CONFIG_DIR();   // $HOME/.orvane
std::string CONFIG_FILE();  // $HOME/.orvane/config.json

// The file's object; {} when absent or unreadable for lack of permission.
// Throws ConfigError("Failed to parse configuration file at ...") otherwise.
json getRawConfig();
// The file with the active profile laid over it (shallow).
json getConfig();
// Shallow merge of data into the file (null stored as null, key order kept),
// folder 0700, file 0600. A damaged file is copied to config.json.bak first.
json setConfig(const json& data);
// Deletes the file; the folder stays.
void resetConfig();

struct Credentials {
  enum class Kind { Token, Key } kind = Kind::Token;
  std::string token;
  std::string apiKey;
  std::string email;
};
// .env, CLOUDFLARE_API_TOKEN, CLOUDFLARE_API_KEY+CLOUDFLARE_EMAIL, file token, file key+email.
// Throws ConfigError when none are found.
Credentials getAuthCredentials();
// The token, or the API key for key credentials; throws ConfigError when none.
std::string getToken();

struct ProfileRow {
  std::string name;
  bool isCurrent = false;
  std::string type;       // "API Token", "Global API Key", "Unknown"
  std::string accountId;  // or "-"
};
std::vector<ProfileRow> listProfiles();
json addProfile(const std::string& name, const json& data);
std::string switchProfile(const std::string& name);
void deleteProfile(const std::string& name);

}  // namespace orvane::utils
