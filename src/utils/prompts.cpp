/*
 * Asks a user questions in one of two modes, chosen per call by stdinIsTTY. On a terminal, a
 * raw-mode loop reads one key at a time with readKey, edits a value and redraws the whole prompt
 * through Screen after every key. Otherwise each answer is one line read from stdin with readLine,
 * and the question and answer are written as plain text. Both modes end by printing a line built
 * by answerLine, and both throw PromptAborted through abortPrompt when input ends or the user
 * aborts; on the terminal path Screen::leave runs before the throw so later output starts below
 * the prompt.
 */
#include "utils/prompts.h"

#include <algorithm>

#include "platform/process.h"
#include "utils/logger.h"
#include "utils/terminal.h"
#include "utils/validators.h"

namespace orvane::utils {
namespace {

const char* ABORTED = "User force closed the prompt";
const char* HIDE_CURSOR = "\x1b[?25l";
const char* SHOW_CURSOR = "\x1b[?25h";
// Most choices selectList shows at once; longer lists scroll through a window of this many rows.
constexpr size_t PAGE_SIZE = 7;

std::string questionHead(const std::string& message) { return blue("?") + " " + bold(message); }
std::string answerLine(const std::string& message, const std::string& answer) {
  return green("✔") + " " + bold(message) + " " + cyan(answer);
}
std::string refusal(const std::string& text) { return red(">> " + text); }

[[noreturn]] void abortPrompt() { throw PromptAborted(ABORTED); }

// One line of piped input, without its line end; nullopt at end of input.
// Byte by byte, so input meant for whatever runs after the prompt stays unread.
std::optional<std::string> readLine() {
  std::string line;
  bool any = false;
  for (;;) {
    int c = platform::readByte(-1);
    if (c < 0) {
      // End of input with no byte read means no line at all; a last line without a newline is
      // still returned.
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // Strips a CR left by CRLF input, so "y\r\n" reads as "y".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string readPipedAnswer() {
  auto line = readLine();
  if (!line) {
    // Ends the question's open line before throwing, so later output does not continue it.
    writeStdout("\n");
    abortPrompt();
  }
  return *line;
}

enum class Key { None, Char, Enter, Backspace, Up, Down, Abort, ClearLine };

struct KeyPress {
  Key key = Key::None;
  std::string bytes;  // the character typed, for Key::Char
};

KeyPress readKey() {
  int c = platform::readByte(-1);
  // Ctrl+C or a failed read aborts unconditionally; the empty bytes field is how callers tell it
  // from Ctrl+D.
  if (c < 0 || c == 3) return {Key::Abort, ""};
  if (c == 4) return {Key::Abort, "\x04"};  // Ctrl+D: abort only on an empty line (caller decides)
  if (c == '\r' || c == '\n') return {Key::Enter, ""};
  if (c == 127 || c == 8) return {Key::Backspace, ""};
  if (c == 21) return {Key::ClearLine, ""};
  // An escape starts a sequence only when followed by '[' or 'O'; a lone Escape or any other pair
  // is ignored by returning Key::None.
  if (c == 27) {
    int next = platform::readByte(50);
    if (next != '[' && next != 'O') return {};
    int final = 0;
    // Skip parameters up to the final byte of the sequence.
    for (;;) {
      final = platform::readByte(50);
      if (final < 0 || (final >= 0x40 && final <= 0x7E)) break;
    }
    // Only the Up and Down arrows are used; every other sequence, such as Left or Home, is
    // dropped.
    if (final == 'A') return {Key::Up, ""};
    if (final == 'B') return {Key::Down, ""};
    return {};
  }
  // Remaining control bytes such as Tab are ignored.
  if (c < 32) return {};
  std::string bytes(1, static_cast<char>(c));
  // Complete a multi-byte UTF-8 character so it is stored and erased as one.
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  // The lead byte gives the count of bytes that follow: 0xE2 (as in "✔") needs two more, while an
  // ASCII byte or a stray continuation byte needs none. A read that fails leaves the character
  // short.
  for (int i = 0; i < extra; ++i) {
    int b = platform::readByte(50);
    if (b < 0) break;
    bytes += static_cast<char>(b);
  }
  return {Key::Char, bytes};
}

// Removes one whole UTF-8 character. Continuation bytes (10xxxxxx) are dropped until a lead or
// ASCII byte is dropped too; an empty string is left as is.
void popCharacter(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

size_t characterCount(const std::string& s) {
  // Counts code points by skipping continuation bytes, so "é" (two bytes) counts 1; this sets how
  // many '*' a masked value shows.
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Redraws a prompt in place: remembers how many rows it drew above the cursor.
class Screen {
 public:
  // Precondition: lines is not empty and cursorLine indexes it. The old drawing is erased first
  // and all lines are written; the cursor is then moved from the end of the last line back to the
  // end of line cursorLine.
  void render(const std::vector<std::string>& lines, size_t cursorLine, bool hideCursor = false) {
    int columns = std::max(1, terminalColumns());
    std::string out = eraseText();
    std::vector<int> rows, widths;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) out += "\n";
      out += lines[i];
      int w = displayWidth(lines[i]);
      widths.push_back(w);
      // Rows a line wraps into at the current width, at least 1 for an empty line: width 170 at 80
      // columns gives 3.
      rows.push_back(std::max(1, (w + columns - 1) / columns));
    }
    int endRow = 0;
    for (size_t i = 0; i < rows.size(); ++i) endRow += rows[i];
    endRow -= 1;
    int target = 0;
    for (size_t i = 0; i < cursorLine; ++i) target += rows[i];
    target += rows[cursorLine] - 1;
    // Writing leaves the cursor on the last row, so it moves up to the last row of cursorLine.
    if (endRow > target) out += "\x1b[" + std::to_string(endRow - target) + "A";
    // Column within that row: with width 170 and 80 columns, 170 - 2*80 = 10, so the cursor goes
    // 10 columns right after the carriage return.
    int col = widths[cursorLine] - (rows[cursorLine] - 1) * columns;
    out += "\r";
    if (col > 0) out += "\x1b[" + std::to_string(col) + "C";
    if (hideCursor) out += HIDE_CURSOR;
    // Recorded so the next eraseText knows how far up the drawing starts, and leave knows how far
    // down it ends.
    cursorRow_ = target;
    endRow_ = endRow;
    writeStdout(out);
  }
  // Replaces the prompt with its answer line.
  void done(const std::string& line) { writeStdout(eraseText() + line + "\n" + SHOW_CURSOR); }
  // Leaves what is drawn and moves below it, for an abort.
  void leave() {
    std::string out;
    // Moves from the cursor row down to the last drawn row, so an error line or list below the
    // cursor is not overwritten.
    if (endRow_ > cursorRow_) out += "\x1b[" + std::to_string(endRow_ - cursorRow_) + "B";
    writeStdout(out + "\n" + SHOW_CURSOR);
  }

 private:
  std::string eraseText() {
    std::string out;
    // Moves back to the first drawn row and clears from there to the end of the screen. The
    // counters reset because nothing stays drawn until render records new ones.
    if (cursorRow_ > 0) out += "\x1b[" + std::to_string(cursorRow_) + "A";
    out += "\r\x1b[J";
    cursorRow_ = 0;
    endRow_ = 0;
    return out;
  }
  int cursorRow_ = 0;
  int endRow_ = 0;
};

// Raw-mode line editor shared by text and password input.
std::string editLine(const std::string& message, const Validate& validate, const std::string& defaultValue,
                     bool masked) {
  platform::RawMode raw;
  Screen screen;
  std::string value;
  std::string errorText;
  // Masked input shows one '*' per character, not per byte.
  auto shown = [&] { return masked ? std::string(characterCount(value), '*') : value; };
  for (;;) {
    std::string line = questionHead(message) + " ";
    // The default is hinted only while nothing is typed.
    if (!defaultValue.empty() && value.empty()) line += dim("(" + defaultValue + ")") + " ";
    line += shown();
    std::vector<std::string> lines{line};
    if (!errorText.empty()) lines.push_back(refusal(errorText));
    screen.render(lines, 0);

    KeyPress k = readKey();
    // Ctrl+C always aborts; Ctrl+D aborts only when the value is empty and is otherwise ignored.
    if (k.key == Key::Abort && (k.bytes.empty() || value.empty())) {
      screen.leave();
      abortPrompt();
    }
    if (k.key == Key::Enter) {
      // An empty value takes the default, and the validator sees that resolved answer.
      std::string answer = value.empty() ? defaultValue : value;
      if (validate) {
        if (auto refused = validate(answer)) {
          // The refusal is drawn as a second line on the next render, and the typed value is kept
          // for editing.
          errorText = *refused;
          continue;
        }
      }
      screen.done(answerLine(message, masked ? std::string(characterCount(answer), '*') : answer));
      return answer;
    }
    if (k.key == Key::Char) value += k.bytes;
    else if (k.key == Key::Backspace) popCharacter(value);
    else if (k.key == Key::ClearLine) value.clear();
    else continue;
    // Reached only after an edit, so arrows and ignored keys keep a refusal visible while any
    // typed change clears it.
    errorText.clear();
  }
}

std::string pipedInput(const std::string& message, const Validate& validate, const std::string& defaultValue,
                       bool masked) {
  for (;;) {
    std::string question = questionHead(message) + " ";
    // Unlike the terminal path, the default is always hinted, since the answer is not known before
    // the line is read.
    if (!defaultValue.empty()) question += dim("(" + defaultValue + ")") + " ";
    writeStdout(question);
    std::string line = readPipedAnswer();
    // The line is not trimmed, so a line of spaces is taken as typed; only an empty line picks the
    // default.
    std::string answer = line.empty() ? defaultValue : line;
    if (validate) {
      if (auto refused = validate(answer)) {
        // A refused answer prints the reason and asks again, reading the next line; running out of
        // lines aborts.
        writeStdout("\n" + refusal(*refused) + "\n");
        continue;
      }
    }
    writeStdout("\n" + answerLine(message, masked ? std::string(characterCount(answer), '*') : answer) + "\n");
    return answer;
  }
}

bool decide(const std::string& typed, bool defaultAnswer) {
  std::string t = toLower(typed);
  // Prefix test after lower-casing: "Yes" and "yep" give true, "No" gives false, and any other
  // answer gives the default.
  if (t.rfind("y", 0) == 0) return true;
  if (t.rfind("n", 0) == 0) return false;
  return defaultAnswer;
}

}  // namespace

bool confirmAction(const std::string& message, bool defaultAnswer) {
  // The capital letter marks the default.
  std::string hint = dim(defaultAnswer ? "(Y/n)" : "(y/N)");
  std::string question = questionHead(message) + " " + hint + " ";
  if (!stdinIsTTY()) {
    writeStdout(question);
    bool answer = decide(readPipedAnswer(), defaultAnswer);
    writeStdout("\n" + answerLine(message, answer ? "Yes" : "No") + "\n");
    return answer;
  }
  platform::RawMode raw;
  Screen screen;
  std::string value;
  for (;;) {
    // Each key redraws the question with what is typed so far; Enter decides it as in the piped
    // path.
    screen.render({question + value}, 0);
    KeyPress k = readKey();
    if (k.key == Key::Abort && (k.bytes.empty() || value.empty())) {
      screen.leave();
      abortPrompt();
    }
    if (k.key == Key::Enter) {
      bool answer = decide(value, defaultAnswer);
      screen.done(answerLine(message, answer ? "Yes" : "No"));
      return answer;
    }
    if (k.key == Key::Char) value += k.bytes;
    else if (k.key == Key::Backspace) popCharacter(value);
    else if (k.key == Key::ClearLine) value.clear();
  }
}

std::string selectList(const std::string& message, const std::vector<Choice>& choices, size_t defaultIndex) {
  if (choices.empty()) throw std::invalid_argument("selectList needs at least one choice");
  // An out-of-range default is clamped to the last choice: defaultIndex 10 with 3 choices gives 2.
  size_t active = std::min(defaultIndex, choices.size() - 1);

  if (!stdinIsTTY()) {
    std::string listing = questionHead(message) + "\n";
    for (size_t i = 0; i < choices.size(); ++i) listing += "  " + std::to_string(i + 1) + ") " + choices[i].name + "\n";
    writeStdout(listing);
    for (;;) {
      writeStdout("  Answer: ");
      // Surrounding spaces are trimmed before the answer is matched.
      std::string line = trim(readPipedAnswer());
      std::optional<size_t> picked;
      if (line.empty()) picked = active;
      else if (line.find_first_not_of("0123456789") == std::string::npos && line.size() < 10) {
        // Only digit strings under ten characters reach stoul, which keeps the number in range. 0,
        // or a number past the list, is not picked here and falls through to name matching.
        size_t n = std::stoul(line);
        if (n >= 1 && n <= choices.size()) picked = n - 1;
      }
      // Otherwise the answer is compared case-insensitively with each value and with each name
      // stripped of colour codes; the first match wins.
      for (size_t i = 0; !picked && i < choices.size(); ++i)
        if (toLower(choices[i].value) == toLower(line) || toLower(stripAnsi(choices[i].name)) == toLower(line)) picked = i;
      if (!picked) {
        writeStdout("\n" + refusal("Please choose one of the listed options") + "\n");
        continue;
      }
      writeStdout("\n" + answerLine(message, choices[*picked].name) + "\n");
      return choices[*picked].value;
    }
  }

  platform::RawMode raw;
  Screen screen;
  size_t top = 0;  // first choice shown: long lists scroll in a window
  bool helpShown = true;
  for (;;) {
    size_t page = std::min(PAGE_SIZE, choices.size());
    // Slides the window just enough to keep active visible: with 10 choices and active 8 from top
    // 0, top becomes 8 - 7 + 1 = 2 and rows 2 to 8 show.
    if (active < top) top = active;
    if (active >= top + page) top = active - page + 1;
    std::vector<std::string> lines{questionHead(message) + (helpShown ? " " + dim("(Use arrow keys)") : "")};
    for (size_t i = top; i < top + page; ++i)
      lines.push_back(i == active ? cyan("❯ " + choices[i].name) : "  " + choices[i].name);
    // The cursor is parked at the last shown row and hidden, since there is no text to edit.
    screen.render(lines, lines.size() - 1, true);

    KeyPress k = readKey();
    // Any abort, including Ctrl+D, ends the list, as there is no typed text to protect.
    if (k.key == Key::Abort) {
      screen.leave();
      abortPrompt();
    }
    if (k.key == Key::Enter) {
      screen.done(answerLine(message, choices[active].name));
      return choices[active].value;
    }
    bool up = k.key == Key::Up || (k.key == Key::Char && k.bytes == "k");
    bool down = k.key == Key::Down || (k.key == Key::Char && k.bytes == "j");
    // Up from the first choice wraps to the last, and down from the last wraps to the first.
    if (up) active = active == 0 ? choices.size() - 1 : active - 1;
    if (down) active = (active + 1) % choices.size();
    // A digit key 1 to 9 jumps to that choice when it exists; digits past the list are ignored.
    if (k.key == Key::Char && k.bytes.size() == 1 && k.bytes[0] >= '1' && k.bytes[0] <= '9') {
      size_t n = static_cast<size_t>(k.bytes[0] - '1');
      if (n < choices.size()) active = n;
    }
    // The hint disappears after the first move and stays hidden.
    if (up || down) helpShown = false;
  }
}

std::string inputText(const std::string& message, const Validate& validate, const std::string& defaultValue) {
  if (!stdinIsTTY()) return pipedInput(message, validate, defaultValue, false);
  return editLine(message, validate, defaultValue, false);
}

// Passwords take no default, so an empty answer is returned as empty unless validate refuses it.
std::string inputPassword(const std::string& message, const Validate& validate) {
  if (!stdinIsTTY()) return pipedInput(message, validate, "", true);
  return editLine(message, validate, "", true);
}

}  // namespace orvane::utils
