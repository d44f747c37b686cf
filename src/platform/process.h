#pragma once
// OS services other layers may not reach directly.
#include <functional>
#include <optional>
#include <string>

namespace orvane::platform {

bool isTerminal(int fd);
int terminalColumns(int fd);  // 0 when unknown
std::string homeDirectory();
std::optional<std::string> getEnv(const std::string& name);  // nullopt when unset
void setEnv(const std::string& name, const std::string& value);
std::string currentDirectory();
std::string absolutePath(const std::string& path);

// Owner-only permission bits; failures ignored on systems without them.
void setPermissions(const std::string& path, int mode);
int getPermissions(const std::string& path);  // -1 when unknown
// Creates or truncates a file created with mode from its first byte (umask applies
// only to widen nothing: the mode is set explicitly as well), writes data.
void writeFileSecure(const std::string& path, const std::string& data, int mode);

// Raw keyboard input on the terminal of stdin. enable returns false if not a TTY.
class RawMode {
 public:
  RawMode();
  ~RawMode();
  bool active() const { return active_; }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  bool active_ = false;
  void* saved_ = nullptr;
};
// Reads one byte from stdin; -1 on end of input; waits at most timeoutMs (−1 forever).
int readByte(int timeoutMs = -1);

// SIGINT/SIGTERM: handlers run once on a watcher thread (latest first), then the
// process exits with 130 unless a handler ended it already (e.g. with code 0).
void onInterrupt(std::function<void()> handler);
// True once SIGINT or SIGTERM arrived (for loops that poll).
bool interrupted();
// Sleeps, returning early (false) when interrupted.
bool sleepInterruptible(long milliseconds);

}  // namespace orvane::platform
