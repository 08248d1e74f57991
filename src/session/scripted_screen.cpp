#include "session/scripted_screen.h"

namespace vantel3 {

ScriptedScreenStepUi::ScriptedScreenStepUi(StepUi& window, ScreenHands hands, VirtualClock& clock,
                                           SimulatedUser user)
    : ForwardingStepUi(window), hands_(std::move(hands)), user_(clock, std::move(user)) {}

void ScriptedScreenStepUi::SetNextButtonVisible(bool visible) {
  target().SetNextButtonVisible(visible);
  if (!visible) {
    user_.NextHidden();
    return;
  }
  // Runs on the worker's thread while it sleeps on the clock; the click goes through the real
  // button.
  user_.NextShown(hands_.clickNext);
}

void ScriptedScreenStepUi::ArmEndButton(const std::string& caption, EndAction action) {
  target().ArmEndButton(caption, action);
  armed_ = action;
}

void ScriptedScreenStepUi::OnRunEnded() {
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
