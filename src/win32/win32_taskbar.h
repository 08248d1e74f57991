// The window's taskbar button (ITaskbarList3: progress, error state) and FlashWindowEx when
// the user must act and the window is not in front. Every call is carried over to the
// window's thread, where the shell's COM object lives.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include "ui/taskbar_step_ui.h"
#include "win32/win32_step_ui.h"

namespace vantel3::win32 {

class Win32Taskbar final : public TaskbarButton {
 public:
  explicit Win32Taskbar(Win32StepUi& window) : window_(window) {}
  ~Win32Taskbar() override;
  Win32Taskbar(const Win32Taskbar&) = delete;
  Win32Taskbar& operator=(const Win32Taskbar&) = delete;

  // The shell's "TaskbarButtonCreated" (window's thread): the button exists now, or again
  // after Explorer restarted; it gets the state it should show.
  void OnButtonCreated();

  void ShowProgress(int percent) override;
  void ShowError() override;
  void ClearProgress() override;
  void RequestAttention() override;

 private:
  // Shows `state_` and `percent_` on the button, when there is one (window's thread).
  void Apply();

  Win32StepUi& window_;
  ITaskbarList3* list_ = nullptr;
  TBPFLAG state_ = TBPF_NOPROGRESS;
  int percent_ = 0;
};

}  // namespace vantel3::win32
