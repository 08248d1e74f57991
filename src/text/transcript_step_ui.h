// A StepUi that passes every request on to the screen and writes it as a transcript line as
// well ([view], [text], [progress], [next], [error], [end], as the terminal prints them), so
// that a run through a window can be compared with the same run in the terminal.
#pragma once

#include <ostream>

#include "text/text_step_ui.h"
#include "workflow/forwarding_step_ui.h"

namespace vantel3 {

class TranscriptStepUi final : public ForwardingStepUi {
 public:
  // `screen` carries the requests out first; `out` gets the line once it has.
  TranscriptStepUi(StepUi& screen, std::ostream& out)
      : ForwardingStepUi(screen), transcript_(out, {}) {}

  void ShowOnly(ViewId view) override {
    target().ShowOnly(view);
    transcript_.ShowOnly(view);
  }
  void SetMessage(ViewId view, const std::string& text) override {
    target().SetMessage(view, text);
    transcript_.SetMessage(view, text);
  }
  void SetNextButtonVisible(bool visible) override {
    target().SetNextButtonVisible(visible);
    transcript_.SetNextButtonVisible(visible);
  }
  void SetProgress(ViewId view, int percent) override {
    target().SetProgress(view, percent);
    transcript_.SetProgress(view, percent);
  }
  void ShowFailureMessage(const std::string& message) override {
    // The line first: the box may wait for a person.
    transcript_.ShowFailureMessage(message);
    target().ShowFailureMessage(message);
  }
  void ArmEndButton(const std::string& caption, EndAction action) override {
    target().ArmEndButton(caption, action);
    transcript_.ArmEndButton(caption, action);
  }

 private:
  TextStepUi transcript_;
};

}  // namespace vantel3
