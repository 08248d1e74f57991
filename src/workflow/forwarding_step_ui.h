// A StepUi that passes every call on to another. The screen's decorators (the log, the
// taskbar, the transcript, the scripted user) derive from it and override only the calls
// they add to, so a new StepUi call needs one forwarder here and no edit in any of them.
#pragma once

#include <string>

#include "workflow/step_ui.h"

namespace vantel3 {

class ForwardingStepUi : public StepUi {
 public:
  // `target` carries out every call the decorator does not override; it must outlive this.
  explicit ForwardingStepUi(StepUi& target) : target_(target) {}

  void ShowOnly(ViewId view) override { target_.ShowOnly(view); }
  void SetMessage(ViewId view, const std::string& text) override { target_.SetMessage(view, text); }
  void SetNextButtonText(const std::string& text) override { target_.SetNextButtonText(text); }
  void SetNextButtonEnabled(bool enabled) override { target_.SetNextButtonEnabled(enabled); }
  void SetNextButtonVisible(bool visible) override { target_.SetNextButtonVisible(visible); }
  void SetProgress(ViewId view, int percent) override { target_.SetProgress(view, percent); }
  void ShowFailureMessage(const std::string& message) override {
    target_.ShowFailureMessage(message);
  }
  void ArmEndButton(const std::string& caption, EndAction action) override {
    target_.ArmEndButton(caption, action);
  }

 protected:
  StepUi& target() { return target_; }

 private:
  StepUi& target_;
};

}  // namespace vantel3
