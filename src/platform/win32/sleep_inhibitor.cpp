/*
 * Counts holders so that only the first successful Acquire and the last Release change the calling
 * thread's execution state.
 */
#include "platform/win32/sleep_inhibitor.h"

#include <windows.h>

namespace vantel3 {

ExecutionStateSleepInhibitor::~ExecutionStateSleepInhibitor() {
  if (holders_ > 0) ::SetThreadExecutionState(ES_CONTINUOUS);
}

int ExecutionStateSleepInhibitor::Acquire() {
  // When the system call fails, holders_ stays zero and 0 is returned.
  if (holders_ == 0 && ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
    return 0;
  }
  ++holders_;
  return 1;
}

void ExecutionStateSleepInhibitor::Release() {
  // Extra Release calls beyond the holders are ignored.
  if (holders_ == 0) return;
  if (--holders_ == 0) ::SetThreadExecutionState(ES_CONTINUOUS);
}

std::unique_ptr<SleepInhibitor> MakeSystemSleepInhibitor() {
  return std::make_unique<ExecutionStateSleepInhibitor>();
}

}  // namespace vantel3
