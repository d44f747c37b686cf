/*
 * POSIX implementation of the platform layer: wrappers over terminal, environment, path and
 * permission calls, a raw-keyboard guard, and interrupt handling. The first onInterrupt or
 * sleepInterruptible call installs signal handlers, a self-pipe and a detached watcher thread. A
 * signal sets the flag and writes one byte to the pipe. The watcher then runs the registered
 * handlers outside signal context and exits the process.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvane::platform {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

int terminalColumns(int fd) {
  struct winsize ws {};
  // TIOCGWINSZ fails on non-terminals such as pipes, and some terminals report 0 columns; both
  // give 0, the header's "unknown".
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 0;
}

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

std::optional<std::string> getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void setEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

std::string currentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // lexically_normal folds "." and ".." without touching the file system, so "/a/./b/../c" becomes
  // "/a/c" even when it doesn't exist.
  return p.lexically_normal().string();
}

void setPermissions(const std::string& path, int mode) { (void)::chmod(path.c_str(), static_cast<mode_t>(mode)); }

int getPermissions(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

void writeFileSecure(const std::string& path, const std::string& data, int mode) {
  // O_CREAT applies the mode from the first byte; an existing file keeps its old
  // bits, so narrow it before any data goes in.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  ::fchmod(fd, static_cast<mode_t>(mode));
  size_t off = 0;
  // write may accept fewer bytes than asked, so the loop advances off by each count until the
  // whole buffer is written; EINTR retries without moving.
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      throw std::system_error(err, std::generic_category(), path);
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), path);
}

RawMode::RawMode() {
  if (!isTerminal(STDIN_FILENO)) return;
  auto* saved = new termios{};
  if (::tcgetattr(STDIN_FILENO, saved) != 0) {
    delete saved;
    return;
  }
  termios raw = *saved;
  // Clearing these flags changes what the keyboard sends. ICANON off gives bytes one at a time and
  // ECHO off hides them. ISIG off makes Ctrl-C a byte rather than SIGINT, IXON off passes
  // Ctrl-S/Ctrl-Q through, and ICRNL off leaves Enter as CR.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  // VMIN 1 with VTIME 0 makes read block until at least one byte is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    delete saved;
    return;
  }
  // saved_ is set only when the settings changed, so the destructor restores nothing if any step
  // failed.
  saved_ = saved;
  active_ = true;
}

RawMode::~RawMode() {
  if (saved_) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, static_cast<termios*>(saved_));
    delete static_cast<termios*>(saved_);
  }
}

int readByte(int timeoutMs) {
  struct pollfd pfd {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int r = ::poll(&pfd, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    // A timeout (0) and a poll error both return -1, the same value as end of input.
    if (r <= 0) return -1;
    unsigned char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    return c;
  }
}

namespace {
std::atomic<bool> gInterrupted{false};
std::mutex gHandlerMutex;
std::condition_variable gHandlerCv;
std::vector<std::function<void()>> gHandlers;
// Read end gPipe[0] belongs to the watcher, write end gPipe[1] to the signal handler; until
// installOnce creates the pipe, a signal only sets the flag.
int gPipe[2] = {-1, -1};

void signalHandler(int) {
  gInterrupted.store(true);
  if (gPipe[1] >= 0) {
    char c = 1;
    // write is async-signal-safe, unlike locking or notifying, which is why the handler only sets
    // the flag and pokes the pipe.
    ssize_t ignored = ::write(gPipe[1], &c, 1);
    (void)ignored;
  }
}

void installOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe(gPipe) != 0) return;
    ::fcntl(gPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(gPipe[1], F_SETFD, FD_CLOEXEC);
    struct sigaction sa {};
    sa.sa_handler = signalHandler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // The watcher runs handlers outside signal context, where they may lock and print.
    std::thread([] {
      char c;
      while (::read(gPipe[0], &c, 1) < 0 && errno == EINTR) {
      }
      std::vector<std::function<void()>> handlers;
      {
        std::lock_guard lock(gHandlerMutex);
        // Handlers are copied under the lock and run after it is released, so a handler that calls
        // onInterrupt does not block on gHandlerMutex.
        handlers = gHandlers;
      }
      gHandlerCv.notify_all();
      // Latest first: a command's own closing handler may end the process itself.
      for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)();
      std::fflush(stdout);
      std::fflush(stderr);
      // _Exit skips atexit handlers and static destructors, so buffered output is flushed by hand
      // first.
      std::_Exit(130);
    }).detach();
  });
}
}  // namespace

void onInterrupt(std::function<void()> handler) {
  installOnce();
  std::lock_guard lock(gHandlerMutex);
  gHandlers.push_back(std::move(handler));
}

bool interrupted() { return gInterrupted.load(); }

bool sleepInterruptible(long milliseconds) {
  installOnce();
  // A zero or negative wait doesn't sleep and just reports whether an interrupt already arrived.
  if (milliseconds <= 0) return !interrupted();
  std::unique_lock lock(gHandlerMutex);
  // The predicate covers an interrupt that came before the wait and spurious wakeups; the
  // watcher's notify_all ends the wait early.
  gHandlerCv.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return gInterrupted.load(); });
  return !interrupted();
}

}  // namespace orvane::platform
