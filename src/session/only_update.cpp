#include "session/only_update.h"

#include "ui/ui_texts.h"

namespace vantel3 {

bool ClaimOnlyUpdate(UpdateLock& lock, const std::string& program, std::string& line) {
  if (lock.Acquire() != 0) return true;
  const bool asked = BringRunningUpdaterToFront(ui_text::kMainWindowTitle) == 1;
  line = program + ": an update is already running" +
         (asked ? "; its window has been brought to the front." : " in another updater.");
  return false;
}

}  // namespace vantel3
