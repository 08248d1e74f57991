// The package commands of vantel3-tool: write-version, read-version and check-package.
#include <ostream>

#include "dfu/dfu_binding.h"
#include "dfu/library_machine.h"
#include "dfu/sibling_build.h"
#include "formats/package_version_file.h"
#include "platform/path_limit.h"
#include "platform/process.h"
#include "tool_commands.h"
#include "workflow/transfer_tables.h"

namespace vantel3 {

namespace {

// The package problems the updater itself reports are quoted exactly as the updater shows them.
constexpr const char* kPackageOkText = "package OK";
// The same wording as the device commands use, appended after the folder name.
constexpr const char* kNotAFolderText = " is not a readable folder";
constexpr const char* kFirmwareDfuMissingText =
    "There is no firmware.dfu (the Bluetooth firmware image).";
// A Linux package without the library: the updater runs without it.
constexpr const char* kNoLibraryNote =
    "note: there is no libhiddfu.so; the updater runs without it and hands a Bluetooth update "
    "to the device itself (a device stuck in firmware-upgrade mode needs the updater on "
    "Windows)";
constexpr const char* kMusicMissingNote =
    "note: there is no Music folder; the device keeps its own, or gets an empty one if it has "
    "none (this does not stop an update)";
constexpr const char* kEncodeRefusedText =
    "the versions must be single lines without white space at either end, and at most 1024 "
    "bytes together with their keys";
constexpr const char* kDefaultsNote =
    "note: the file is missing or is no valid version file; these are the defaults";

constexpr const char* kFirmwareDfuFileName = "firmware.dfu";
constexpr const char* kMusicFolderName = "Music";

// Joins a package file name onto the folder without doubling a separator: "pkg/" and "pkg" both
// give "pkg/firmware.dfu". An empty string comes back when JoinPath refuses the join.
std::string PackagePath(const std::string& dir, const char* name) {
  std::string path;
  if (!dir.empty() && IsPathSeparator(dir.back())) {
    if (!JoinPath(dir, name, path)) return {};
  } else if (!JoinPath(dir, '/', name, path)) {
    return {};
  }
  return path;
}

}  // namespace

int WriteVersionCommand(const ToolArgs& parsed, ToolServices& services, std::ostream&,
                        std::ostream& err) {
  const auto target = parsed.options.find("--target");
  const auto bt = parsed.options.find("--bt");
  // Both versions and exactly one output file are required; the version file is never written with
  // only one of them.
  if (target == parsed.options.end() || bt == parsed.options.end() ||
      parsed.positional.size() != 1) {
    return ToolUsageError(err, "write-version needs --target V, --bt B and one FILE");
  }
  const std::string& file = parsed.positional[0];
  std::string bytes;
  // A refused encoding leaves the file untouched, because nothing reaches WriteFile.
  if (!EncodePackageVersionFile(target->second, bt->second, bytes)) {
    return ToolFailure(err, std::string("cannot write ") + file + ": " + kEncodeRefusedText);
  }
  std::error_code ec = services.fs.WriteFile(file, bytes);
  // The flush follows only a successful write, so ec holds the first failure.
  if (!ec) ec = services.fs.FlushFile(file);
  if (ec) return ToolFailure(err, "cannot write " + file + ": " + ec.message());
  return kExitSuccess;
}

int ReadVersionCommand(const ToolArgs& parsed, ToolServices& services, std::ostream& out,
                       std::ostream& err) {
  // Any option is refused, even a flag, so the only accepted form is one FILE.
  if (!parsed.options.empty() || parsed.positional.size() != 1) {
    return ToolUsageError(err, "read-version needs one FILE");
  }
  std::string bytes;
  std::string target;
  std::string bt;
  int decoded = 0;
  // ReadFile returns false on success here, so decoding happens in the first branch. The read is
  // capped at the header plus the largest payload.
  if (!services.fs.ReadFile(parsed.positional[0],
                            kPackageVersionHeaderSize + kMaxPackageVersionPayload, bytes)) {
    decoded = DecodePackageVersionFile(bytes, target, bt);
  } else {
    // An unreadable file is parsed as empty text into target and bt, and decoded stays 0.
    ParsePackageVersionFile({}, target, bt);
  }
  out << "TARGET_VERSION:" << target << "\n"
      << "BT_VERSION:" << bt << "\n";
  // A decoded value of 0 covers both a missing and an invalid file. The values are still printed
  // and the exit status is still success; only the note marks the defaults.
  if (decoded == 0) err << kToolErrorPrefix << kDefaultsNote << "\n";
  return kExitSuccess;
}

int CheckPackageCommand(const ToolArgs& parsed, ToolServices& services, std::ostream& out,
                        std::ostream& err) {
  if (!parsed.options.empty() || parsed.positional.size() != 1) {
    return ToolUsageError(err, "check-package needs one DIR");
  }
  const std::string& dir = parsed.positional[0];
  std::vector<DirEntry> entries;
  // A true result from ListDirectory is the failure, as in inspect-device.
  if (services.fs.ListDirectory(dir, entries)) return ToolFailure(err, dir + kNotAFolderText);

  FileSystem& fs = services.fs;
  // A library of the other x86 architecture is checked by the sibling build of the tool, the
  // one the updater hands such a library to (Windows only).
  if (kOwnLibraryMachine != 0 &&
      ReadLibraryMachine(fs, PathFromUtf8(PackagePath(dir, kDfuLibraryFileName)),
                         kOwnLibraryMachine)
              .fit == LibraryFit::kSibling) {
    // An empty sibling path, or one that does not exist, skips the handoff and the check continues
    // in this process.
    const std::string sibling = SiblingProgramPath(RunningProgramPath(), kOwnLibraryMachine);
    int status = 0;
    std::string error;
    // Flushed before the child starts so that anything already written to out comes before the
    // sibling's lines.
    out.flush();
    if (!sibling.empty() && fs.Exists(PathFromUtf8(sibling)) &&
        RunProgramAndWait(sibling, {"check-package", dir}, status, error) != 0) {
      return status;
    }
  }
  int problems = 0;
  // Only lines passed to problem count toward failure; notes written straight to out never change
  // the exit status.
  auto problem = [&](const std::string& line) {
    out << line << "\n";
    ++problems;
  };

  for (const PackageCheck& entry : PackagePreCheckTable) {
    // Each table entry whose file is missing adds its own prepared message.
    if (!fs.Exists(PackagePath(dir, entry.name))) problem(entry.missingMessage);
  }

  const std::string library = PackagePath(dir, kDfuLibraryFileName);
  DfuApi api;
  // A missing library is only a note where kDfuLibraryMayBeMissing allows it; otherwise a missing
  // library and one that fails to bind give the same load-failure problem.
  if (!fs.Exists(library) && kDfuLibraryMayBeMissing) {
    out << kNoLibraryNote << "\n";
  } else if (!fs.Exists(library) || !BindDfuLibrary(services.loader, library, api)) {
    problem(kDfuLoadFailedMessage);
  }

  std::string bytes;
  std::string target;
  std::string bt;
  // Shared by the missing and the invalid cases, so both name the values the updater would fall
  // back to.
  const std::string defaults = std::string("the updater would use TARGET_VERSION ") +
                               kDefaultTargetVersion + " and BT_VERSION " + kDefaultBtVersion;
  // ReadFile returns true on failure, so any read failure is reported as a missing file.
  if (fs.ReadFile(PackagePath(dir, kPackageVersionFileName),
                  kPackageVersionHeaderSize + kMaxPackageVersionPayload, bytes)) {
    problem(std::string(kPackageVersionFileName) + " is missing; " + defaults + ".");
  } else {
    // decoded is a bit set: 0 means invalid, and otherwise each flag marks a line that was found.
    // A file holding only TARGET_VERSION gives just kPackageVersionHasTarget, which produces the
    // single BT_VERSION problem.
    const int decoded = DecodePackageVersionFile(bytes, target, bt);
    if (decoded == 0) {
      problem(std::string(kPackageVersionFileName) + " is no valid version file; " + defaults +
              ".");
    } else {
      if ((decoded & kPackageVersionHasTarget) == 0) {
        problem(std::string(kPackageVersionFileName) +
                " has no TARGET_VERSION line; the updater would use " + kDefaultTargetVersion +
                ".");
      }
      if ((decoded & kPackageVersionHasBt) == 0) {
        problem(std::string(kPackageVersionFileName) +
                " has no BT_VERSION line; the updater would use " + kDefaultBtVersion + ".");
      }
    }
  }

  // A missing firmware.dfu is a problem.
  if (!fs.Exists(PackagePath(dir, kFirmwareDfuFileName))) problem(kFirmwareDfuMissingText);
  // Not a problem: the update goes on without a package Music folder.
  if (!fs.Exists(PackagePath(dir, kMusicFolderName))) out << kMusicMissingNote << "\n";

  // One problem or more means failure without the OK line; notes alone still end with "package
  // OK".
  if (problems > 0) return kExitFailure;
  out << kPackageOkText << "\n";
  return kExitSuccess;
}

}  // namespace vantel3
