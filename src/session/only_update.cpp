/*
 * Maps UpdateLock::Acquire's results to go or stop: 1 goes ahead silently, -1 goes ahead with a
 * warning line naming lock.problem(), and anything else stops after asking the holder's window
 * forward.
 */
#include "session/only_update.h"

namespace vantel3 {

int ClaimOnlyUpdate(UpdateLock& lock, const std::string& program, std::string& line) {
  line.clear();
  const int claimed = lock.Acquire();
  if (claimed == 1) return 1;
  if (claimed == -1) {
    line = program + ": warning: cannot make sure that no other update runs (" + lock.problem() +
           "); this one goes ahead.";
    return 1;
  }
  const bool asked = lock.AskHolderToFront(kUpdaterWindowTitle) == 1;
  line = program + ": an update is already running" +
         (asked ? "; its window has been brought to the front." : " in another updater.");
  return 0;
}

}  // namespace vantel3
