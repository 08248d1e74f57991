/*
 * Finds an update package in three forms: a folder, its "data" subfolder, or a .zip unpacked into
 * a temporary folder. UsePackage handles one path the owner names. FindPackage tries the current
 * folder's package, then the remembered setting, then a two-level scan of Downloads. Found
 * candidates are sorted by version and tried in turn through UsePackage. Each result is a
 * PackageLookup holding a FoundPackage or a problem line, plus the places searched, which
 * NoPackageLine lists. Version comparison, home-relative display and origin words support the
 * callers.
 */
#include "session/package_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "dfu/dfu_binding.h"
#include "formats/package_version_file.h"
#include "platform/process.h"

namespace vantel3 {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Join("a/", "x") gives "a/x", with no separator doubled; Join("a", "x") adds the native
// separator. An empty folder gives the name alone.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + kSeparator + name;
}

bool IsFolder(FileSystem& fs, const std::string& path) {
  EntryType type = EntryType::kOther;
  // Status returns an error_code, so any failure to stat counts as "not a folder".
  return !fs.Status(PathFromUtf8(path), type) && type == EntryType::kDirectory;
}

bool IsFile(FileSystem& fs, const std::string& path) {
  EntryType type = EntryType::kOther;
  return !fs.Status(PathFromUtf8(path), type) && type == EntryType::kFile;
}

bool IsPackageFolder(FileSystem& fs, const std::string& folder) {
  // Either the version file or the DFU library file is enough to make a package folder.
  return IsFolder(fs, folder) && (IsFile(fs, Join(folder, kPackageVersionFileName)) ||
                                  IsFile(fs, Join(folder, kDfuLibraryFileName)));
}

// The package folder `folder` stands for: itself, or its "data"; empty for neither.
std::string PackageIn(FileSystem& fs, const std::string& folder) {
  // The folder itself is tried first, so a package folder that also has a data subfolder is used
  // as it is.
  if (IsPackageFolder(fs, folder)) return folder;
  const std::string data = Join(folder, "data");
  return IsPackageFolder(fs, data) ? data : std::string();
}

std::string VersionFrom(std::string_view bytes) {
  std::string target;
  std::string bt;
  // Without the target bit in the decode result, the version falls back to kDefaultTargetVersion.
  if ((DecodePackageVersionFile(bytes, target, bt) & kPackageVersionHasTarget) == 0) {
    return kDefaultTargetVersion;
  }
  return target;
}

std::string FolderVersion(FileSystem& fs, const std::string& folder) {
  std::string bytes;
  // Reads at most header plus maximum payload. A missing version file, as in a library-only
  // package, gives the default version.
  if (fs.ReadFile(PathFromUtf8(Join(folder, kPackageVersionFileName)),
                  kPackageVersionHeaderSize + kMaxPackageVersionPayload, bytes)) {
    return kDefaultTargetVersion;
  }
  return VersionFrom(bytes);
}

std::string StripSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

PackageLookup UseZip(PackagePlaces& places, const std::string& zip, PackageOrigin origin) {
  PackageLookup lookup;
  std::string root;
  std::string error;
  if (MakeTempFolder("vantel3-package-", root, error) == 0) {
    lookup.problem = zip + ": " + error;
    return lookup;
  }
  // Made as soon as the folder exists and handed on inside the FoundPackage; each failure return
  // below drops it with the lookup.
  auto unpacked = std::make_shared<UnpackFolder>(root);
  if (UnpackZip(zip, root, places.zipLimits, error) == 0) {
    lookup.problem = error;
    return lookup;
  }
  // Looks in the unpacked root and its data folder first.
  std::string folder = PackageIn(places.fs, root);
  if (folder.empty()) {
    // A zip of a folder holds that folder: the package is one level further in.
    std::vector<DirEntry> entries;
    (void)places.fs.ListDirectory(PathFromUtf8(root), entries);
    // Only when the root holds exactly one entry and that entry is a folder; several top-level
    // entries give the problem below.
    if (entries.size() == 1 && entries[0].type == EntryType::kDirectory) {
      folder = PackageIn(places.fs, Join(root, entries[0].name));
    }
  }
  if (folder.empty()) {
    lookup.problem = zip + ": the archive holds no package (no " +
                     std::string(kPackageVersionFileName) + " and no " + kDfuLibraryFileName + ")";
    return lookup;
  }
  // The source is the zip path, while the package folder lies inside the temporary root.
  lookup.package = FoundPackage{folder, zip, FolderVersion(places.fs, folder), origin, unpacked};
  return lookup;
}

// A package found in Downloads before it is unpacked or used.
struct Candidate {
  // The folder or zip itself, as later passed to UsePackage.
  std::string path;
  std::string version;
  bool zip = false;
};

// The target version of the package in the zip at `path`, without unpacking it; false when
// the zip holds no package where UsePackage would look.
bool ZipCandidate(const std::string& path, Candidate& candidate) {
  std::string entry;
  std::string bytes;
  std::string error;
  // The version file is looked for first. The library entry, which gives the default version, is
  // read only when no version entry is found.
  if (ReadZipEntry(path, kPackageVersionFileName, 2,
                   kPackageVersionHeaderSize + kMaxPackageVersionPayload, entry, bytes,
                   error) != 0) {
    candidate = {path, VersionFrom(bytes), true};
    return true;
  }
  if (ReadZipEntry(path, kDfuLibraryFileName, 2, 0, entry, bytes, error) != 0) {
    candidate = {path, kDefaultTargetVersion, true};
    return true;
  }
  return false;
}

// The packages in `folder` and the folders in it (not below those that are packages).
void Collect(FileSystem& fs, const std::string& folder, int depth,
             std::vector<Candidate>& candidates) {
  std::vector<DirEntry> entries;
  // A folder that cannot be listed adds nothing and raises no problem.
  if (fs.ListDirectory(PathFromUtf8(folder), entries)) return;
  for (const DirEntry& entry : entries) {
    const std::string path = Join(folder, entry.name);
    Candidate candidate;
    if (entry.type == EntryType::kFile && IsZipName(entry.name)) {
      if (ZipCandidate(path, candidate)) candidates.push_back(candidate);
    } else if (entry.type == EntryType::kDirectory) {
      const std::string package = PackageIn(fs, path);
      if (!package.empty()) {
        // The folder itself goes in, not its data folder, since UsePackage finds data again.
        candidates.push_back({path, FolderVersion(fs, package), false});
      } else if (depth > 1) {
        // Called with 2 from FindPackage, this reaches Downloads' own entries and one level of
        // folders below them.
        Collect(fs, path, depth - 1, candidates);
      }
    }
  }
}

}  // namespace

PackageLookup UsePackage(PackagePlaces& places, const std::string& given, PackageOrigin origin) {
  PackageLookup lookup;
  const std::string path = StripSeparators(given);
  EntryType type = EntryType::kOther;
  // Any Status failure is reported as missing; an empty path is shown as "" in the line.
  if (path.empty() || places.fs.Status(PathFromUtf8(path), type)) {
    lookup.problem = (path.empty() ? std::string("\"\"") : path) + ": no such folder or file";
    return lookup;
  }
  if (type == EntryType::kSymlink) {
    // The owner's own link to their package is followed, as the shell would.
    std::error_code ec;
    // A broken link makes is_directory false, so it is treated as a file and then judged by its
    // zip name.
    type = std::filesystem::is_directory(PathFromUtf8(path), ec) ? EntryType::kDirectory
                                                                 : EntryType::kFile;
  }
  if (type != EntryType::kDirectory) {
    // A file is accepted only by a .zip name; anything else is a problem.
    if (IsZipName(path)) return UseZip(places, path, origin);
    lookup.problem = path + ": not a package folder and not a .zip";
    return lookup;
  }
  const std::string folder = PackageIn(places.fs, path);
  if (folder.empty()) {
    lookup.problem = path + ": holds no package (no " + std::string(kPackageVersionFileName) +
                     " and no " + kDfuLibraryFileName + ", nor a data folder with them)";
    return lookup;
  }
  lookup.package = FoundPackage{folder, path, FolderVersion(places.fs, folder), origin, nullptr};
  return lookup;
}

PackageLookup FindPackage(PackagePlaces& places) {
  PackageLookup lookup;
  lookup.lookedIn.push_back(places.currentFolderPackage);
  // Only that exact folder is checked, not its data folder, and its origin is kCurrentFolder.
  if (IsPackageFolder(places.fs, places.currentFolderPackage)) {
    const std::string& folder = places.currentFolderPackage;
    lookup.package = FoundPackage{folder, folder, FolderVersion(places.fs, folder),
                                  PackageOrigin::kCurrentFolder, nullptr};
    return lookup;
  }
  const std::string last = places.settings.Read(kLastPackageSetting);
  if (!last.empty()) {
    // A remembered path that still works is returned with its own lookup, so lookedIn holds
    // nothing from the earlier steps.
    PackageLookup remembered = UsePackage(places, last, PackageOrigin::kRemembered);
    if (remembered.package) return remembered;
    lookup.lookedIn.push_back("the package used last, " + last + " (gone)");
  }
  if (!places.downloads.empty()) {
    lookup.lookedIn.push_back(places.downloads);
    std::vector<Candidate> candidates;
    Collect(places.fs, places.downloads, 2, candidates);
    // The highest version first; of the same version a folder, which needs no unpacking.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (const int c = CompareVersions(a.version, b.version); c != 0) return c > 0;
      if (a.zip != b.zip) return !a.zip;
      return a.path < b.path;
    });
    for (const Candidate& candidate : candidates) {
      // A failing candidate, such as a zip that will not unpack, is skipped and its problem
      // dropped.
      PackageLookup found = UsePackage(places, candidate.path, PackageOrigin::kDownloads);
      if (found.package) return found;
    }
  }
  // Nothing found: no package and no problem, only the places looked in.
  return lookup;
}

PackageLookup LocatePackage(PackagePlaces& places, const std::string& path) {
  return path.empty() ? FindPackage(places) : UsePackage(places, path);
}

void RememberPackage(SettingsStore& settings, const FoundPackage& package,
                     const std::string& absoluteSource) {
  // A current-folder package is never remembered; a failure to write the setting is ignored.
  if (package.origin == PackageOrigin::kCurrentFolder) return;
  (void)settings.Write(kLastPackageSetting, absoluteSource);
}

// Digit runs compare by value and everything else character by character. With "3.10" against
// "3.9", the 3s and dots match, and "10" has more digits than "9", so the result is 1.
int CompareVersions(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i;
      std::size_t ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Numbers by value: without their leading zeros, the longer one is larger.
      std::string_view na(a.data() + i, ei - i);
      std::string_view nb(b.data() + j, ej - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
      if (const int c = na.compare(nb); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
    } else {
      // A digit against a non-digit also lands here and compares by character code, so '.' sorts
      // before '0'.
      if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      ++i;
      ++j;
    }
  }
  // When one side runs out, the longer one is larger: "3.6" is less than "3.6.0".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string NoPackageLine(const PackageLookup& lookup) {
  std::string line = "no update package found (looked in ";
  for (std::size_t i = 0; i < lookup.lookedIn.size(); ++i) {
    // ["a", "b", "c"] gives "a, b and c"; two entries give "a and b".
    if (i > 0) line += i + 1 == lookup.lookedIn.size() ? " and " : ", ";
    line += lookup.lookedIn[i];
  }
  return line + "); name the vendor's package folder or .zip with --package PATH";
}

std::string ShownPath(const std::string& path, const std::string& home) {
  // "/home/anabel" with home "/home/ana" passes this prefix test but is rejected below, because
  // the next character is not a separator.
  if (home.empty() || path.compare(0, home.size(), home) != 0) return path;
  if (path.size() == home.size()) return "~";
  const char next = path[home.size()];
  if (next != '/' && next != '\\') return path;
  // Appended, not joined with operator+: GCC 12 warns falsely (-Wrestrict) about that.
  std::string shown = "~";
  shown.append(path, home.size(), std::string::npos);
  return shown;
}

std::string PackageFilePath(const std::string& folder, const std::string& name) {
  // Gives callers the same separator handling as Join.
  return Join(folder, name);
}

std::string OriginWords(PackageOrigin origin) {
  switch (origin) {
    case PackageOrigin::kGiven:
      return "as given";
    case PackageOrigin::kCurrentFolder:
      return "in the current folder";
    case PackageOrigin::kRemembered:
      return "used last time";
    case PackageOrigin::kDownloads:
      return "found in Downloads";
  }
  // A value outside the enum gives an empty string.
  return {};
}

}  // namespace vantel3
