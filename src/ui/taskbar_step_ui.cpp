#include "ui/taskbar_step_ui.h"

#include "ui/view_layout.h"
#include "workflow/messages.h"

namespace vantel3 {

namespace {

bool HasBar(ViewId view) {
  return view == ViewId::kUpdate || view == ViewId::kRestore;
}

}  // namespace

void TaskbarStepUi::ShowOnly(ViewId view) {
  target().ShowOnly(view);
  shown_ = view;
  if (HasBar(view)) {
    button_.ShowProgress(progress_[static_cast<int>(view)]);
  } else if (view == ViewId::kEnd) {
    // The end view is armed before it shows: its action says how the run ended.
    if (endAction_ == EndAction::kRetry) {
      button_.ShowError();
    } else {
      button_.ClearProgress();
    }
    button_.RequestAttention();
  } else {
    button_.ClearProgress();
  }
}

void TaskbarStepUi::SetMessage(ViewId view, const std::string& text) {
  target().SetMessage(view, text);
  // The device waits for the user's hands.
  if (view == ViewId::kMain && text == msg::kSwitchToUpdateMode) button_.RequestAttention();
}

void TaskbarStepUi::SetNextButtonVisible(bool visible) {
  target().SetNextButtonVisible(visible);
  if (visible) button_.RequestAttention();
}

void TaskbarStepUi::SetProgress(ViewId view, int percent) {
  target().SetProgress(view, percent);
  if (!HasBar(view)) return;
  const int position = ClampProgress(percent);
  progress_[static_cast<int>(view)] = position;
  if (view == shown_) button_.ShowProgress(position);
}

void TaskbarStepUi::ShowFailureMessage(const std::string& message) {
  // Before the box: it holds the worker until the user closes it.
  button_.RequestAttention();
  target().ShowFailureMessage(message);
}

void TaskbarStepUi::ArmEndButton(const std::string& caption, EndAction action) {
  target().ArmEndButton(caption, action);
  endAction_ = action;
}

}  // namespace vantel3
