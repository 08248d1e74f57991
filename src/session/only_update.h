// One update of a real device at a time, for every front end: a start against a real device
// claims the session's update lock; when another updater holds it, the running window is
// asked to come to the front and the start ends with one line and status 0. A simulation has
// a device of its own and claims nothing.
#pragma once

#include <string>

#include "platform/update_lock.h"

namespace vantel3 {

// 1 when the run may go ahead: the lock is this process's now, or it cannot be had at all;
// then `line` ("vantel3-updater: warning: ...") says that the run is not guarded, for the
// terminal and the log, and is empty otherwise. 0 when another updater holds it: its
// window has been asked to come to the front, and `line` ("vantel3-updater: an update is
// already running; ...") is what `program` says.
[[nodiscard]] int ClaimOnlyUpdate(UpdateLock& lock, const std::string& program, std::string& line);

}  // namespace vantel3
