#pragma once
// Colour decision, TTY queries and display width.
#include <string>
#include <string_view>

namespace orvane::utils {

// Decided once per process: NO_COLOR (non-empty) turns colour off; FORCE_COLOR
// (anything but "0"/"false") turns it on; otherwise colour when stdout is a TTY.
bool colorEnabled();
// Test hook: override the decision (used by unit tests only).
void setColorEnabled(bool enabled);

// ANSI SGR wrappers; return the text unchanged when colour is off.
std::string red(std::string_view s);
std::string green(std::string_view s);
std::string yellow(std::string_view s);
std::string blue(std::string_view s);
std::string cyan(std::string_view s);
std::string magenta(std::string_view s);
std::string white(std::string_view s);
std::string grey(std::string_view s);
std::string bold(std::string_view s);
std::string dim(std::string_view s);

// Removes ANSI escape sequences.
std::string stripAnsi(std::string_view s);
// Terminal columns the text occupies: ANSI codes ignored; wide (CJK, emoji) 2,
// combining marks and zero-width joiners 0; grapheme clusters counted once.
int displayWidth(std::string_view s);

bool stdoutIsTTY();
bool stderrIsTTY();
bool stdinIsTTY();
// Columns of the terminal on stdout, or 80.
int terminalColumns();

}  // namespace orvane::utils
