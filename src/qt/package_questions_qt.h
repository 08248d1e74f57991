// The window's boxes about the package (Qt): the standard question box with Yes and
// "Choose another…", the system's folder chooser (QFileDialog) and the stop box for a folder
// that holds no package. Each is modal and read by screen readers; every answer can be given
// from the keyboard (Enter: Yes, Escape: Choose another…). Unattended runs
// (VANTEL3_TEST_AUTOCLOSE_MESSAGES) answer Yes and cancel the chooser, saying so on stderr.
#pragma once

#include "session/package_choice.h"

namespace vantel3::qt {

class QtPackageQuestions final : public PackageQuestions {
 public:
  bool ConfirmPackage(const std::string& question) override;
  std::string ChooseFolder(const std::string& title, const std::string& startFolder) override;
  void ShowProblem(const std::string& line) override;
};

// The label of the question box's second answer.
inline constexpr const char* kChooseAnotherPackageLabel = "Choose another\u2026";

}  // namespace vantel3::qt
