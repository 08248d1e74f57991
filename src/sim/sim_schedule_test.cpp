#include "sim/sim_schedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel3 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reactions on a clock about to wrap around: the device's own time goes on counting up.
class SimScheduleTest : public ::testing::Test {
 protected:
  // Runs what is due, noting "<device ms> <reaction number>" for each.
  void CatchUp() {
    schedule_.CatchUp([this](SimReaction reaction) { Note(reaction); });
  }
  void Note(SimReaction reaction) {
    ran_.push_back(std::to_string(schedule_.NowMs()) + " " +
                   std::to_string(static_cast<int>(reaction)));
  }

  VirtualClock clock_{0xFFFFFF00u};  // wraps 256 ms after the start
  SimSchedule schedule_{clock_};
  std::vector<std::string> ran_;
};

TEST_F(SimScheduleTest, NothingRunsBeforeStartThenTimeCountsFromZero) {
  schedule_.At(0, SimReaction::kSd0Appears);
  clock_.Advance(5000);
  CatchUp();
  EXPECT_THAT(ran_, IsEmpty());
  EXPECT_FALSE(schedule_.started());

  schedule_.Start();
  EXPECT_EQ(schedule_.NowMs(), 0u);
  CatchUp();
  EXPECT_THAT(ran_, ElementsAre("0 0"));
}

TEST_F(SimScheduleTest, DueReactionsRunInTimeOrderEachAtItsOwnTimeAcrossTheClocksWrap) {
  schedule_.Start();
  schedule_.At(500, SimReaction::kSd1Open);   // 4
  schedule_.At(300, SimReaction::kSd0Close);  // 3
  schedule_.At(300, SimReaction::kEnterDfu);  // 7: same time, scheduled later
  schedule_.At(100, SimReaction::kGen1Boot);  // 2
  clock_.Advance(400);                        // past the wrap of the clock's 32 bits
  schedule_.CatchUp([this](SimReaction reaction) {
    Note(reaction);
    // A reaction scheduled by one that runs, due before now, runs in the same catch-up.
    if (reaction == SimReaction::kSd0Close) schedule_.After(50, SimReaction::kSd1Writable);
  });
  EXPECT_THAT(ran_, ElementsAre("100 2", "300 3", "300 7", "350 5"));
  EXPECT_EQ(schedule_.NowMs(), 400u);

  clock_.Advance(99);
  CatchUp();
  EXPECT_EQ(ran_.size(), 4u) << "the one at 500 is not due at 499";
  clock_.Advance(1);
  CatchUp();
  EXPECT_EQ(ran_.back(), "500 4");
}

TEST_F(SimScheduleTest, ClearDropsEverythingScheduled) {
  schedule_.Start();
  schedule_.After(10, SimReaction::kSd0Appears);
  schedule_.At(20, SimReaction::kSd1Open);
  schedule_.Clear();
  clock_.Advance(1000);
  CatchUp();
  EXPECT_THAT(ran_, IsEmpty());
  EXPECT_EQ(schedule_.NowMs(), 1000u);
}

}  // namespace
}  // namespace vantel3
