/*
 * Keeps the persistent configuration in one JSON file under the home directory and chooses
 * credentials from it and the environment. readText classifies the file's state, and getRawConfig
 * turns that into an object or a ConfigError. getConfig lays the active profile over the result,
 * and setConfig merges top-level keys into the file, creating the folder and backing up damaged
 * contents. Every profile change reads the raw file, builds a partial update and hands it to
 * setConfig.
 */
#include "utils/config.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/process.h"
#include "utils/dotenv.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/validators.h"

namespace orvane::utils {

namespace fs = std::filesystem;

std::string CONFIG_DIR() { return platform::homeDirectory() + "/.orvane"; }
std::string CONFIG_FILE() { return CONFIG_DIR() + "/config.json"; }

namespace {

enum class ReadStatus { Ok, Missing, Denied, Failed };

// Reads the file's text; the error message mirrors the OS's wording.
ReadStatus readText(const std::string& path, std::string& text, std::string& message) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  // fs::status reports a nonexistent path as not_found without setting ec, so both that and ENOENT
  // count as Missing; other errors are Denied for EACCES/EPERM and Failed otherwise.
  if (ec || !fs::exists(st)) {
    if (ec && ec.value() != ENOENT) {
      message = ec.message();
      return (ec.value() == EACCES || ec.value() == EPERM) ? ReadStatus::Denied : ReadStatus::Failed;
    }
    return ReadStatus::Missing;
  }
  if (fs::is_directory(st)) {
    // A directory is reported before any open, with a fixed message.
    message = "EISDIR: illegal operation on a directory, read";
    return ReadStatus::Failed;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int err = errno;
    message = std::strerror(err);
    return (err == EACCES || err == EPERM) ? ReadStatus::Denied : ReadStatus::Failed;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return ReadStatus::Ok;
}

bool nonEmptyString(const json& obj, const char* key) {
  return obj.is_object() && obj.contains(key) && obj[key].is_string() && !trim(obj[key].get<std::string>()).empty();
}

std::string str(const json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string()) return "";
  return obj[key].get<std::string>();
}

bool present(const json& obj, const char* key) {
  // "holds a token": any truthy value, as the file may have been hand-edited.
  if (!obj.is_object() || !obj.contains(key)) return false;
  const auto& v = obj[key];
  if (v.is_null()) return false;
  // Examples: "" and false count as absent; 0, an array or an object count as present.
  if (v.is_string()) return !v.get<std::string>().empty();
  if (v.is_boolean()) return v.get<bool>();
  return true;
}

}  // namespace

json getRawConfig() {
  std::string text, message;
  switch (readText(CONFIG_FILE(), text, message)) {
    case ReadStatus::Missing:
    case ReadStatus::Denied:
      // Permission denied is treated like no file, so commands can still run on environment
      // credentials; other failures throw.
      return json::object();
    case ReadStatus::Failed:
      throw ConfigError("Failed to parse configuration file at " + CONFIG_FILE() + ": " + message);
    case ReadStatus::Ok:
      break;
  }
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    // nlohmann prefixes "[json.exception.parse_error.101] "; the rest is the useful part.
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    throw ConfigError("Failed to parse configuration file at " + CONFIG_FILE() + ": " + what);
  }
}

json getConfig() {
  json config = getRawConfig();
  // A parsed array or scalar is returned unchanged, with no profile overlay.
  if (!config.is_object()) return config;
  if (config.contains("currentProfile") && config["currentProfile"].is_string() && config.contains("profiles") &&
      config["profiles"].is_object()) {
    const auto name = config["currentProfile"].get<std::string>();
    const auto& profiles = config["profiles"];
    if (profiles.contains(name) && profiles[name].is_object()) {
      json merged = config;
      // Shallow overlay: {"token":"a","currentProfile":"w","profiles":{"w":{"token":"b"}}} yields
      // token "b"; a nested object in the profile replaces the top-level one whole.
      for (const auto& [k, v] : profiles[name].items()) merged[k] = v;
      return merged;
    }
  }
  return config;
}

json setConfig(const json& data) {
  const std::string dir = CONFIG_DIR();
  const std::string file = CONFIG_FILE();
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) throw std::system_error(ec, "mkdir " + dir);
  }
  platform::setPermissions(dir, 0700);

  json existing = json::object();
  std::string text, message;
  ReadStatus status = readText(file, text, message);
  bool damaged = false;
  if (status == ReadStatus::Ok) {
    try {
      existing = json::parse(text);
      if (!existing.is_object()) {
        damaged = true;
        existing = json::object();
      }
    } catch (const json::parse_error&) {
      damaged = true;
    }
  } else if (status == ReadStatus::Failed) {
    // A file that exists but failed to read for reasons other than permission is treated as
    // damaged; a Denied file is not, and existing stays empty.
    damaged = fs::is_regular_file(file, ec);
  }
  if (damaged) {
    // Starting afresh must not silently destroy what the user had.
    const std::string backup = file + ".bak";
    // The copy keeps the damaged text; if it fails nothing is printed, and the merge still
    // proceeds from an empty object.
    fs::copy_file(file, backup, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
      platform::setPermissions(backup, 0600);
      warn("Configuration file " + file + " could not be read; it was moved to " + backup + ".");
    }
  }

  json merged = existing;
  // Each top-level key of data replaces the stored value whole; keys absent from data are kept.
  for (const auto& [k, v] : data.items()) merged[k] = v;
  platform::writeFileSecure(file, dumpJSON(merged, 2), 0600);
  platform::setPermissions(file, 0600);
  return merged;
}

void resetConfig() {
  std::error_code ec;
  fs::remove(CONFIG_FILE(), ec);
}

Credentials getAuthCredentials() {
  // The .env in the current directory is loaded first and never overrides variables already set,
  // so its values take part in the environment checks below.
  loadDotenv(platform::currentDirectory() + "/.env");
  auto env = [](const char* name) { return trim(platform::getEnv(name).value_or("")); };

  if (auto token = env("CLOUDFLARE_API_TOKEN"); !token.empty()) return {Credentials::Kind::Token, token, "", ""};
  auto envKey = env("CLOUDFLARE_API_KEY");
  auto envEmail = env("CLOUDFLARE_EMAIL");
  // A key without an email, or the reverse, is not used and falls through to the file's
  // credentials.
  if (!envKey.empty() && !envEmail.empty()) return {Credentials::Kind::Key, "", envKey, envEmail};

  json config = getConfig();
  // Read through getConfig, so a token in the active profile wins over a top-level one.
  if (nonEmptyString(config, "token")) return {Credentials::Kind::Token, trim(str(config, "token")), "", ""};
  if (nonEmptyString(config, "apiKey") && nonEmptyString(config, "email"))
    return {Credentials::Kind::Key, "", trim(str(config, "apiKey")), trim(str(config, "email"))};

  throw ConfigError(
      "Cloudflare API credentials not found. Set an API token via \"orvane config set --token <token>\" or Global "
      "API Key via \"orvane config set --key <key> --email <email>\".");
}

std::string getToken() {
  try {
    auto c = getAuthCredentials();
    return c.kind == Credentials::Kind::Token ? c.token : c.apiKey;
  } catch (const ConfigError&) {
    throw ConfigError(
        "Cloudflare API credentials not found. Configure with \"orvane config set --token <token>\" or \"orvane "
        "config set --key <key> --email <email>\".");
  }
}

std::vector<ProfileRow> listProfiles() {
  json raw = getRawConfig();
  std::vector<ProfileRow> rows;
  if (!raw.is_object()) return rows;
  // Credentials at the file root are shown as the implicit "default" profile.
  const bool topLevel = present(raw, "token") || present(raw, "apiKey");
  std::string current;
  bool hasCurrent = false;
  if (raw.contains("currentProfile") && raw["currentProfile"].is_string() &&
      !raw["currentProfile"].get<std::string>().empty()) {
    current = raw["currentProfile"].get<std::string>();
    hasCurrent = true;
  } else if (topLevel) {
    current = "default";
    hasCurrent = true;
  }
  auto accountOf = [](const json& obj) {
    return present(obj, "accountId") ? toText(obj["accountId"]) : std::string("-");
  };
  if (topLevel) {
    // Since topLevel implies hasCurrent, this row is current exactly when the current name is
    // "default".
    rows.push_back({"default", !hasCurrent || current == "default",
                    present(raw, "token") ? "API Token" : "Global API Key", accountOf(raw)});
  }
  if (raw.contains("profiles") && raw["profiles"].is_object()) {
    for (const auto& [name, profile] : raw["profiles"].items()) {
      // A stored profile named "default" is hidden behind top-level credentials, so the name
      // appears once.
      if (name == "default" && topLevel) continue;
      std::string type = present(profile, "token") ? "API Token" : present(profile, "apiKey") ? "Global API Key" : "Unknown";
      rows.push_back({name, hasCurrent && name == current, type, accountOf(profile)});
    }
  }
  return rows;
}

json addProfile(const std::string& name, const json& data) {
  json raw = getRawConfig();
  // The whole profiles object is rewritten because setConfig merges only top-level keys; adding an
  // existing name replaces that profile.
  json profiles = raw.contains("profiles") && raw["profiles"].is_object() ? raw["profiles"] : json::object();
  profiles[name] = data;
  json update = {{"profiles", profiles}};
  if (!raw.contains("currentProfile") || raw["currentProfile"].is_null() ||
      (raw["currentProfile"].is_string() && raw["currentProfile"].get<std::string>().empty()))
    update["currentProfile"] = name;
  setConfig(update);
  return data;
}

std::string switchProfile(const std::string& name) {
  json raw = getRawConfig();
  // "default" needs no entry because it names the top-level credentials.
  if (name != "default") {
    bool exists = raw.contains("profiles") && raw["profiles"].is_object() && raw["profiles"].contains(name);
    if (!exists)
      throw ConfigError("Profile \"" + name + "\" not found. Run \"orvane profile list\" to see available profiles.");
  }
  setConfig({{"currentProfile", name}});
  return name;
}

void deleteProfile(const std::string& name) {
  json raw = getRawConfig();
  if (!raw.contains("profiles") || !raw["profiles"].is_object() || !raw["profiles"].contains(name))
    throw ConfigError("Profile \"" + name + "\" not found.");
  json profiles = raw["profiles"];
  profiles.erase(name);
  json update = {{"profiles", profiles}};
  if (raw.contains("currentProfile") && raw["currentProfile"] == name)
    update["currentProfile"] = profiles.empty() ? std::string("default") : profiles.begin().key();
  setConfig(update);
}

}  // namespace orvane::utils
