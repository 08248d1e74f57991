// One update of a real device at a time in the user's session. The first updater started
// against a real device holds the lock until its process ends (however it ends); a second
// start finds it held, asks the running updater's window to come to the front and ends.
// Linux: a lock file (flock) in $XDG_RUNTIME_DIR and a local socket beside it on which the
// window listens. Windows: a named mutex in the session's namespace, and a registered
// message posted to the window after AllowSetForegroundWindow.
#pragma once

#include <string>

namespace vantel3 {

// The registered window message (Windows) and the line on the socket (Linux) that ask the
// running window to come to the front.
inline constexpr const char* kBringToFrontMessageName = "Vantel3Updater.BringToFront";
inline constexpr const char* kBringToFrontRequest = "front\n";

class UpdateLock {
 public:
  // `place`: a folder (Linux) or a mutex name (Windows) for tests; empty: the session's own.
  explicit UpdateLock(std::string place = {});
  ~UpdateLock();
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

  // 1: this process holds the lock now, until it is destroyed; 0: another process holds it;
  // -1: the lock cannot be had here (no folder for it): the update goes ahead unguarded.
  [[nodiscard]] int Acquire();

 private:
  std::string place_;
  // The open lock file (Linux) or the mutex handle (Windows); held while acquired.
  long long handle_ = -1;
};

// Where the running window listens for kBringToFrontRequest (Linux; empty on Windows). `place`
// as for UpdateLock.
[[nodiscard]] std::string BringToFrontSocketPath(const std::string& place = {});

// Asks the running updater's window, titled `windowTitle` (Windows) or listening beside the
// lock in `place` (Linux), to come to the front. 1 when a window was asked, 0 when there is
// none (the running updater is a terminal one).
[[nodiscard]] int BringRunningUpdaterToFront(const std::string& windowTitle,
                                             const std::string& place = {});

}  // namespace vantel3
