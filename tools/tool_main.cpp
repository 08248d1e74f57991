#include "tool_main.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <ostream>
#include <set>
#include <string_view>

#include "dfu/dfu_binding.h"
#include "dfu/library_machine.h"
#include "dfu/sibling_build.h"
#include "formats/device_drive.h"
#include "formats/device_version_file.h"
#include "formats/package_version_file.h"
#include "log/run_log.h"
#include "platform/log_files.h"
#include "platform/path_limit.h"
#include "platform/process.h"
#include "replay/log_replay.h"
#include "replay/run_log_reader.h"
#include "replay/scenario_document.h"
#include "workflow/transfer_tables.h"

namespace vantel3 {

namespace {

// The messages of the tool. The package problems the updater itself reports are quoted
// exactly as the updater shows them.
constexpr const char* kUsageHint = "; see vantel3-tool --help";
constexpr const char* kErrorPrefix = "vantel3-tool: ";
constexpr const char* kPackageOkText = "package OK";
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
constexpr const char* kNoVersionFileText = "no device version file in ";
constexpr const char* kDefaultsNote =
    "note: the file is missing or is no valid version file; these are the defaults";

constexpr const char* kFirmwareDfuFileName = "firmware.dfu";
// A log file is capped well below this; anything beyond is not the updater's.
constexpr std::size_t kMaxLogBytesShown = 4 * 1024 * 1024;
constexpr const char* kMusicFolderName = "Music";

constexpr const char* kHelpText =
    "Usage: vantel3-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  write-version --target V --bt B FILE\n"
    "      Write a package version file (version.bin) holding the two versions.\n"
    "  read-version FILE\n"
    "      Print TARGET_VERSION:<value> and BT_VERSION:<value> as the updater reads them\n"
    "      (the defaults when the file is missing or invalid).\n"
    "  check-package DIR\n"
    "      Check a package folder as the updater does; one line per problem.\n"
    "  inspect-device ROOT [--bt-version V]\n"
    "      Show what the updater makes of a device drive mounted at ROOT.\n"
    "  log [--list | --run N | --path]\n"
    "      Print the log of the updater's last run; --list: the kept runs, newest first,\n"
    "      numbered for --run; --run N: the log of run N of that list; --path: the folder.\n"
    "  replay (LOG | --run N) [--out SCENARIO]\n"
    "      Write the simulator scenario that plays the run in LOG (or in kept run N of\n"
    "      log --list) again; to SCENARIO, else to the output. One note per thing the\n"
    "      simulator cannot play as the log shows it.\n"
    "  list-drives [--root DIR]\n"
    "      List the mounted volumes and name the one the updater takes as the device drive\n"
    "      (with --root, from a captured tree DIR/proc, DIR/sys, DIR/run/udev/data).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the tool's version\n"
    "\n"
    "Exit status: 0 success, 1 failure or problems found, 2 wrong arguments.\n";

const char* ModelName(uint8_t model) {
  switch (model) {
    case 1:
      return "VO3";
    case 2:
      return "RU3R";
    default:
      return "none";
  }
}

int UsageError(std::ostream& err, const std::string& what) {
  err << kErrorPrefix << what << kUsageHint << "\n";
  return kExitUsage;
}

int Failure(std::ostream& err, const std::string& what) {
  err << kErrorPrefix << "error: " << what << "\n";
  return kExitFailure;
}

// The arguments after the command: options that take a value ("--name VALUE") and the
// positional arguments, in order.
struct ParsedArgs {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// Returns an empty string, or what is wrong with the arguments.
std::string ParseCommandArgs(const std::vector<std::string>& args,
                             const std::set<std::string>& valueOptions, ParsedArgs& parsed) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      if (valueOptions.count(arg) == 0) return "unknown option '" + arg + "' for " + args[0];
      if (i + 1 >= args.size()) return "option " + arg + " needs a value";
      parsed.options[arg] = args[++i];
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return {};
}

std::string PackagePath(const std::string& dir, const char* name) {
  std::string path;
  if (!dir.empty() && IsPathSeparator(dir.back())) {
    if (!JoinPath(dir, name, path)) return {};
  } else if (!JoinPath(dir, '/', name, path)) {
    return {};
  }
  return path;
}

// The number N of "--run N" (1 = the newest kept log); 0 when it is not one.
std::size_t RunNumber(const std::string& text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec != std::errc() || end != text.data() + text.size() ? 0 : value;
}

int ShowLog(const ParsedArgs& parsed, ToolServices& services, std::ostream& out,
            std::ostream& err) {
  const bool list = parsed.options.count("--list") != 0;
  const bool path = parsed.options.count("--path") != 0;
  const auto run = parsed.options.find("--run");
  if (!parsed.positional.empty() || list + path + (run != parsed.options.end()) > 1) {
    return UsageError(err, "log takes one of --list, --run N and --path");
  }
  const std::string& folder = services.logFolder;
  if (folder.empty()) return Failure(err, "this system names no log folder (is HOME set?)");
  if (path) {
    out << folder << "\n";
    return kExitSuccess;
  }
  PathLogFolder byPath(folder);
  LogFolder& logFiles = services.logs != nullptr ? *services.logs : byPath;
  std::vector<std::string> logs = ListRunLogs(logFiles);
  std::reverse(logs.begin(), logs.end());  // newest first
  if (list) {
    if (logs.empty()) out << "no logs in " << folder << "\n";
    for (std::size_t i = 0; i < logs.size(); ++i) {
      const int64_t size = logFiles.Size(logs[i]);
      out << i + 1 << "\t" << logs[i] << "\t" << (size < 0 ? 0 : size) << " bytes\n";
    }
    return kExitSuccess;
  }
  std::size_t index = 1;
  if (run != parsed.options.end()) {
    index = RunNumber(run->second);
    if (index == 0) {
      return UsageError(err, "--run needs a number from the list of --list, not '" + run->second + "'");
    }
  }
  if (logs.empty()) return Failure(err, "no logs in " + folder);
  if (index > logs.size()) {
    return Failure(err, "there is no run " + std::to_string(index) + "; " +
                            std::to_string(logs.size()) + " are kept (see log --list)");
  }
  std::string text;
  if (!logFiles.Read(logs[index - 1], kMaxLogBytesShown, text)) {
    return Failure(err, "cannot read " + folder + "/" + logs[index - 1]);
  }
  out << text;
  return kExitSuccess;
}

int Replay(const ParsedArgs& parsed, ToolServices& services, std::ostream& out,
           std::ostream& err) {
  const auto run = parsed.options.find("--run");
  const bool byRun = run != parsed.options.end();
  if (parsed.positional.size() != (byRun ? 0u : 1u)) {
    return UsageError(err, "replay needs one LOG or --run N");
  }
  std::string path;
  std::string text;
  bool read = false;
  if (byRun) {
    const std::size_t index = RunNumber(run->second);
    if (index == 0) {
      return UsageError(err, "--run needs a number from the list of --list, not '" + run->second + "'");
    }
    const std::string& folder = services.logFolder;
    if (folder.empty()) return Failure(err, "this system names no log folder (is HOME set?)");
    PathLogFolder byPath(folder);
    LogFolder& logFiles = services.logs != nullptr ? *services.logs : byPath;
    std::vector<std::string> logs = ListRunLogs(logFiles);
    std::reverse(logs.begin(), logs.end());  // newest first, as log --list numbers them
    if (index > logs.size()) {
      return Failure(err, "there is no run " + std::to_string(index) + "; " +
                              std::to_string(logs.size()) + " are kept (see log --list)");
    }
    // Named with the system's own separator, as the user sees the folder's files.
#ifdef _WIN32
    path = folder + "\\" + logs[index - 1];
#else
    path = folder + "/" + logs[index - 1];
#endif
    read = logFiles.Read(logs[index - 1], kMaxLogBytesShown, text);
  } else {
    path = parsed.positional[0];
    read = ReadLogFile(path, kMaxLogBytesShown, text);
  }
  if (!read) return Failure(err, "cannot read " + path);
  std::vector<LoggedEvent> events;
  std::string error;
  Scenario scenario;
  std::vector<std::string> notes;
  if (!ReadRunLogText(text, events, error) || !ReplayRunLog(events, scenario, notes, error)) {
    return Failure(err, path + ": " + error);
  }
  for (const std::string& note : notes) err << kErrorPrefix << "note: " << note << "\n";
  const std::string document = FormatScenario(scenario);
  const auto target = parsed.options.find("--out");
  if (target == parsed.options.end()) {
    out << document;
    return kExitSuccess;
  }
  std::error_code ec = services.fs.WriteFile(target->second, document);
  if (!ec) ec = services.fs.FlushFile(target->second);
  if (ec) return Failure(err, "cannot write " + target->second + ": " + ec.message());
  return kExitSuccess;
}

int WriteVersion(const ParsedArgs& parsed, ToolServices& services, std::ostream& err) {
  const auto target = parsed.options.find("--target");
  const auto bt = parsed.options.find("--bt");
  if (target == parsed.options.end() || bt == parsed.options.end() ||
      parsed.positional.size() != 1) {
    return UsageError(err, "write-version needs --target V, --bt B and one FILE");
  }
  const std::string& file = parsed.positional[0];
  std::string bytes;
  if (!EncodePackageVersionFile(target->second, bt->second, bytes)) {
    return Failure(err, std::string("cannot write ") + file + ": " + kEncodeRefusedText);
  }
  std::error_code ec = services.fs.WriteFile(file, bytes);
  if (!ec) ec = services.fs.FlushFile(file);
  if (ec) return Failure(err, "cannot write " + file + ": " + ec.message());
  return kExitSuccess;
}

int ReadVersion(const ParsedArgs& parsed, ToolServices& services, std::ostream& out,
                std::ostream& err) {
  if (!parsed.options.empty() || parsed.positional.size() != 1) {
    return UsageError(err, "read-version needs one FILE");
  }
  std::string bytes;
  std::string target;
  std::string bt;
  int decoded = 0;
  if (!services.fs.ReadFile(parsed.positional[0],
                            kPackageVersionHeaderSize + kMaxPackageVersionPayload, bytes)) {
    decoded = DecodePackageVersionFile(bytes, target, bt);
  } else {
    ParsePackageVersionFile({}, target, bt);
  }
  out << "TARGET_VERSION:" << target << "\n"
      << "BT_VERSION:" << bt << "\n";
  if (decoded == 0) err << kErrorPrefix << kDefaultsNote << "\n";
  return kExitSuccess;
}

int CheckPackage(const ParsedArgs& parsed, ToolServices& services, std::ostream& out,
                 std::ostream& err) {
  if (!parsed.options.empty() || parsed.positional.size() != 1) {
    return UsageError(err, "check-package needs one DIR");
  }
  const std::string& dir = parsed.positional[0];
  std::vector<DirEntry> entries;
  if (services.fs.ListDirectory(dir, entries)) return Failure(err, dir + kNotAFolderText);

  FileSystem& fs = services.fs;
  // A library of the other x86 architecture is checked by the sibling build of the tool, the
  // one the updater hands such a library to (Windows only).
  if (kOwnLibraryMachine != 0 &&
      ReadLibraryMachine(fs, PathFromUtf8(PackagePath(dir, kDfuLibraryFileName)),
                         kOwnLibraryMachine)
              .fit == LibraryFit::kSibling) {
    const std::string sibling = SiblingProgramPath(RunningProgramPath(), kOwnLibraryMachine);
    int status = 0;
    std::string error;
    out.flush();
    if (!sibling.empty() && fs.Exists(PathFromUtf8(sibling)) &&
        RunProgramAndWait(sibling, {"check-package", dir}, status, error) != 0) {
      return status;
    }
  }
  int problems = 0;
  auto problem = [&](const std::string& line) {
    out << line << "\n";
    ++problems;
  };

  for (const PackageCheck& entry : PackagePreCheckTable) {
    if (!fs.Exists(PackagePath(dir, entry.name))) problem(entry.missingMessage);
  }

  const std::string library = PackagePath(dir, kDfuLibraryFileName);
  DfuApi api;
  if (!fs.Exists(library) && kDfuLibraryMayBeMissing) {
    out << kNoLibraryNote << "\n";
  } else if (!fs.Exists(library) || !BindDfuLibrary(services.loader, library, api)) {
    problem(kDfuLoadFailedMessage);
  }

  std::string bytes;
  std::string target;
  std::string bt;
  const std::string defaults = std::string("the updater would use TARGET_VERSION ") +
                               kDefaultTargetVersion + " and BT_VERSION " + kDefaultBtVersion;
  if (fs.ReadFile(PackagePath(dir, kPackageVersionFileName),
                  kPackageVersionHeaderSize + kMaxPackageVersionPayload, bytes)) {
    problem(std::string(kPackageVersionFileName) + " is missing; " + defaults + ".");
  } else {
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

  if (!fs.Exists(PackagePath(dir, kFirmwareDfuFileName))) problem(kFirmwareDfuMissingText);
  // Not a problem: the update goes on without a package Music folder.
  if (!fs.Exists(PackagePath(dir, kMusicFolderName))) out << kMusicMissingNote << "\n";

  if (problems > 0) return kExitFailure;
  out << kPackageOkText << "\n";
  return kExitSuccess;
}

int InspectDevice(const ParsedArgs& parsed, ToolServices& services, std::ostream& out,
                  std::ostream& err) {
  if (parsed.positional.size() != 1) {
    return UsageError(err, "inspect-device needs one ROOT");
  }
  std::string root = parsed.positional[0];
  if (root.empty() || !IsPathSeparator(root.back())) root.push_back('/');
  const auto option = parsed.options.find("--bt-version");
  const std::string btVersion =
      option != parsed.options.end() ? option->second : std::string(kDefaultBtVersion);
  std::vector<DirEntry> entries;
  if (services.fs.ListDirectory(root, entries)) return Failure(err, root + kNotAFolderText);

  int32_t btUpdateNeeded = 1;
  int32_t btUpdateOverUsb = 1;
  int32_t versionFile2Found = 0;
  uint8_t model = 0;
  uint8_t generation = 0;
  // The order the updater uses: the version file first, then the generation.
  ReadDeviceVersionFile(services.fs, root, btVersion, btUpdateNeeded, btUpdateOverUsb,
                        versionFile2Found);
  const int found = DetectGeneration(services.fs, root, model, generation);
  out << "model: " << static_cast<int>(model) << " (" << ModelName(model) << ")\n"
      << "generation: " << static_cast<int>(generation) << "\n"
      << "versionFile2Found: " << versionFile2Found << "\n"
      << "btUpdateNeeded: " << btUpdateNeeded << "\n"
      << "btUpdateOverUsb: " << btUpdateOverUsb << "\n";
  if (!found) return Failure(err, kNoVersionFileText + root);
  return kExitSuccess;
}

int ListDrives(const ParsedArgs& parsed, ToolServices& services, std::ostream& out,
               std::ostream& err) {
  if (!parsed.positional.empty()) return UsageError(err, "list-drives takes no arguments");
  const auto root = parsed.options.find("--root");
  const std::string snapshotRoot = root != parsed.options.end() ? root->second : std::string();
  if (root != parsed.options.end() && snapshotRoot.empty()) {
    return UsageError(err, "--root needs a folder");
  }
  std::unique_ptr<VolumeSource> volumes = services.makeVolumes(snapshotRoot);
  if (!volumes) return Failure(err, "the mounted volumes cannot be listed");
  PrintVolumes(*volumes, out);
  return kExitSuccess;
}

}  // namespace

void PrintVolumes(VolumeSource& volumes, std::ostream& out) {
  const std::vector<Volume> list = volumes.ListVolumes();
  if (list.empty()) out << "no mounted volumes\n";
  for (const Volume& volume : list) {
    out << volume.root << "\t" << (volume.removable ? "removable" : "fixed") << "\t";
    if (volume.label.has_value()) {
      out << "\"" << *volume.label << "\"\n";
    } else {
      out << "(no label)\n";
    }
  }
  StaticVolumeSource same(list);
  std::string device;
  if (FindDeviceDrive(same, device)) {
    out << "device drive: " << device << "\n";
  } else {
    out << "device drive: none\n";
  }
}

int RunTool(const std::vector<std::string>& args, ToolServices& services, std::ostream& out,
            std::ostream& err) {
  if (args.empty()) return UsageError(err, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    out << kHelpText;
    return kExitSuccess;
  }
  if (command == "--version") {
    out << kToolVersionText << "\n";
    return kExitSuccess;
  }

  const std::map<std::string, std::set<std::string>> valueOptions = {
      {"write-version", {"--target", "--bt"}}, {"read-version", {}},        {"check-package", {}},
      {"inspect-device", {"--bt-version"}},    {"list-drives", {"--root"}}, {"log", {"--run"}},
      {"replay", {"--run", "--out"}},
  };
  if (command == "log") {
    // Flags without a value; ParseCommandArgs takes only options with one.
    std::vector<std::string> rest;
    ParsedArgs flags;
    for (const std::string& arg : args) {
      if (arg == "--list" || arg == "--path") {
        flags.options[arg] = "";
      } else {
        rest.push_back(arg);
      }
    }
    ParsedArgs parsed;
    const std::string wrong = ParseCommandArgs(rest, {"--run"}, parsed);
    if (!wrong.empty()) return UsageError(err, wrong);
    parsed.options.insert(flags.options.begin(), flags.options.end());
    return ShowLog(parsed, services, out, err);
  }
  const auto known = valueOptions.find(command);
  if (known == valueOptions.end()) return UsageError(err, "unknown command '" + command + "'");
  ParsedArgs parsed;
  const std::string wrong = ParseCommandArgs(args, known->second, parsed);
  if (!wrong.empty()) return UsageError(err, wrong);

  if (command == "log") return ShowLog(parsed, services, out, err);
  if (command == "replay") return Replay(parsed, services, out, err);
  if (command == "write-version") return WriteVersion(parsed, services, err);
  if (command == "read-version") return ReadVersion(parsed, services, out, err);
  if (command == "check-package") return CheckPackage(parsed, services, out, err);
  if (command == "inspect-device") return InspectDevice(parsed, services, out, err);
  return ListDrives(parsed, services, out, err);
}

}  // namespace vantel3
