/*
 * Turns any exception into a formatted stderr report and ends the process. setRawArguments and
 * setErrorContext fill file-level state beforehand. handleError picks a branch by dynamic type and
 * prints a red or yellow headline plus cyan hints. Each branch ends in finish, which adds the
 * verbose trace and exits with code 1.
 */
#include "utils/errors.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "utils/logger.h"
#include "utils/prompts.h"
#include "utils/terminal.h"

namespace orvane::utils {

namespace {
std::vector<std::string> gArgs;
std::string gContext;

// The provider dashboard's API-token page.
constexpr const char* kTokenPage = "https://dash.cloudflare.com/profile/api-tokens";

bool verboseRequested() {
  // A matching argument counts wherever it appears in the list.
  for (const auto& a : gArgs)
    if (a == "--verbose" || a == "-v") return true;
  return false;
}

void line(const std::string& text) { writeStderr(text + "\n"); }
}  // namespace

// A non-array errors value becomes an empty array, so the printer can always iterate errors().
CloudflareAPIError::CloudflareAPIError(const std::string& message, int status, json errors)
    : std::runtime_error(message), status_(status), errors_(errors.is_array() ? std::move(errors) : json::array()) {}

void setRawArguments(int argc, char** argv) {
  // argv[0] is skipped; with argc 0 the list is empty.
  gArgs.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void setErrorContext(const std::string& context) { gContext = context; }

[[noreturn]] static void finish(const char* kind, const std::string& what) {
  if (verboseRequested()) {
    line("");
    line(grey("Stack Trace:"));
    // Verbose output shows "Kind: message" and, when a context was set, an "at" line with it.
    std::string trace = std::string(kind) + ": " + what;
    if (!gContext.empty()) trace += "\n    at " + gContext;
    line(grey(trace));
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit skips atexit handlers and static destructors, so both streams are flushed by hand first.
  std::_Exit(1);
}

void handleError(const std::exception& e) {
  // CloudflareAPIError is tested first; since finish never returns, only one branch prints.
  if (auto* api = dynamic_cast<const CloudflareAPIError*>(&e)) {
    line("");
    std::string status = api->status() == 0 ? std::string("unknown status") : std::to_string(api->status());
    line(red("✖ Cloudflare API Error (" + status + "): " + api->what()));
    if (!api->errors().empty()) {
      line(red("  API Errors:"));
      for (const auto& entry : api->errors()) {
        std::string text = "    • ";
        if (entry.is_object()) {
          // Example: {"code":1000,"message":"x"} prints "[Code 1000] x"; an object without a
          // message prints as compact JSON after any code.
          if (entry.contains("code") && !entry["code"].is_null()) text += "[Code " + toText(entry["code"]) + "] ";
          if (entry.contains("message") && !entry["message"].is_null())
            text += toText(entry["message"]);
          else
            text += dumpCompact(entry);
        } else {
          text += toText(entry);
        }
        line(red(text));
      }
    }
    auto heading = [](const std::string& h) {
      line("");
      line(yellow(h));
    };
    // Only 400, 401, 403 and 429 get a hint block; other statuses print just the error lines.
    switch (api->status()) {
      case 429: {
        std::string h = "⏳ Rate Limit Exceeded (HTTP 429)";
        // Shown only when the thrower stored a value with setRetryAfter.
        if (api->retryAfter()) h += " (Retry-After: " + std::to_string(*api->retryAfter()) + "s)";
        heading(h);
        line(cyan("💡 Hint: You have exceeded Cloudflare's API rate limits or Workers AI quota."));
        line(cyan("   • Wait a few moments before retrying your request."));
        line(cyan("   • Cloudflare Workers AI free tier allows up to 10,000 neurons/day."));
        line(cyan("   • For automated scripts, reduce concurrency or introduce exponential backoff."));
        break;
      }
      case 403:
        heading("🔒 Permission Denied (HTTP 403 Forbidden)");
        line(cyan("💡 Hint: Your Cloudflare API token lacks the required permissions for this action."));
        line(cyan("   • For Workers AI: Ensure the token includes \"Workers AI: Read\" or \"Workers AI: Edit\" permissions."));
        line(cyan("   • For Account operations: Ensure \"Account: Read\" permission is granted."));
        line(cyan("   • Verify that your active Account ID matches your token."));
        line(cyan("   • Update your token with: orvane config set --token <your-token>"));
        break;
      case 401:
        heading("🔑 Authentication Failed (HTTP 401 Unauthorized)");
        line(cyan("💡 Hint: Your API token is invalid, expired, or has been revoked."));
        line(cyan(std::string("   • Generate a valid API token at ") + kTokenPage));
        line(cyan("   • Save it with: orvane config set --token <your-token>"));
        break;
      case 400:
        heading("⚠️  Bad Request (HTTP 400)");
        line(cyan("💡 Hint: The request was invalid or malformed."));
        line(cyan("   • Check your input parameters, model identifier, or prompt format."));
        line(cyan("   • Run \"orvane ai models\" to view valid model identifiers."));
        break;
      default:
        break;
    }
    finish("CloudflareAPIError", api->what());
  }
  if (dynamic_cast<const ConfigError*>(&e)) {
    line("");
    line(yellow(std::string("✖ Configuration Error: ") + e.what()));
    line(cyan("💡 Hint: Set your API token using \"orvane config set --token <token>\" or export CLOUDFLARE_API_TOKEN in your environment."));
    finish("ConfigError", e.what());
  }
  if (dynamic_cast<const ValidationError*>(&e)) {
    line("");
    line(red(std::string("✖ Validation Error: ") + e.what()));
    finish("ValidationError", e.what());
  }
  // Any other std::exception gets the generic one-line report.
  line("");
  line(red(std::string("✖ Error: ") + e.what()));
  finish("Error", e.what());
}

void handleError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
    // A null pointer is reported as "undefined".
    throw std::runtime_error("undefined");
  } catch (const std::exception& e) {
    handleError(e);
  } catch (...) {
    // Exceptions not derived from std::exception have no message to read, so they are reported as
    // "unknown error".
    handleError(std::runtime_error("unknown error"));
  }
}

}  // namespace orvane::utils
