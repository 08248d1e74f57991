// Where the package a run installs comes from: the folder or .zip the owner names
// (--package, the window's folder chooser), or else the first place that holds one: the
// current folder's "data", the package used last (kept in the owner's settings), then the
// owner's Downloads folder, two levels deep, folders and zips, the highest target version
// first. A package folder holds "version.bin" or the firmware-upgrade library; a folder that
// holds such a "data" folder (the vendor's zip unpacked) stands for it, and a zip of either
// is unpacked into a private temporary folder that lives as long as the FoundPackage.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "platform/zip_archive.h"

namespace vantel3 {

enum class PackageOrigin {
  kGiven,          // named by the owner (--package, the folder chooser)
  kCurrentFolder,  // the current folder's "data"
  kRemembered,     // the package the last run used
  kDownloads,      // found in the Downloads folder
};

struct FoundPackage {
  // The package folder the run reads (inside the unpack folder for a zip).
  std::string folder;
  // The folder or zip as it was given or found: what the settings keep for the next run.
  std::string source;
  // The package's target version (the default one when it has no version file).
  std::string targetVersion;
  PackageOrigin origin = PackageOrigin::kGiven;
  // A zip's unpack folder, removed when the last copy of the FoundPackage goes.
  std::shared_ptr<UnpackFolder> unpacked;
};

struct PackageLookup {
  std::optional<FoundPackage> package;
  // Why a named folder or zip cannot be used, in one line; empty otherwise.
  std::string problem;
  // The places searched, in order, for the line that says none holds a package.
  std::vector<std::string> lookedIn;
};

// What a search reaches: every file through `fs`, the settings through `settings`.
struct PackagePlaces {
  FileSystem& fs;
  SettingsStore& settings;
  // The current folder's package folder ("./data"; Windows ".\data").
  std::string currentFolderPackage;
  // The owner's Downloads folder; empty: not searched.
  std::string downloads;
  ZipLimits zipLimits;
};

// The package in the folder or zip at `path` (a package folder, a folder that holds one as
// "data", a zip of either, also with one folder around it), as `origin`; else `problem`.
PackageLookup UsePackage(PackagePlaces& places, const std::string& path,
                         PackageOrigin origin = PackageOrigin::kGiven);

// The first package of the search; none (with `lookedIn`) when no place holds one. A
// remembered package that has gone, or a zip that cannot be unpacked, is passed over.
PackageLookup FindPackage(PackagePlaces& places);

// UsePackage for a named `path`, FindPackage without.
PackageLookup LocatePackage(PackagePlaces& places, const std::string& path);

// Keeps `package` as the one used last, unless it is the current folder's (which means
// another folder in the next run). `absolute` makes a relative source absolute.
void RememberPackage(SettingsStore& settings, const FoundPackage& package,
                     const std::string& absoluteSource);

// Negative, zero or positive as version `a` is lower than, the same as or higher than `b`,
// number by number ("3.10.0" > "3.9.2"); text after the numbers compares as text.
int CompareVersions(const std::string& a, const std::string& b);

// The one line for a search that found nothing: where it looked, and how to name the package.
std::string NoPackageLine(const PackageLookup& lookup);

// `path` with the leading `home` written "~" (as the log writes it).
std::string ShownPath(const std::string& path, const std::string& home);

// The file `name` in the package folder `folder`, joined with this system's separator.
std::string PackageFilePath(const std::string& folder, const std::string& name);

// Where the package was found, in words: "given", "in the current folder", "used last",
// "in Downloads".
std::string OriginWords(PackageOrigin origin);

}  // namespace vantel3
