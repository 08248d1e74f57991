#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vantel3 {
namespace {

TEST(VirtualClockTest, SleepAdvancesTimeAtOnceAndWrapsLikeUnsigned32) {
  VirtualClock clock(0xFFFFFF00u);
  clock.SleepMs(0x200);
  EXPECT_EQ(clock.NowMs(), 0x100u);  // wrapped past 2^32
  EXPECT_EQ(clock.ElapsedMs(), 0x200u);
}

TEST(VirtualClockTest, ScheduledActionsRunInTimeOrderWhenTheirMomentIsReached) {
  VirtualClock clock;
  std::vector<int> ran;
  clock.ScheduleAt(300, [&] { ran.push_back(300); });
  clock.ScheduleAt(100, [&] { ran.push_back(100); });
  clock.SleepMs(99);
  EXPECT_TRUE(ran.empty());
  clock.SleepMs(1);
  EXPECT_EQ(ran, std::vector<int>{100});
  clock.SleepMs(1000);
  EXPECT_EQ(ran, (std::vector<int>{100, 300}));
  clock.ScheduleAt(5, [&] { ran.push_back(5); });  // already past: runs at once
  EXPECT_EQ(ran.back(), 5);
}

TEST(VirtualClockTest, ReadCostMakesEveryReadTakeTime) {
  VirtualClock clock;
  clock.SetCostPerRead(7);
  EXPECT_EQ(clock.NowMs(), 0u);
  EXPECT_EQ(clock.NowMs(), 7u);
}

// A sped-up clock both sleeps for less real time and reports more time than really passed:
// a clock that ignored the speed in its sleep would take 5 real seconds here, one that
// ignored it in its reading would report about 5 ms.
TEST(SteadyClockTest, SpeedShortensTheRealSleepAndScalesTheReportedTime) {
  SteadyClock fast(1000.0);
  const auto realBefore = std::chrono::steady_clock::now();
  const uint32_t before = fast.NowMs();
  fast.SleepMs(5000);  // five real milliseconds
  const uint32_t reported = fast.NowMs() - before;
  const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - realBefore);
  EXPECT_GE(reported, 5000u);
  // Wide margin for a loaded machine, still far below the 5 s of an unscaled sleep.
  EXPECT_LT(real.count(), 2500);
  // What it reports follows the real time it took, scaled: never far beyond it.
  EXPECT_LE(reported, static_cast<uint32_t>(real.count() + 1) * 1000u);
}

}  // namespace
}  // namespace vantel3
