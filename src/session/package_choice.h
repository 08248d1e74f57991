// How a window settles the package before its start, where the owner cannot type a path:
// a package named on the command line or found in the current folder is taken as it is; one
// found anywhere else (the package used last, Downloads) is put to the owner once, with the
// answers Yes and "Choose another…"; with none, or when the owner wants another, the system's
// folder chooser asks for it until a folder that holds a package is chosen or the chooser is
// cancelled. The boxes themselves belong to each window (PackageQuestions).
#pragma once

#include <optional>
#include <string>

#include "session/package_source.h"

namespace vantel3 {

// The boxes of one window; each is modal and returns the owner's answer.
class PackageQuestions {
 public:
  virtual ~PackageQuestions() = default;
  // The question about a found package: true for Yes, false for "Choose another…" (and for
  // a box closed without an answer).
  virtual bool ConfirmPackage(const std::string& question) = 0;
  // The system's folder chooser with `title`, opened at `startFolder`: the folder chosen, or
  // empty when it was cancelled.
  virtual std::string ChooseFolder(const std::string& title, const std::string& startFolder) = 0;
  // A box that says `line` (a chosen or named folder holds no package) with one OK button.
  virtual void ShowProblem(const std::string& line) = 0;
};

// The question for `package` ("Update Vantel to 3.6.0 with the package in
// ~/Downloads/vantel3-3.6.0?"), its path shown with `home` as "~".
std::string PackageQuestion(const FoundPackage& package, const std::string& home);

// The folder chooser's title.
inline constexpr const char* kChoosePackageTitle =
    "Choose the Vantel update package folder (the unpacked download)";
// The line a window ends with when the chooser was cancelled.
inline constexpr const char* kNoPackageChosenLine =
    "No update package was chosen, so Vantel was not updated. Download the update package, "
    "unpack it, and start the updater again.";

// Settles the package for a window: `given` is --package (empty: the search). Returns the
// package, or none when the owner cancelled the chooser (the window then says
// kNoPackageChosenLine and ends).
std::optional<FoundPackage> ChoosePackage(PackagePlaces& places, const std::string& given,
                                          PackageQuestions& questions, const std::string& home);

}  // namespace vantel3
