// The window's button on the taskbar (or its icon in a launcher) follows the run: the
// progress of the update or restore view while it shows, the error state at a failure end,
// nothing at a success end; and it asks for the user's attention when the device or the
// window waits for them (Next shown, the Power/Button 2 instruction, a message box, the end
// view). A StepUi that forwards every request to the window and tells the button.
#pragma once

#include <array>

#include "workflow/forwarding_step_ui.h"

namespace vantel3 {

// What a system's taskbar can show. Called on the worker's thread; an implementation carries
// each call over to its window's thread and does nothing where the system offers nothing.
class TaskbarButton {
 public:
  virtual ~TaskbarButton() = default;
  // Progress in the normal state, 0..100.
  virtual void ShowProgress(int percent) = 0;
  // The error state, at the progress shown last.
  virtual void ShowError() = 0;
  // No progress at all.
  virtual void ClearProgress() = 0;
  // Draws the user back (flashes the button, marks the window urgent) when the window is not
  // in front; nothing when it is.
  virtual void RequestAttention() = 0;
};

class TaskbarStepUi final : public ForwardingStepUi {
 public:
  TaskbarStepUi(StepUi& target, TaskbarButton& button)
      : ForwardingStepUi(target), button_(button) {}

  void ShowOnly(ViewId view) override;
  void SetMessage(ViewId view, const std::string& text) override;
  void SetNextButtonVisible(bool visible) override;
  void SetProgress(ViewId view, int percent) override;
  void ShowFailureMessage(const std::string& message) override;
  void ArmEndButton(const std::string& caption, EndAction action) override;

 private:
  TaskbarButton& button_;
  // The view on screen, and where each view's bar stands (the bars keep their place across
  // view switches).
  ViewId shown_ = ViewId::kCheck;
  std::array<int, 5> progress_{};
  EndAction endAction_ = EndAction::kNone;
};

}  // namespace vantel3
