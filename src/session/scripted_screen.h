// The scenario's person in front of a window, on the virtual clock, where no real person
// could answer in time: a StepUi that passes every request on to the window and adds the
// person's answers. Next is clicked the scenario's delay after it shows, each failure box is
// closed at once, and each run's end view is answered with Retry or Exit. The window supplies
// its hands: how a click, a box and a close reach it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "session/scripted_user.h"
#include "sim/scenario.h"
#include "workflow/forwarding_step_ui.h"

namespace vantel3 {

// What the person can do to one kind of window. Each runs on the window's thread, or carries
// itself over to it.
struct ScreenHands {
  // Clicks the real Next button, if it still shows and is enabled (called on the clock's
  // thread: it must carry the click over to the window's thread itself).
  std::function<void()> clickNext;
  // Shows the failure box and closes it at once (worker thread; returns once it is closed).
  std::function<void(const std::string& message)> showAndCloseFailure;
  // Clicks the end view's button (window's thread).
  std::function<void()> clickEndButton;
  // Closes the window, as a person leaving a failed update would (window's thread).
  std::function<void()> closeWindow;
};

class ScriptedScreenStepUi final : public ForwardingStepUi {
 public:
  // `window` carries out every request; `hands` must all be set.
  ScriptedScreenStepUi(StepUi& window, ScreenHands hands, VirtualClock& clock, SimulatedUser user);

  // Showing the button schedules the click; hiding it cancels a click not yet made.
  void SetNextButtonVisible(bool visible) override;
  // Through the hands: the box shows and closes at once.
  void ShowFailureMessage(const std::string& message) override {
    hands_.showAndCloseFailure(message);
  }
  void ArmEndButton(const std::string& caption, EndAction action) override;

  // Window's thread, once a worker has ended: the answer for this run. A successful run's
  // Exit, or a Retry the scenario asks for, clicks the end button; otherwise the person
  // closes the window.
  void OnRunEnded();

 private:
  ScreenHands hands_;
  ScriptedUser user_;
  std::atomic<EndAction> armed_{EndAction::kNone};
  std::size_t runsEnded_ = 0;
};

}  // namespace vantel3
