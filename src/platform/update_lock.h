// One update of a real device at a time. The first updater started against a real device
// holds the lock until its process ends (however it ends); a second start finds it held, asks
// the running updater's window to come to the front and ends.
// Linux: a lock file (flock) and a local socket beside it on which the window listens, in a
// folder that only the user at the desk and root can write, the same whether the user runs
// the updater, sudo or sudo -E does: their runtime folder /run/user/UID when it is a private
// folder of theirs, else their state folder ~/.local/state/vantel3-updater (home from the user
// database). Never a shared folder such as /tmp, where another user could take the names first.
// Windows: a named mutex in the session's namespace, and a registered message posted to the
// window after AllowSetForegroundWindow.
#pragma once

#include <string>

#ifndef _WIN32
#include "platform/run_owner.h"
#endif

namespace vantel3 {

// The registered window message (Windows) and the line on the socket (Linux) that ask the
// running window to come to the front.
inline constexpr const char* kBringToFrontMessageName = "Vantel3Updater.BringToFront";
inline constexpr const char* kBringToFrontRequest = "front\n";
// The title of the updater's window (both windows), by which a second start finds it.
inline constexpr const char* kUpdaterWindowTitle = "Vantel3 Update tool";
#ifndef _WIN32
// Replaces "/run/user" as the root of the runtime folders, for tests that start the programs;
// ignored by a run through sudo or pkexec.
inline constexpr const char* kRuntimeRootVariable = "VANTEL3_RUNTIME_ROOT";
#endif
// How long a second start waits for the running window to take its request.
inline constexpr int kFrontRequestTimeoutMs = 500;

class UpdateLock {
 public:
  // `place`: a folder (Linux) or a mutex name (Windows) for tests; empty: the user's own.
  explicit UpdateLock(std::string place = {});
#ifndef _WIN32
  // The user's own place, found from `environment` (tests: their own runtime root and users).
  explicit UpdateLock(OwnerEnvironment environment);
#endif
  ~UpdateLock();
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

  // 1: this process holds the lock now, until it is destroyed; 0: another process holds it;
  // -1: the lock cannot be had here (no guarded place for it): the update goes ahead
  // unguarded, and problem() says why.
  [[nodiscard]] int Acquire();
  // Why Acquire() gave -1, in a few words.
  [[nodiscard]] const std::string& problem() const {
    return problem_;
  }

  // Asks the running updater's window, titled `windowTitle` (Windows) or listening beside the
  // lock (Linux: only a listener of the user's or root's, waiting at most `timeoutMs`), to come
  // to the front. 1 when a window was asked, 0 when there is none (the running updater is a
  // terminal one) or it did not take the request in time.
  [[nodiscard]] int AskHolderToFront(const std::string& windowTitle,
                                     int timeoutMs = kFrontRequestTimeoutMs);

  // Linux: after Acquire() gave 1, a socket bound beside the lock, listening for
  // kBringToFrontRequest and belonging to the user; the caller owns it. -1 when there is none
  // (always on Windows, where the window gets a message instead).
  [[nodiscard]] int ListenForFrontRequests();

 private:
#ifndef _WIN32
  // Finds and opens the folder of the lock once: 1, or 0 (with problem_) when there is none.
  int OpenPlace();
  // The socket's address: the held folder through /proc/self/fd, else its path.
  std::string SocketAddress() const;

  OwnerEnvironment environment_;
  RunOwner owner_;
  HeldFolder folder_;
  bool placeTried_ = false;
#endif
  std::string place_;
  std::string problem_;
  // The open lock file (Linux) or the mutex handle (Windows); held while acquired.
  long long handle_ = -1;
};

}  // namespace vantel3
