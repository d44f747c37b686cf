#pragma once
// Interactive questions. On a terminal they run in raw mode; when stdin is not a
// terminal each answer is one line read from stdin (scripts and tests). A closed
// stdin or Ctrl+C throws PromptAborted, which handleError reports.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::utils {

class PromptAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "? message (y/N) "; y/yes or n/no (any case) decide, anything else the default.
bool confirmAction(const std::string& message, bool defaultAnswer = false);

struct Choice {
  std::string name;   // shown
  std::string value;  // returned
};
// Arrow keys and Enter on a TTY (first choice highlighted by default). From a
// pipe: a line holding a choice's number (1-based), value or name; empty = default.
std::string selectList(const std::string& message, const std::vector<Choice>& choices, size_t defaultIndex = 0);

// Returns an error text to refuse an answer, or nullopt to accept it.
using Validate = std::function<std::optional<std::string>(const std::string&)>;
std::string inputText(const std::string& message, const Validate& validate = nullptr,
                      const std::string& defaultValue = "");
// Echoes '*' per character on a TTY.
std::string inputPassword(const std::string& message, const Validate& validate = nullptr);

}  // namespace orvane::utils
