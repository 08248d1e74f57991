/*
 * Drives the taskbar button. The wanted state is kept in state_ and percent_, which are changed
 * only on the window's thread through OnGuiThread, and it is pushed to ITaskbarList3 whenever a
 * button exists. The COM object is created when the first TaskbarButtonCreated arrives. Later
 * arrivals, as after an Explorer restart, only apply the state again.
 */
#include "win32/win32_taskbar.h"

namespace vantel3::win32 {

Win32Taskbar::~Win32Taskbar() {
  if (list_ != nullptr) list_->Release();
}

void Win32Taskbar::OnButtonCreated() {
  if (list_ == nullptr) {
    void* list = nullptr;
    // On failure list_ stays null: Apply does nothing, and the next button-created message tries
    // again.
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                &list)) ||
        list == nullptr) {
      return;
    }
    list_ = static_cast<ITaskbarList3*>(list);
    if (FAILED(list_->HrInit())) {
      list_->Release();
      list_ = nullptr;
      return;
    }
  }
  Apply();
}

void Win32Taskbar::Apply() {
  if (list_ == nullptr) return;
  HWND window = window_.views().owner;
  (void)list_->SetProgressState(window, state_);
  // The value is sent only for progress states, so an error keeps showing the last percent.
  if (state_ != TBPF_NOPROGRESS) {
    (void)list_->SetProgressValue(window, static_cast<ULONGLONG>(percent_), 100);
  }
}

void Win32Taskbar::ShowProgress(int percent) {
  window_.OnGuiThread([this, percent] {
    state_ = TBPF_NORMAL;
    percent_ = percent;
    Apply();
  });
}

void Win32Taskbar::ShowError() {
  window_.OnGuiThread([this] {
    state_ = TBPF_ERROR;
    Apply();
  });
}

void Win32Taskbar::ClearProgress() {
  window_.OnGuiThread([this] {
    state_ = TBPF_NOPROGRESS;
    percent_ = 0;
    Apply();
  });
}

void Win32Taskbar::RequestAttention() {
  window_.OnGuiThread([this] {
    HWND window = window_.views().owner;
    if (GetForegroundWindow() == window) return;
    // Flashes until the user brings the window to the front.
    FLASHWINFO flash{sizeof(flash), window, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
  });
}

}  // namespace vantel3::win32
