// The native window's boxes about the package: a task dialog with the question and the
// answers Yes and "Choose another…", the system's folder chooser (IFileOpenDialog with
// FOS_PICKFOLDERS) and a stop box for a folder that holds no package. All are the system's
// own, which screen readers read and the keyboard answers (Enter: Yes, Escape: Choose
// another…). Unattended runs (VANTEL3_TEST_AUTOCLOSE_MESSAGES) answer Yes and cancel the
// chooser, saying so on stderr.
#pragma once

#include "session/package_choice.h"

namespace vantel3::win32 {

class Win32PackageQuestions final : public PackageQuestions {
 public:
  bool ConfirmPackage(const std::string& question) override;
  std::string ChooseFolder(const std::string& title, const std::string& startFolder) override;
  void ShowProblem(const std::string& line) override;
};

}  // namespace vantel3::win32
