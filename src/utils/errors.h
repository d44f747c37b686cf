#pragma once
// The three error classes and the one error printer every failing command ends in.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "utils/json.h"

namespace orvane::utils {

class CloudflareAPIError : public std::runtime_error {
 public:
  // errors: the API's error entries (objects with code/message, or texts); empty list by default.
  CloudflareAPIError(const std::string& message, int status, json errors = json::array());
  int status() const { return status_; }
  const json& errors() const { return errors_; }
  std::optional<long> retryAfter() const { return retryAfter_; }
  void setRetryAfter(std::optional<long> seconds) { retryAfter_ = seconds; }

 private:
  int status_;
  json errors_;
  std::optional<long> retryAfter_;
};

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ValidationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Records the raw argument list; handleError's verbose rule reads it ("--verbose" or "-v").
void setRawArguments(int argc, char** argv);

// Prints the error with its guidance on stderr and exits with code 1.
[[noreturn]] void handleError(std::exception_ptr error);
[[noreturn]] void handleError(const std::exception& error);

// Context lines printed as the "Stack Trace:" block in verbose mode (our own
// context instead of a JS stack): pushed by the command runner.
void setErrorContext(const std::string& context);

}  // namespace orvane::utils
