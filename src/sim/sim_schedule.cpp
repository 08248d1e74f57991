/*
 * Advances the device's own millisecond time from the clock's readings and runs each scheduled
 * reaction once it falls due.
 */
#include "sim/sim_schedule.h"

#include <algorithm>

namespace vantel3 {

void SimSchedule::Start() {
  lastClockMs_ = clock_.NowMs();
  nowMs_ = 0;
  started_ = true;
}

void SimSchedule::CatchUp(const std::function<void(SimReaction)>& apply) {
  if (!started_) return;
  const uint32_t now = clock_.NowMs();
  // Unsigned 32-bit subtraction survives the clock's wrap: from 4294967040, 400 ms later the clock
  // reads 144, and 144 minus 4294967040 wraps to 400.
  const uint64_t target = nowMs_ + static_cast<uint32_t>(now - lastClockMs_);
  lastClockMs_ = now;
  for (;;) {
    // Earliest first; among equal times, the one scheduled first.
    auto next = std::min_element(pending_.begin(), pending_.end(),
                                 [](const Pending& a, const Pending& b) { return a.at < b.at; });
    if (next == pending_.end() || next->at > target) break;
    const Pending due = *next;
    pending_.erase(next);
    // A reaction scheduled for a time before now runs at now, so the device's time never goes
    // backwards.
    nowMs_ = std::max(nowMs_, due.at);
    apply(due.reaction);
  }
  nowMs_ = target;
}

}  // namespace vantel3
