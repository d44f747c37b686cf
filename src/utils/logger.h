#pragma once
// Status lines with fixed symbols, quiet/verbose rules, and spinners.
#include <memory>
#include <string>

namespace orvane::utils {

void setVerbose(bool on);
void setQuiet(bool on);
bool isVerbose();
bool isQuiet();

void log(const std::string& message = "");      // stdout; suppressed by quiet
void success(const std::string& message = "");  // green ✔, stdout; suppressed by quiet
void warn(const std::string& message = "");     // yellow ⚠, stderr; suppressed by quiet
void error(const std::string& message = "");    // red ✖, stderr; always printed
void info(const std::string& message = "");     // cyan ℹ, stdout; suppressed by quiet
void debug(const std::string& message = "");    // grey, stdout; only when verbose

// A progress spinner on stderr ("dots"). Animated only when stderr is a TTY,
// TERM is not "dumb" and CI is unset; otherwise start() prints "- text" once.
// Every end (succeed/fail/warn/info) prints one line with its symbol and the
// given text (or the spinner's own text); stop() ends without a line.
// Under quiet every operation does nothing. Thread-safe; the destructor stops.
class Spinner {
 public:
  virtual ~Spinner() = default;
  virtual Spinner& start() = 0;
  virtual Spinner& stop() = 0;
  virtual Spinner& succeed(const std::string& text = "") = 0;
  virtual Spinner& fail(const std::string& text = "") = 0;
  virtual Spinner& warn(const std::string& text = "") = 0;
  virtual Spinner& info(const std::string& text = "") = 0;
  virtual Spinner& clear() = 0;
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
  virtual bool isSpinning() const = 0;
};

// Not yet started; call start().
std::unique_ptr<Spinner> createSpinner(const std::string& text);

// Serialises writes to the console so a spinner's frames never interleave with
// a status line; every writer in the program goes through these.
void writeStdout(const std::string& text);
void writeStderr(const std::string& text);

}  // namespace orvane::utils
