/*
 * Decides once per process whether to emit colour, wraps text in SGR colour and weight codes,
 * strips escape sequences again and measures how many terminal columns text takes. Every colour
 * wrapper goes through style, which asks colorEnabled, so an override from setColorEnabled applies
 * to all output made after it. displayWidth strips escapes with stripAnsi first, then groups code
 * points into grapheme clusters with utf8proc and counts each cluster once.
 */
#include "utils/terminal.h"

#include <atomic>
#include <mutex>

#include <utf8proc.h>

#include "platform/process.h"

namespace orvane::utils {
namespace {

// Shared by colorEnabled and setColorEnabled; once the flag is spent, only setColorEnabled changes
// gColor.
std::once_flag gColorOnce;
std::atomic<bool> gColor{false};

bool decideColor() {
  // NO_COLOR wins over FORCE_COLOR. FORCE_COLOR counts only when set, and then only "0" or "false"
  // turn colour off.
  if (auto v = platform::getEnv("NO_COLOR"); v && !v->empty()) return false;
  if (auto v = platform::getEnv("FORCE_COLOR")) return *v != "0" && *v != "false";
  return platform::isTerminal(1);
}

// Mirrors chalk: nested closers re-open this style, and a line break closes the
// style before it and re-opens it after, so each line stands alone.
std::string style(std::string_view s, std::string_view open, std::string_view close) {
  if (!colorEnabled() || s.empty()) return std::string(s);
  std::string body;
  // Only text that already holds escapes is scanned. Each closer of this style inside it becomes
  // this style's opener, so dim(bold("x")) turns bold's \x1b[22m into dim's \x1b[2m and the text
  // after it stays dim.
  if (s.find('\x1b') != std::string_view::npos) {
    size_t pos = 0;
    for (size_t hit; (hit = s.find(close, pos)) != std::string_view::npos; pos = hit + close.size()) {
      body.append(s, pos, hit - pos);
      body += open;
    }
    body.append(s, pos);
  } else {
    body = s;
  }
  if (body.find('\n') != std::string::npos) {
    std::string lined;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\n') {
        // For CRLF the closer goes before the CR, keeping "\r\n" together.
        bool crlf = !lined.empty() && lined.back() == '\r';
        if (crlf) lined.pop_back();
        lined += close;
        lined += crlf ? "\r\n" : "\n";
        lined += open;
      } else {
        lined += body[i];
      }
    }
    body = std::move(lined);
  }
  std::string out;
  out.reserve(body.size() + open.size() + close.size());
  out += open;
  out += body;
  out += close;
  return out;
}

bool isRegionalIndicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

int clusterWidth(int maxWidth, bool emojiSelector, int regional) {
  // Two regional indicators form a flag two columns wide; otherwise the widest code point sets the
  // cluster width.
  if (regional >= 2) return 2;
  if (emojiSelector && maxWidth == 1) return 2;  // text symbol asked to render as emoji: "⚠️"
  return maxWidth;
}

}  // namespace

bool colorEnabled() {
  std::call_once(gColorOnce, [] { gColor = decideColor(); });
  return gColor;
}

void setColorEnabled(bool enabled) {
  // Spends the once flag so a later colorEnabled call keeps this value instead of deciding again.
  std::call_once(gColorOnce, [] {});
  gColor = enabled;
}

std::string red(std::string_view s) { return style(s, "\x1b[31m", "\x1b[39m"); }
std::string green(std::string_view s) { return style(s, "\x1b[32m", "\x1b[39m"); }
std::string yellow(std::string_view s) { return style(s, "\x1b[33m", "\x1b[39m"); }
std::string blue(std::string_view s) { return style(s, "\x1b[34m", "\x1b[39m"); }
std::string magenta(std::string_view s) { return style(s, "\x1b[35m", "\x1b[39m"); }
std::string cyan(std::string_view s) { return style(s, "\x1b[36m", "\x1b[39m"); }
std::string white(std::string_view s) { return style(s, "\x1b[37m", "\x1b[39m"); }
std::string grey(std::string_view s) { return style(s, "\x1b[90m", "\x1b[39m"); }
std::string bold(std::string_view s) { return style(s, "\x1b[1m", "\x1b[22m"); }
std::string dim(std::string_view s) { return style(s, "\x1b[2m", "\x1b[22m"); }

std::string stripAnsi(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Also accepts the single-byte CSI (U+009B) in its UTF-8 form, the two bytes C2 9B.
    bool csi8 = c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9B;
    if (c != 0x1b && !csi8) {
      out += s[i++];
      continue;
    }
    size_t j = i + (csi8 ? 2 : 1);
    if (csi8 || (j < s.size() && s[j] == '[')) {
      if (!csi8) ++j;
      // CSI: parameter and intermediate bytes, then one final byte.
      while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) <= 0x3F) ++j;
      // Drops the final byte; a sequence cut off at the end of the text is dropped whole.
      if (j < s.size()) ++j;
    } else if (j < s.size() && s[j] == ']') {
      // OSC (hyperlinks, titles): up to BEL or ESC backslash.
      ++j;
      while (j < s.size() && s[j] != '\x07' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
      if (j < s.size()) j += s[j] == '\x07' ? 1 : 2;
    } else if (j < s.size()) {
      // Any other escape is two bytes, ESC and one more; a lone ESC at the end is dropped.
      ++j;
    }
    i = j;
  }
  return out;
}

int displayWidth(std::string_view text) {
  std::string s = stripAnsi(text);
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  int total = 0;
  int maxWidth = 0;
  bool emojiSelector = false;
  int regional = 0;
  bool inCluster = false;
  utf8proc_int32_t prev = 0;
  utf8proc_int32_t state = 0;
  auto flush = [&] {
    // A cluster counts once, by its widest member: "e" plus a combining acute is one column.
    if (inCluster) total += clusterWidth(maxWidth, emojiSelector, regional);
    maxWidth = 0;
    emojiSelector = false;
    regional = 0;
    inCluster = false;
  };
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // Invalid UTF-8 closes the current cluster, and prev is cleared so the next code point starts
    // a fresh segmentation state.
    if (n <= 0) {
      flush();
      total += 1;  // a stray byte shows as one replacement character
      ++p;
      --left;
      prev = 0;
      continue;
    }
    // utf8proc keeps break state across calls; it is reset only when a cluster starts at the text
    // start or after an invalid byte.
    if (inCluster && utf8proc_grapheme_break_stateful(prev, cp, &state)) flush();
    if (!inCluster) {
      inCluster = true;
      if (!prev) state = 0;
    }
    int w = utf8proc_charwidth(cp);
    // Control characters take no column.
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_CC) w = 0;
    if (w > maxWidth) maxWidth = w;
    if (cp == 0xFE0F) emojiSelector = true;
    if (isRegionalIndicator(cp)) ++regional;
    prev = cp;
    p += n;
    left -= n;
  }
  flush();
  return total;
}

bool stdoutIsTTY() { return platform::isTerminal(1); }
bool stderrIsTTY() { return platform::isTerminal(2); }
bool stdinIsTTY() { return platform::isTerminal(0); }

int terminalColumns() {
  // A zero or negative column count falls back to 80.
  int cols = platform::terminalColumns(1);
  return cols > 0 ? cols : 80;
}

}  // namespace orvane::utils
