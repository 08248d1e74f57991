// The simulated device's own clock and the reactions it has scheduled on it: started at 0 ms
// when the device starts or is restarted, brought up to the clock's now at every call into the
// device, so that the device behaves the same on the virtual and the real clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace vantel3 {

// What the device does when its time comes.
enum class SimReaction {
  kSd0Appears,
  kGen1Restart,
  kGen1Boot,
  kSd0Close,
  kSd1Open,
  kSd1Writable,
  kSd1CloseToDfu,
  kEnterDfu,
  kSd1CloseToSelfUpdate,
  kSelfUpdateDone,
  kDfuRebootDone,
  kVanishedReturns,
};

class SimSchedule {
 public:
  explicit SimSchedule(Clock& clock) : clock_(clock) {}

  // Starts the device's time at 0 ms at the clock's now (Start, Restart). Until then nothing
  // is ever due.
  void Start();
  bool started() const { return started_; }

  // The device's time in ms: that of the reaction being applied, else of the last catch-up.
  uint64_t NowMs() const { return nowMs_; }

  // Schedules `reaction` at device time `atMs`, or `delayMs` after now.
  void At(uint64_t atMs, SimReaction reaction) { pending_.push_back({atMs, reaction}); }
  void After(uint64_t delayMs, SimReaction reaction) { At(nowMs_ + delayMs, reaction); }
  // Drops every scheduled reaction (the user switched the device off).
  void Clear() { pending_.clear(); }

  // Brings the device's time up to the clock's now: runs `apply` for each reaction that falls
  // due, earliest first and among equal times the one scheduled first, with NowMs() at its time
  // (reactions it schedules run too when they fall due before now); then NowMs() is now.
  // Does nothing before Start.
  void CatchUp(const std::function<void(SimReaction)>& apply);

 private:
  struct Pending {
    uint64_t at;
    SimReaction reaction;
  };

  Clock& clock_;
  bool started_ = false;
  // The clock's reading at the last catch-up; the clock's ms wrap around, the device's do not.
  uint32_t lastClockMs_ = 0;
  uint64_t nowMs_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace vantel3
