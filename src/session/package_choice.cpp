/*
 * Settles a package for a window. LocatePackage runs first, and a given or current-folder package
 * is returned as it is. A package from anywhere else is put to the owner once with
 * PackageQuestion. Otherwise the folder chooser loops through UsePackage until a package turns up
 * or the owner cancels.
 */
#include "session/package_choice.h"

namespace vantel3 {

std::string PackageQuestion(const FoundPackage& package, const std::string& home) {
  const std::string where = ShownPath(package.source, home);
  if (package.origin == PackageOrigin::kRemembered) {
    return "Update Vantel to " + package.targetVersion + " with the package used last time, in " +
           where + "?";
  }
  return "Update Vantel to " + package.targetVersion + " with the package in " + where + "?";
}

std::optional<FoundPackage> ChoosePackage(PackagePlaces& places, const std::string& given,
                                          PackageQuestions& questions, const std::string& home) {
  PackageLookup lookup = LocatePackage(places, given);
  if (lookup.package) {
    const PackageOrigin origin = lookup.package->origin;
    if (origin == PackageOrigin::kGiven || origin == PackageOrigin::kCurrentFolder) {
      return lookup.package;
    }
    // A No falls through to the chooser rather than returning.
    if (questions.ConfirmPackage(PackageQuestion(*lookup.package, home))) return lookup.package;
  } else if (!lookup.problem.empty()) {
    questions.ShowProblem(lookup.problem);
  }
  // The chooser opens where the owner's downloads are, else in the home folder.
  const std::string start =
      !places.downloads.empty() && places.fs.Exists(PathFromUtf8(places.downloads))
          ? places.downloads
          : home;
  // A folder without a package shows its problem, and the chooser reopens at the same start
  // folder.
  for (;;) {
    const std::string folder = questions.ChooseFolder(kChoosePackageTitle, start);
    if (folder.empty()) return std::nullopt;
    PackageLookup chosen = UsePackage(places, folder);
    if (chosen.package) return chosen.package;
    questions.ShowProblem(chosen.problem);
  }
}

}  // namespace vantel3
