#include "session/scripted_screen.h"

namespace vantel3 {

ScriptedScreen::ScriptedScreen(StepUi& window, ScreenHands hands, VirtualClock& clock,
                               SimulatedUser user)
    : window_(window), hands_(std::move(hands)), user_(clock, std::move(user)) {}

void ScriptedScreen::SetNextButtonVisible(bool visible) {
  window_.SetNextButtonVisible(visible);
  if (!visible) {
    user_.NextHidden();
    return;
  }
  // Runs on the worker's thread while it sleeps on the clock; the click goes through the real
  // button.
  user_.NextShown(hands_.clickNext);
}

void ScriptedScreen::ArmEndButton(const std::string& caption, EndAction action) {
  window_.ArmEndButton(caption, action);
  armed_ = action;
}

void ScriptedScreen::OnRunEnded() {
  const std::size_t run = runsEnded_++;
  const EndAction armed = armed_.load();
  const bool retry = armed == EndAction::kRetry && user_.WantsRetry(run);
  if (armed == EndAction::kClose || retry) {
    hands_.clickEndButton();
  } else {
    hands_.closeWindow();
  }
}

}  // namespace vantel3
