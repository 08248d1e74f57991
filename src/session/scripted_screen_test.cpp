// The scripted person in front of a window: passes requests through, clicks Next on the
// clock, closes boxes through the window's hands, and answers each run's end.
#include "session/scripted_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tests/support/recording_step_ui.h"

namespace vantel3 {
namespace {

struct Hands {
  std::vector<std::string> done;
  ScreenHands Make() {
    ScreenHands hands;
    hands.clickNext = [this] { done.push_back("next"); };
    hands.showAndCloseFailure = [this](const std::string& m) { done.push_back("box " + m); };
    hands.clickEndButton = [this] { done.push_back("end button"); };
    hands.closeWindow = [this] { done.push_back("close"); };
    return hands;
  }
};

TEST(ScriptedScreenTest, AnswersThroughTheWindowsHands) {
  VirtualClock clock;
  SimulatedUser user;
  user.nextAfterMs = 500;
  user.endAnswers = {EndAnswer::kRetry};
  UpdateContext context;
  testing::RecordingStepUi window(clock, context);
  Hands hands;
  ScriptedScreenStepUi screen(window, hands.Make(), clock, user);

  // Requests reach the window; Next is clicked the scenario's delay after it shows.
  screen.SetMessage(ViewId::kMain, "connect");
  screen.SetNextButtonVisible(true);
  clock.SleepMs(499);
  EXPECT_TRUE(hands.done.empty());
  clock.SleepMs(1);
  EXPECT_EQ(hands.done, std::vector<std::string>{"next"});
  EXPECT_FALSE(window.events().empty());

  // A button hidden before the delay is not clicked.
  hands.done.clear();
  screen.SetNextButtonVisible(true);
  screen.SetNextButtonVisible(false);
  clock.SleepMs(1000);
  EXPECT_TRUE(hands.done.empty());

  screen.ShowFailureMessage("broken");
  // Run 0 failed and the person retries; run 1 failed and the list of answers has ended:
  // the window is closed; a successful run's Exit is clicked.
  screen.ArmEndButton("Retry", EndAction::kRetry);
  screen.OnRunEnded();
  screen.ArmEndButton("Retry", EndAction::kRetry);
  screen.OnRunEnded();
  screen.ArmEndButton("Exit", EndAction::kClose);
  screen.OnRunEnded();
  EXPECT_EQ(hands.done,
            (std::vector<std::string>{"box broken", "end button", "close", "end button"}));
}

}  // namespace
}  // namespace vantel3
