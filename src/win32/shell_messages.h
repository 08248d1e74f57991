// The registered window messages the main window answers: AutoPlay's question whether it may
// open a window for a new drive, the taskbar's word that the window's button exists, and a
// second start's request to come to the front.
#pragma once

#include <windows.h>

#include "platform/update_lock.h"
#include "platform/win32/text.h"

namespace vantel3::win32 {

// Sent by AutoPlay to the foreground window when a drive arrives; TRUE cancels AutoPlay.
[[nodiscard]] inline UINT QueryCancelAutoPlayMessage() {
  static const UINT message = RegisterWindowMessageW(L"QueryCancelAutoPlay");
  return message;
}

// Sent by the shell when the window's taskbar button exists (again, after Explorer restarts).
[[nodiscard]] inline UINT TaskbarButtonCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

// Posted by a second start of the updater: the running window comes to the front.
[[nodiscard]] inline UINT BringToFrontMessage() {
  static const UINT message = RegisterWindowMessageW(Widen(kBringToFrontMessageName).c_str());
  return message;
}

// The program runs elevated (its manifest asks for administrator rights), and the system
// drops messages that a process of lower integrity, such as Explorer, sends to its windows:
// the three messages above are let through to `window`.
inline void AllowShellMessages(HWND window) {
  for (UINT message :
       {QueryCancelAutoPlayMessage(), TaskbarButtonCreatedMessage(), BringToFrontMessage()}) {
    (void)ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
  }
}

}  // namespace vantel3::win32
