#include <windows.h>

#include "platform/update_lock.h"
#include "platform/win32/text.h"

namespace vantel3 {

namespace {

// "Local\": the namespace of the user's session. The user's runs, elevated or not, share it,
// and no other session's user can create a name in it first ("Global\" would let any user
// of the machine take the name before the updater and stop it).
constexpr const char* kMutexName = "Local\\Vantel3Updater.Update";

}  // namespace

UpdateLock::UpdateLock(std::string place) : place_(std::move(place)) {}

UpdateLock::~UpdateLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int UpdateLock::Acquire() {
  if (handle_ != -1) return 1;
  if (place_.empty()) place_ = kMutexName;
  const std::wstring name = Widen(place_);
  // Its existence is the lock; the system closes it when the process ends, however it ends.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    // An object of that name this process may not open, or no object at all.
    problem_ = "cannot make the mutex " + place_ + ": " + LastWin32Error().message();
    return -1;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  handle_ = reinterpret_cast<long long>(mutex);
  return 1;
}

int UpdateLock::ListenForFrontRequests() {
  return -1;
}

int UpdateLock::AskHolderToFront(const std::string& windowTitle, int) {
  HWND window = FindWindowW(L"#32770", Widen(windowTitle).c_str());
  if (window == nullptr) return 0;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // This process was just started by the user and may take the foreground; it hands that
  // right to the running window, which then brings itself forward.
  AllowSetForegroundWindow(process);
  const UINT message = RegisterWindowMessageW(Widen(kBringToFrontMessageName).c_str());
  return PostMessageW(window, message, 0, 0) ? 1 : 0;
}

}  // namespace vantel3
