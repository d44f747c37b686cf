/*
 * Runs the orvane binary as a child process for end-to-end tests, either over three pipes
 * (runProcess) or on a pseudo-terminal (PtySession). It also provides the OrvaneTest fixture,
 * which wires both to a per-test sandbox and a temp HOME. ExecArgs builds argv/envp and resolves
 * the binary path in the parent. The forked child then only changes directory, resets SIGPIPE,
 * closes extra descriptors and execs. runProcess feeds stdin while polling stdout/stderr, under a
 * 60-second ceiling. PtySession collects output in out_ through pump(), which waitFor, send and
 * wait call. SetUp must run before run() or pty(), since both copy env_ and use home_.
 */
#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::test {

namespace {

// A run that outlives this is stuck; kill it so the suite reports instead of hanging.
constexpr auto kRunCeiling = std::chrono::seconds(60);

using Clock = std::chrono::steady_clock;

// argv/envp laid out before fork, so the child only calls async-signal-safe functions.
struct ExecArgs {
  // Owns every string. argv and envp hold pointers into these strings, so storage is filled
  // completely before any pointer is taken and must not grow afterwards.
  std::vector<std::string> storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string path;

  ExecArgs(const std::string& binary, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env) {
    // Searches the PATH in the child's environment, not the test process's.
    path = resolve(binary, env);
    storage.push_back(binary);
    for (auto& a : args) storage.push_back(a);
    // argc marks where arguments end and KEY=VALUE entries begin. For example, a binary plus two
    // args gives argc 3, so entries from index 3 go to envp.
    size_t argc = storage.size();
    for (auto& [k, v] : env) storage.push_back(k + "=" + v);
    for (size_t i = 0; i < storage.size(); ++i) (i < argc ? argv : envp).push_back(storage[i].data());
    // execve needs both arrays terminated by a null pointer.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }

  static std::string resolve(const std::string& binary, const std::map<std::string, std::string>& env) {
    // A name containing a slash is used as given, as execve would.
    if (binary.find('/') != std::string::npos) return binary;
    auto it = env.find("PATH");
    // With no PATH in env, the search falls back to /usr/bin:/bin.
    std::string path = it == env.end() ? "/usr/bin:/bin" : it->second;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
      // An empty PATH entry stands for the current directory.
      std::string candidate = (dir.empty() ? "." : dir) + "/" + binary;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // An unresolved name is returned as is. execve then fails and the child exits 127.
    return binary;
  }
};

[[noreturn]] void execChild(const ExecArgs& ex, const std::string& cwd) {
  // A chdir failure and an exec failure both end the child with 127.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  // runProcess ignores SIGPIPE in the parent, and an ignored disposition survives exec, so the
  // default is restored here.
  signal(SIGPIPE, SIG_DFL);
  close_range(3, ~0U, 0);  // the sandbox's sockets and other test fds stay with the test
  execve(ex.path.c_str(), ex.argv.data(), ex.envp.data());
  _exit(127);
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A death by signal maps the shell way: SIGKILL (9) gives 137. Any other status, such as a
  // stopped child, gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int msLeft(Clock::time_point deadline) {
  // The result is clamped at 0 so poll never gets a negative, infinite timeout. A zero timeout
  // makes poll return at once.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// ---- runProcess ---------------------------------------------------------------

RunResult runProcess(const std::string& binary, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& stdinData,
                     const std::string& cwd) {
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading stdin must not kill the test
  ExecArgs ex(binary, args, env);
  int in[2], out[2], err[2];
  // O_CLOEXEC on all six ends means the exec'd child keeps only the copies dup2 places on
  // descriptors 0–2.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // dup2 leaves the new descriptors 0–2 without FD_CLOEXEC, so they survive execve.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execChild(ex, cwd);
  }
  // The parent closes the child's ends. If out[1] and err[1] stayed open here, the reads below
  // would never see EOF.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int inFd = in[1], outFd = out[0], errFd = err[0];
  // Non-blocking writes keep a child that is not reading stdin from stalling the output loop.
  setNonBlocking(inFd);
  size_t written = 0;
  // With no input, stdin is closed at once so the child reads EOF immediately.
  if (stdinData.empty()) {
    close(inFd);
    inFd = -1;
  }

  RunResult result;
  auto deadline = Clock::now() + kRunCeiling;
  bool killed = false;
  char buf[65536];
  // The loop ends when both output pipes reach EOF or error. A stdin still open at that point is
  // closed afterwards.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    // The timeout is the time left to the shared deadline. When it reaches 0, poll returns 0 and
    // the child is killed.
    int ready = poll(fds, n, msLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // revents may be POLLHUP or POLLERR rather than POLLIN. The read below then returns 0 or
    // fails, and the descriptor is closed.
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == inFd) {
        ssize_t w = write(inFd, stdinData.data() + written, stdinData.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // With SIGPIPE ignored, a closed reader shows up as an error such as EPIPE. Marking
        // everything written closes stdin.
        if (w < 0 && errno != EAGAIN) written = stdinData.size();  // reader gone
        if (written >= stdinData.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      // One read per ready descriptor per poll round. Anything left over is picked up in the next
      // round.
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) {
        (fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(fd);
        (fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  // Closes stdin if still open, and the output pipes left open after a kill.
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) close(fd);
  int status = 0;
  // Blocks until the child is reaped, retrying on EINTR. After SIGKILL this returns promptly.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = exitCodeOf(status);
  if (killed) result.err += "\n[harness] killed: no exit within 60 s\n";
  return result;
}

// ---- PtySession -----------------------------------------------------------------

PtySession::PtySession(const std::string& binary, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& cwd, int cols, int rows) {
  // Built before forkpty, for the same reason as in runProcess.
  ExecArgs ex(binary, args, env);
  winsize ws{};
  // The window size is handed to forkpty, so the child sees these columns and rows.
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  int master = -1;
  // The child gets the pty slave as its stdin, stdout and stderr, and the parent gets the master
  // descriptor.
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid == 0) execChild(ex, cwd);
  fd_ = master;
  pid_ = pid;
  // Keeps later children, such as another session or a runProcess child, from inheriting the
  // master.
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  setNonBlocking(fd_);
}

PtySession::~PtySession() {
  // Kills and reaps the child if wait() never observed its exit.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (fd_ >= 0) close(fd_);
}

void PtySession::pump(int timeoutMs) {
  // Returns at once when the master is already closed. Otherwise it waits up to timeoutMs for
  // data, then drains everything available without blocking.
  if (fd_ < 0) return;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buf[16384];
  while (true) {
    ssize_t r = read(fd_, buf, sizeof buf);
    if (r > 0) {
      out_.append(buf, static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) return;
    // EIO: every slave end is closed, the child is gone.
    close(fd_);
    // fd_ = -1 tells waitFor, send and wait that no more output will arrive.
    fd_ = -1;
    return;
  }
}

bool PtySession::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    // Checks the output gathered so far first, so text that has already arrived returns true even
    // after the child has exited and fd_ is closed.
    if (plainOutput().find(text) != std::string::npos) return true;
    if (fd_ < 0 || Clock::now() >= deadline) return false;
    // Pumps in slices of at most 50 ms so the deadline is re-checked often.
    pump(std::min(msLeft(deadline), 50));
  }
}

void PtySession::send(const std::string& keys) {
  size_t done = 0;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  // Gives up after 5 seconds, when the master closes, or on a write error other than EAGAIN or
  // EINTR. It returns nothing in any of these cases.
  while (fd_ >= 0 && done < keys.size() && Clock::now() < deadline) {
    ssize_t w = write(fd_, keys.data() + done, keys.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      pump(10);  // the child may be blocked writing to us
    } else if (w < 0 && errno != EINTR) {
      return;
    }
  }
}

int PtySession::wait(std::chrono::milliseconds timeout) {
  // Repeated calls return the cached code.
  if (exited_) return exitCode_;
  auto deadline = Clock::now() + timeout;
  while (true) {
    // Pumps between waitpid probes so a child blocked on a full pty buffer can keep writing and
    // reach its exit.
    pump(std::min(msLeft(deadline), 20));
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      exitCode_ = exitCodeOf(status);
      while (fd_ >= 0) pump(20);  // whatever is still buffered in the pty
      return exitCode_;
    }
    if (Clock::now() >= deadline) {
      // On timeout the child is killed and reaped, and the result is -1.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      exited_ = true;
      exitCode_ = -1;
      return -1;
    }
  }
}

std::string PtySession::output() const { return out_; }

std::string PtySession::plainOutput() const {
  // The terminal turns "\n" into "\r\n"; give tests plain lines.
  std::string s = stripAnsi(out_), out;
  // Only a "\r" directly before "\n" is dropped, so "a\r\nb\r" becomes "a\nb\r".
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out.push_back(s[i]);
  return out;
}

// ---- stripAnsi --------------------------------------------------------------------

std::string stripAnsi(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  // Copies plain bytes and skips escape sequences in one pass. Each branch leaves i on the
  // sequence's last byte, so the loop's ++i steps past it.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\x1b') {
      out.push_back(s[i]);
      continue;
    }
    // A lone ESC at the very end is dropped.
    if (i + 1 >= s.size()) break;
    char kind = s[i + 1];
    if (kind == '[') {  // CSI: parameters and intermediates, then one final byte @..~
      size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
      i = j;
    } else if (kind == ']') {  // OSC: up to BEL or ESC '\'
      size_t j = i + 2;
      while (j < s.size() && s[j] != '\a' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
      i = (j < s.size() && s[j] == '\x1b') ? j + 1 : j;
    } else {  // two-byte escapes, with intermediates such as ESC ( B
      size_t j = i + 1;
      while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2f) ++j;
      i = j;
    }
  }
  return out;
}

// ---- OrvaneTest -------------------------------------------------------------------

void OrvaneTest::SetUp() {
  char tmpl[] = "/tmp/orvane-e2e-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so tmpl then holds the created directory's path.
  if (!mkdtemp(tmpl)) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  home_ = tmpl;
  sandbox_ = std::make_unique<sandbox::Sandbox>(sandboxOptions());
  // Started before env_ is built, because env_ reads the sandbox's baseUrl().
  sandbox_->start(0);
  // A fixed environment with nothing inherited, so runs never see the developer's own HOME or
  // credentials.
  env_ = {
      {"HOME", home_},
      {"PATH", "/usr/bin:/bin"},
      {"CLOUDFLARE_API_BASE_URL", sandbox_->baseUrl()},
      {"CLOUDFLARE_API_TOKEN", sandboxOptions().token},
      {"ORVANE_TIME_SCALE", "0"},
      {"TERM", "dumb"},
      {"LANG", "C.UTF-8"},
  };
}

void OrvaneTest::TearDown() {
  // Stops the sandbox before destroying it.
  if (sandbox_) sandbox_->stop();
  sandbox_.reset();
  if (!home_.empty()) {
    std::error_code ec;
    // The error_code overload keeps a cleanup failure from throwing out of TearDown.
    std::filesystem::remove_all(home_, ec);
  }
}

RunResult OrvaneTest::run(const std::vector<std::string>& args, const std::string& stdinData) {
  RunOptions o;
  o.args = args;
  o.stdinData = stdinData;
  return run(o);
}

RunResult OrvaneTest::run(const RunOptions& options) {
  std::map<std::string, std::string> env = env_;
  for (auto& [k, v] : options.env) {
    if (v.empty())
      env.erase(k);
    else
      env[k] = v;
  }
  // The child runs in the temp HOME unless options.cwd is set.
  return runProcess(ORVANE_BINARY, options.args, env, options.stdinData, options.cwd.empty() ? home_ : options.cwd);
}

std::unique_ptr<PtySession> OrvaneTest::pty(const std::vector<std::string>& args,
                                            const std::map<std::string, std::string>& extraEnv) {
  std::map<std::string, std::string> env = env_;
  // Unlike run()'s dumb terminal, the pty advertises a capable one. extraEnv is applied
  // afterwards, so a test can still override TERM.
  env["TERM"] = "xterm-256color";
  for (auto& [k, v] : extraEnv) {
    if (v.empty())
      env.erase(k);
    else
      env[k] = v;
  }
  return std::make_unique<PtySession>(ORVANE_BINARY, args, env, home_);
}

void OrvaneTest::writeFile(const std::string& path, const std::string& content) const {
  std::filesystem::path p = path;
  // Relative paths resolve against the temp HOME, and any missing parent directories are created.
  if (p.is_relative()) p = std::filesystem::path(home_) / p;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
  // Throws if opening or writing the file failed.
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string OrvaneTest::readFile(const std::string& path) const {
  std::filesystem::path p = path;
  if (p.is_relative()) p = std::filesystem::path(home_) / p;
  std::ifstream f(p, std::ios::binary);
  // A missing or unreadable file yields "", just as an empty file does.
  if (!f) return "";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace orvane::test
