// The question the main window asks before it closes while the device's drive is being
// written: a standard Yes/No box (screen readers read it), "No" the default.
#pragma once

#include <windows.h>

namespace vantel3::win32 {

// True when the user chose to stop the update. With VANTEL3_TEST_AUTOCLOSE_MESSAGES set the
// box is not shown: its text goes to stderr and the answer is "No", so an unattended test
// never stops a run by accident.
[[nodiscard]] bool AskToStopUpdate(HWND owner);

}  // namespace vantel3::win32
