/*
 * Prints status lines and progress spinners to the console. All output goes through writeTo, which
 * holds one mutex, gConsole, that also guards every animated spinner's state. An animated spinner
 * redraws a frame on stderr from its own thread. Any other write first clears the active frame and
 * then redraws it, so text appears above the spinner. createSpinner picks a silent, animated or
 * line-only spinner from quiet mode and from whether stderr is an interactive terminal. A hidden
 * cursor is shown again on stop, on interrupt and at process exit.
 */
#include "utils/logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "utils/terminal.h"

namespace orvane::utils {
namespace {

// Atomic, so the log functions can read these flags from any thread without taking gConsole.
std::atomic<bool> gVerbose{false};
std::atomic<bool> gQuiet{false};

// One lock for both streams and every spinner's state: a frame and a status
// line can then never be written at the same time.
std::mutex gConsole;

class AnimatedSpinner;
// Only one spinner is tracked. A later start() replaces it, and writeTo clears and redraws only
// this one.
AnimatedSpinner* gActive = nullptr;  // the spinner whose frame is on screen; under gConsole
// exchange(false) means only the first of the interrupt and exit handlers writes SHOW_CURSOR.
std::atomic<bool> gCursorHidden{false};

constexpr const char* FRAMES[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr int FRAME_COUNT = 10;
constexpr auto FRAME_INTERVAL = std::chrono::milliseconds(80);
constexpr const char* HIDE_CURSOR = "\x1b[?25l";
constexpr const char* SHOW_CURSOR = "\x1b[?25h";

// Flushes every write, so escape codes and a frame without a trailing newline reach the terminal
// at once.
void put(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string symbolLine(const std::string& symbol, const std::string& text) { return symbol + " " + text + "\n"; }

// Animates only when fd 2 is a terminal, TERM is not "dumb" and CI is not set at all. Any CI
// value, even empty, turns animation off.
bool interactiveStderr() {
  if (!platform::isTerminal(2)) return false;
  if (auto term = platform::getEnv("TERM"); term && *term == "dumb") return false;
  return !platform::getEnv("CI").has_value();
}

void restoreCursorAtExit();

class AnimatedSpinner final : public Spinner {
 public:
  explicit AnimatedSpinner(std::string text) : text_(std::move(text)) {}
  ~AnimatedSpinner() override { stop(); }

  // Calling start() again while spinning does nothing.
  Spinner& start() override {
    std::lock_guard lock(gConsole);
    if (spinning_) return *this;
    // Guards are installed once per process, before the cursor is first hidden.
    installCursorGuards();
    spinning_ = true;
    stop_ = false;
    frame_ = 0;
    put(stderr, HIDE_CURSOR);
    gCursorHidden = true;
    gActive = this;
    // The first frame is drawn here, while the lock is held, so it is on screen before the
    // thread's first 80 ms wait ends.
    renderLocked();
    thread_ = std::thread([this] { run(); });
    return *this;
  }

  // The thread is moved out under the lock, so a second concurrent stop() sees spinning_ false and
  // returns. The join happens after the lock is released because run() needs gConsole to wake and
  // exit.
  Spinner& stop() override {
    std::thread finished;
    {
      std::lock_guard lock(gConsole);
      if (!spinning_) return *this;
      spinning_ = false;
      stop_ = true;
      clearLocked();
      put(stderr, SHOW_CURSOR);
      gCursorHidden = false;
      if (gActive == this) gActive = nullptr;
      finished = std::move(thread_);
    }
    wake_.notify_all();
    if (finished.joinable()) finished.join();
    return *this;
  }

  Spinner& succeed(const std::string& text) override { return persist(green("✔"), text); }
  Spinner& fail(const std::string& text) override { return persist(red("✖"), text); }
  Spinner& warn(const std::string& text) override { return persist(yellow("⚠"), text); }
  Spinner& info(const std::string& text) override { return persist(blue("ℹ"), text); }

  Spinner& clear() override {
    std::lock_guard lock(gConsole);
    clearLocked();
    return *this;
  }

  void setText(const std::string& text) override {
    std::lock_guard lock(gConsole);
    text_ = text;
  }
  std::string text() const override {
    std::lock_guard lock(gConsole);
    return text_;
  }
  bool isSpinning() const override {
    std::lock_guard lock(gConsole);
    return spinning_;
  }

  // Both called with gConsole held.
  void clearLocked() {
    // Erases the current row, then moves up and erases once for each extra row the frame wrapped
    // onto. With linesDrawn_ = 3 that is one clear and two up-and-clear steps.
    if (linesDrawn_ == 0) return;
    std::string out = "\r\x1b[K";
    for (int i = 1; i < linesDrawn_; ++i) out += "\x1b[1A\x1b[K";
    put(stderr, out);
    linesDrawn_ = 0;
  }
  void renderLocked() {
    clearLocked();
    std::string frame = cyan(FRAMES[frame_]) + " " + text_;
    put(stderr, frame);
    // Long texts wrap; each wrapped row has to be cleared before the next frame.
    int columns = platform::terminalColumns(2);
    // If the terminal width is unknown, 80 columns is assumed.
    if (columns <= 0) columns = 80;
    int lines = 0;
    std::string plain = stripAnsi(frame);
    size_t pos = 0;
    while (true) {
      size_t nl = plain.find('\n', pos);
      int width = displayWidth(std::string_view(plain).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
      // Each segment takes ceil(width / columns) rows, at least 1. A width of 170 on 80 columns
      // counts 3 rows.
      lines += std::max(1, (width + columns - 1) / columns);
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
    linesDrawn_ = lines;
  }

 private:
  // The text is read under the lock, stop() takes the lock itself, and the line is printed after
  // the spinner has stopped. An empty text falls back to the spinner's own text.
  Spinner& persist(const std::string& symbol, const std::string& text) {
    std::string line;
    {
      std::lock_guard lock(gConsole);
      line = symbolLine(symbol, text.empty() ? text_ : text);
    }
    stop();
    std::lock_guard lock(gConsole);
    put(stderr, line);
    return *this;
  }

  // Holds gConsole except while waiting. The predicate returns true once stop_ is set, so a stop
  // ends the loop without drawing another frame. A timeout advances to the next frame.
  void run() {
    std::unique_lock lock(gConsole);
    while (!stop_) {
      if (wake_.wait_for(lock, FRAME_INTERVAL, [this] { return stop_; })) break;
      frame_ = (frame_ + 1) % FRAME_COUNT;
      renderLocked();
    }
  }

  static void installCursorGuards() {
    static std::once_flag once;
    std::call_once(once, [] {
      // Ctrl+C must not leave the terminal without a cursor.
      platform::onInterrupt([] {
        std::lock_guard lock(gConsole);
        if (gActive) {
          gActive->clearLocked();
          gActive->stop_ = true;
          gActive = nullptr;
        }
        if (gCursorHidden.exchange(false)) put(stderr, SHOW_CURSOR);
      });
      std::atexit(restoreCursorAtExit);
    });
  }

  // Lets the exit handler reach the private stop_ and clearLocked of gActive.
  friend void restoreCursorAtExit();

  std::string text_;
  bool spinning_ = false;
  bool stop_ = false;
  int frame_ = 0;
  // Number of terminal rows the last frame covers. 0 means nothing is on screen.
  int linesDrawn_ = 0;
  std::thread thread_;
  // Waits on gConsole, so stop() can cut the 80 ms frame wait short.
  std::condition_variable wake_;
};

// A command may end the process (handleError) while a spinner still spins.
void restoreCursorAtExit() {
  // Does the same as the interrupt handler: clears the frame, stops the spinner and shows the
  // cursor.
  std::lock_guard lock(gConsole);
  if (gActive) {
    gActive->clearLocked();
    gActive->stop_ = true;
    gActive = nullptr;
  }
  if (gCursorHidden.exchange(false)) put(stderr, SHOW_CURSOR);
}

// No terminal to animate on: one "- text" line at start, one symbol line at the end.
class LineSpinner final : public Spinner {
 public:
  // The mutex guards only text_. Output goes through writeStderr, which takes gConsole.
  explicit LineSpinner(std::string text) : text_(std::move(text)) {}
  Spinner& start() override {
    std::string t = text();
    if (!t.empty()) writeStderr("- " + t + "\n");
    return *this;
  }
  Spinner& stop() override { return *this; }
  Spinner& succeed(const std::string& text) override { return persist(green("✔"), text); }
  Spinner& fail(const std::string& text) override { return persist(red("✖"), text); }
  Spinner& warn(const std::string& text) override { return persist(yellow("⚠"), text); }
  Spinner& info(const std::string& text) override { return persist(blue("ℹ"), text); }
  Spinner& clear() override { return *this; }
  void setText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  std::string text() const override {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool isSpinning() const override { return false; }

 private:
  Spinner& persist(const std::string& symbol, const std::string& text) {
    writeStderr(symbolLine(symbol, text.empty() ? this->text() : text));
    return *this;
  }
  mutable std::mutex mutex_;
  std::string text_;
};

class SilentSpinner final : public Spinner {
 public:
  // Prints nothing, but keeps its text so setText() and text() still behave.
  explicit SilentSpinner(std::string text) : text_(std::move(text)) {}
  Spinner& start() override { return *this; }
  Spinner& stop() override { return *this; }
  Spinner& succeed(const std::string&) override { return *this; }
  Spinner& fail(const std::string&) override { return *this; }
  Spinner& warn(const std::string&) override { return *this; }
  Spinner& info(const std::string&) override { return *this; }
  Spinner& clear() override { return *this; }
  void setText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  std::string text() const override {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool isSpinning() const override { return false; }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Clearing, writing and redrawing all happen under one lock, so no spinner tick can fall between
// them.
void writeTo(FILE* stream, const std::string& text) {
  std::lock_guard lock(gConsole);
  // Lift the spinner's frame off the line first, then put it back below the text.
  AnimatedSpinner* spinner = gActive;
  if (spinner) spinner->clearLocked();
  put(stream, text);
  if (spinner) spinner->renderLocked();
}

}  // namespace

void setVerbose(bool on) { gVerbose = on; }
void setQuiet(bool on) { gQuiet = on; }
bool isVerbose() { return gVerbose; }
bool isQuiet() { return gQuiet; }

// Quiet mode silences log, success, warn and info, but never error. debug depends only on verbose.
void log(const std::string& message) {
  if (!gQuiet) writeStdout(message + "\n");
}
void success(const std::string& message) {
  if (!gQuiet) writeStdout(green("✔") + " " + message + "\n");
}
void warn(const std::string& message) {
  if (!gQuiet) writeStderr(yellow("⚠") + " " + message + "\n");
}
void error(const std::string& message) { writeStderr(red("✖") + " " + message + "\n"); }
void info(const std::string& message) {
  if (!gQuiet) writeStdout(cyan("ℹ") + " " + message + "\n");
}
void debug(const std::string& message) {
  if (gVerbose) writeStdout(grey(message) + "\n");
}

// Quiet mode is checked first, so it wins over an interactive terminal.
std::unique_ptr<Spinner> createSpinner(const std::string& text) {
  if (gQuiet) return std::make_unique<SilentSpinner>(text);
  if (interactiveStderr()) return std::make_unique<AnimatedSpinner>(text);
  return std::make_unique<LineSpinner>(text);
}

void writeStdout(const std::string& text) { writeTo(stdout, text); }
void writeStderr(const std::string& text) { writeTo(stderr, text); }

}  // namespace orvane::utils
