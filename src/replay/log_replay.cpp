#include "replay/log_replay.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

#include "dfu/dfu_binding.h"
#include "formats/device_version_file.h"
#include "formats/package_version_file.h"
#include "formats/quoted_value.h"
#include "replay/scenario_document.h"
#include "workflow/log_events.h"
#include "workflow/transfer_tables.h"

namespace vantel3 {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The error of a failed operation as its event gives it: its name ("io_error (Input/output
// error)"), or, in a log written before errors were named, the system's text. False when it
// is neither an error the scenario format can give nor such a text.
bool LoggedError(const std::string& logged, std::error_code& error) {
  const std::size_t paren = logged.find(" (");
  if (ScenarioErrorFromName(logged.substr(0, paren), error)) return true;
  return ScenarioErrorFromMessage(logged, error);
}

std::string FileName(std::string_view path) {
  std::size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1])) --at;
  return std::string(path.substr(at));
}

// Sets `field` to the version file's value of `quotedKey` when the file has one.
void TakeValue(std::string_view content, std::string_view quotedKey, std::string& field) {
  if (const std::optional<std::string_view> value = FindQuotedValue(content, quotedKey)) {
    field = std::string(*value);
  }
}

bool IsGone(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device;
}

// A name the simulator can make a folder of (it names the mount point) on every system, as
// the scenario reader requires of a label: "/", "\\", ":" and control characters become "_";
// not empty, not "." or "..".
std::string PlainName(std::string name, const char* fallback) {
  for (char& c : name) {
    if (!IsPlainLabelChar(c)) c = '_';
  }
  return name.empty() || name == "." || name == ".." ? std::string(fallback) : name;
}

bool IsKnownVersionFileName(const std::string& name) {
  for (const char* known : {kVersionFileVo3Gen2, kVersionFileRu3rGen2, kVersionFileVo3Gen1,
                            kVersionFileRu3rGen1, kVersionFileVtGen1}) {
    if (name == known) return true;
  }
  return false;
}

std::string VolumeName(const std::string& root) {
  std::string name = root;
  while (!name.empty() && IsSeparator(name.back())) name.pop_back();
  name = FileName(name);
  std::replace(name.begin(), name.end(), ':', '_');
  return PlainName(name, "volume");
}

// The path inside the drive whose root begins it, as a pattern that matches it on any root.
// The simulator matches paths with "/" between names, on Windows too.
std::string PatternOnDrive(const std::string& path, const std::vector<std::string>& roots) {
  std::string inside = FileName(path);
  for (const std::string& root : roots) {
    if (StartsWith(path, root)) {
      inside = path.substr(root.size());
      break;
    }
  }
  std::replace(inside.begin(), inside.end(), '\\', '/');
  return "*/" + inside;
}

// What is wrong with the run, kept per kind and path so that repeats become counts.
using FaultKey = std::tuple<std::string, std::string, std::string>;  // op, pattern, error

// Reads the events one by one into the scenario: each line becomes one typed event, and each
// kind the scenario learns from has its handler below; the others say nothing to a replay.
class Replayer {
 public:
  Replayer(Scenario& s, std::vector<std::string>& notes) : s_(s), notes_(notes) {}

  void Event(uint32_t ms, const std::string& text);
  void Finish();
  bool sawRun = false;
  bool libraryNotBound = false;

 private:
  // The session and its runs.
  void On(uint32_t ms, const logev::RunStarted& e);
  void On(uint32_t ms, const logev::LibraryNotBound& e);
  void On(uint32_t ms, const logev::LibraryMissing& e);
  void On(uint32_t ms, const logev::PackageEntry& e);
  void On(uint32_t ms, const logev::PackageRead& e);
  void On(uint32_t ms, const logev::EndAnswered& e);
  void On(uint32_t ms, const logev::MessageBoxShown& e);
  void On(uint32_t ms, const logev::ExitStatus& e);
  // The device: its drives and its version files.
  void On(uint32_t ms, const logev::VolumeListChanged& e);
  void On(uint32_t ms, const logev::VolumeJudged& e);
  void On(uint32_t ms, const logev::FirstGenerationVersionFileFound& e);
  void On(uint32_t ms, const logev::DeviceVersionFileRead& e);
  void On(uint32_t ms, const logev::DeviceDescribed& e);
  // Markers, and the waits for the device's answers to them.
  void On(uint32_t ms, const logev::ProgramMarkerWritten& e);
  void On(uint32_t ms, const logev::FileRemoved& e);
  void On(uint32_t ms, const logev::MarkerWritten& e);
  void On(uint32_t ms, const logev::WaitStarted& e);
  void On(uint32_t ms, const logev::WaitEnded& e);
  // The library's answers.
  void On(uint32_t ms, const logev::LibraryAnswered& e);
  // Copies, folders, renames and read-backs that went wrong.
  void On(uint32_t ms, const logev::Copied& e);
  void On(uint32_t ms, const logev::FolderCreated& e);
  void On(uint32_t ms, const logev::Renamed& e);
  void On(uint32_t ms, const logev::ReadBack& e);
  template <typename Other>
  void On(uint32_t, const Other&) {}

  void Note(const std::string& line) {
    if (std::find(notes_.begin(), notes_.end(), line) == notes_.end()) notes_.push_back(line);
  }
  void VolumeListEnds();
  void DriveVanished(uint32_t copies);
  // How long before it was seen something may have happened: since the wait's poll before,
  // or since the wait began when it was seen at the first look.
  uint32_t SeenWithin(uint32_t waited) const { return std::min(waited, wait_.pollMs); }
  // When it most likely happened: in the middle of that span. A replay that puts it there
  // lands between the same two looks on any clock, the virtual one included.
  uint32_t SeenAround(uint32_t ms, long long waited) const {
    const uint32_t span =
        SeenWithin(static_cast<uint32_t>(std::clamp<long long>(waited, 0, UINT32_MAX)));
    return ms - std::min(ms, span / 2);
  }
  static uint32_t Delay(uint32_t at, uint32_t since) { return at > since ? at - since : 0; }
  // The first value seen for a scenario field wins; later runs only repeat it.
  template <typename T>
  static void SetOnce(std::optional<T>& field, std::optional<T> value, bool& done) {
    if (done) return;
    field = value;
    done = true;
  }
  // The device drive the copies go to now.
  std::string CurrentDrive() const {
    return run_.sd1Open ? drives_.sd1Root : (drives_.roots.empty() ? "" : drives_.roots.front());
  }

  Scenario& s_;
  std::vector<std::string>& notes_;

  // The run under way: which of the device's stages it reached.
  struct Run {
    int number = 0;
    bool sd0Marked = false, sd1Open = false, sd1Marked = false, restarted = false;
    int copiesOnDrive = 0;
  } run_;

  // The wait under way.
  struct Wait {
    uint32_t startMs = 0;
    uint32_t pollMs = 0;
  } wait_;

  // The volume list being read, and what the lists so far showed.
  struct Drives {
    bool inList = false;
    uint32_t listMs = 0;
    std::string listDrive;  // the device drive the list being read names
    std::vector<logev::VolumeJudged> list;
    std::optional<std::vector<logev::VolumeJudged>> firstList;
    std::vector<std::string> roots;  // every device drive, SD0's first
    std::optional<uint32_t> sd0SeenMs;
    std::string sd1Root;
  } drives_;

  // The device's version files as read.
  struct Version {
    bool read = false;
    bool firstGeneration = false;
    bool gen2AfterRestart = false;
  } version_;

  // When the device's stages were reached in the run under way, for the delays of its
  // reactions.
  struct Times {
    uint32_t updateGo = 0, gone = 0, sd0Marker = 0, sd0Closed = 0, sd1Opened = 0, sd1Marker = 0,
             upgrade = 0;
  } at_;

  // The scenario's fields already taken from an earlier run.
  struct Taken {
    bool restart = false, reboot = false, sd0Close = false, sd1Open = false, sd1Writable = false,
         dfu = false, next = false, rate = false;
  } taken_;

  // The library's progress answers of the first upgrade.
  struct Upgrade {
    std::vector<std::pair<long long, long long>> progress;  // raw value, percent
    bool progressDone = false;
    bool resultOk = false;
  } upgrade_;

  // The faults the log shows.
  struct Faults {
    std::map<FaultKey, uint32_t> files;
    std::map<std::pair<std::string, uint32_t>, uint32_t> corruptions;
    bool vanished = false;
    bool faBinWritten = false;
  } faults_;
};

void Replayer::Event(uint32_t ms, const std::string& text) {
  const std::optional<logev::LogEvent> event = logev::ParseLogEvent(text);
  // A volume list is its "volume ..." lines right after the change.
  if (drives_.inList && !(event && std::holds_alternative<logev::VolumeJudged>(*event))) {
    VolumeListEnds();
  }
  if (event) std::visit([&](const auto& e) { On(ms, e); }, *event);
}

void Replayer::VolumeListEnds() {
  if (!drives_.inList) return;
  drives_.inList = false;
  if (!drives_.firstList && !drives_.list.empty()) drives_.firstList = drives_.list;
  for (const logev::VolumeJudged& v : drives_.list) {
    if (v.verdict != logev::VolumeVerdict::kDeviceDrive) continue;
    std::vector<std::string>& roots = drives_.roots;
    if (std::find(roots.begin(), roots.end(), v.root) == roots.end()) roots.push_back(v.root);
    if ((roots.size() == 1 || v.root == roots.front()) && !drives_.sd0SeenMs) {
      drives_.sd0SeenMs =
          SeenAround(drives_.listMs, drives_.listMs - std::min(drives_.listMs, wait_.startMs));
      s_.device.label = v.label.value_or("");
      s_.device.removable = v.removable;
    }
  }
}

void Replayer::On(uint32_t ms, const logev::VolumeListChanged& e) {
  drives_.inList = true;
  drives_.listMs = ms;
  drives_.list.clear();
  drives_.listDrive = e.deviceRoot;
}

void Replayer::On(uint32_t, const logev::VolumeJudged& e) {
  if (drives_.inList) drives_.list.push_back(e);
}

void Replayer::On(uint32_t, const logev::RunStarted&) {
  sawRun = true;
  ++run_.number;
  run_.sd0Marked = run_.sd1Open = run_.sd1Marked = run_.restarted = false;
  run_.copiesOnDrive = 0;
}

void Replayer::On(uint32_t, const logev::LibraryNotBound&) {
  libraryNotBound = true;
  s_.package.omit.insert("libhiddfu.so");
}

// A Linux run that went on without the package's library: the replay leaves it out too.
void Replayer::On(uint32_t, const logev::LibraryMissing&) {
  s_.package.omit.insert("libhiddfu.so");
}

// The package as the run found it: an entry it lacked is left out of the replay's too.
void Replayer::On(uint32_t, const logev::PackageEntry& e) {
  if (!e.missing()) return;
  const std::string name =
      e.name == kDfuLibraryFileName ? "libhiddfu.so" : e.name;  // the scenario's name
  for (const char* entry : kPackageEntryNames) {
    if (name == entry) s_.package.omit.insert(name);
  }
}

void Replayer::On(uint32_t, const logev::PackageRead& e) {
  // Without a version file the run used the defaults: the scenario's package keeps its own.
  if (!e.versionFileFound) return;
  // The simulator writes the package's version file from these; values no version file can
  // hold (a line break, a zero byte, white space at an end, too long) could not have come
  // from one, and would make a scenario the simulator refuses.
  std::string bytes;
  if (EncodePackageVersionFile(e.targetVersion, e.btVersion, bytes) == 0) {
    Note("the package's versions (\"" + e.targetVersion + "\", \"" + e.btVersion +
         "\") are none a version file can hold; the scenario's package keeps its own");
    return;
  }
  s_.package.targetVersion = e.targetVersion;
  s_.package.btVersion = e.btVersion;
}

void Replayer::On(uint32_t, const logev::EndAnswered& e) {
  const int run = std::max(run_.number, 1);
  s_.user.endAnswers.resize(static_cast<std::size_t>(run), EndAnswer::kExit);
  s_.user.endAnswers[run - 1] = e.retry ? EndAnswer::kRetry : EndAnswer::kExit;
}

void Replayer::On(uint32_t, const logev::MessageBoxShown& e) {
  s_.expect.messages.push_back(e.message);
}

void Replayer::On(uint32_t, const logev::ExitStatus& e) {
  s_.expect.end = e.status == 0   ? ExpectedEnd::kSuccess
                  : e.status == 1 ? ExpectedEnd::kFailure
                                  : ExpectedEnd::kLibraryNotBound;
}

void Replayer::On(uint32_t, const logev::FirstGenerationVersionFileFound& e) {
  if (version_.read) return;
  version_.read = true;
  version_.firstGeneration = true;
  s_.device.versionFile = FileName(e.path);
}

void Replayer::On(uint32_t, const logev::DeviceVersionFileRead& e) {
  if (!version_.read) {
    // The file as the device had it before the program changed anything.
    version_.read = true;
    s_.device.versionFile = FileName(e.path);
    s_.device.versionText = e.content;
    TakeValue(e.content, "\"fw\"", s_.device.fw);
    TakeValue(e.content, "\"bt\"", s_.device.bt);
    TakeValue(e.content, "\"df\"", s_.device.df);
  } else if (version_.firstGeneration && !version_.gen2AfterRestart) {
    // A first-generation device's new file after its restart: its own Bluetooth and "df".
    version_.gen2AfterRestart = true;
    TakeValue(e.content, "\"bt\"", s_.device.bt);
    TakeValue(e.content, "\"df\"", s_.device.df);
  }
}

void Replayer::On(uint32_t, const logev::DeviceDescribed& e) {
  if (e.generation == 0 && !version_.read) {
    version_.read = true;
    s_.device.versionFile.clear();
  }
  if (run_.restarted && e.generation == 1) s_.faults.staysFirstGeneration = true;
}

// The program folder's "fa.bin", there before the program wrote one.
void Replayer::On(uint32_t, const logev::ProgramMarkerWritten&) {
  faults_.faBinWritten = true;
}

void Replayer::On(uint32_t, const logev::FileRemoved& e) {
  if (e.failure.empty() && EndsWith(e.path, "fa.bin") && !faults_.faBinWritten) {
    s_.program.faBinPresent = true;
  }
}

void Replayer::On(uint32_t ms, const logev::MarkerWritten& e) {
  if (!e.failure.empty()) return;
  const std::string name = FileName(e.path);
  if (name == "update_go") {
    at_.updateGo = ms;
  } else if (name == "files_cp_ok_pc") {
    if (!run_.sd1Open) {
      run_.sd0Marked = true;
      at_.sd0Marker = ms;
    } else {
      run_.sd1Marked = true;
      at_.sd1Marker = ms;
    }
  }
}

void Replayer::On(uint32_t ms, const logev::WaitStarted& e) {
  wait_.startMs = ms;
  wait_.pollMs = std::min<uint32_t>(e.pollMs, 600000);
}

void Replayer::On(uint32_t ms, const logev::WaitEnded& e) {
  if (e.what == "Next") {
    // The user's Next: when the user most likely pressed it.
    if (!taken_.next) {
      taken_.next = true;
      s_.user.nextAfterMs = std::nullopt;
      if (e.met) s_.user.nextAfterMs = e.afterMs - SeenWithin(e.afterMs) / 2;
    }
    return;
  }
  const uint32_t at = e.met ? SeenAround(ms, e.afterMs) : ms;
  const auto delay = [&](uint32_t since) {
    return e.met ? std::optional<uint32_t>(Delay(at, since)) : std::nullopt;
  };
  if (e.what == "device drive gone") {
    if (e.met) at_.gone = at;
    SetOnce(s_.timing.restartDelayMs, delay(at_.updateGo), taken_.restart);
  } else if (e.what == "device drive back") {
    if (e.met) {
      run_.restarted = true;
      if (!taken_.reboot) s_.timing.rebootDelayMs = Delay(at, at_.gone);
      taken_.reboot = true;
    } else {
      Note("the device never came back after its restart; the scenario's device does after " +
           std::to_string(s_.timing.rebootDelayMs) + " ms");
    }
  } else if (e.what == "SD0 closed" && run_.sd0Marked) {
    at_.sd0Closed = at;
    SetOnce(s_.timing.sd0CloseDelayMs, delay(at_.sd0Marker), taken_.sd0Close);
  } else if (e.what == "SD1 opened") {
    if (e.met) {
      run_.sd1Open = true;
      at_.sd1Opened = at;
      run_.copiesOnDrive = 0;
      if (drives_.sd1Root.empty()) {
        drives_.sd1Root = drives_.listDrive;
        std::vector<std::string>& roots = drives_.roots;
        if (std::find(roots.begin(), roots.end(), drives_.sd1Root) == roots.end()) {
          roots.push_back(drives_.sd1Root);
        }
        if (drives_.sd1Root == roots.front()) s_.device.sameRoot = true;
        for (const logev::VolumeJudged& v : drives_.list) {
          if (v.root == drives_.sd1Root && v.label && *v.label != s_.device.label) {
            s_.device.sd1Label = v.label;
          }
        }
      }
    }
    SetOnce(s_.timing.sd1OpenDelayMs, delay(at_.sd0Closed), taken_.sd1Open);
  } else if (e.what == "SD1 writable") {
    SetOnce(s_.timing.sd1WritableDelayMs, delay(at_.sd1Opened), taken_.sd1Writable);
  } else if (e.what == "firmware-upgrade device" && run_.sd1Marked && !taken_.dfu) {
    taken_.dfu = true;
    if (e.met) {
      const uint32_t total = Delay(at, at_.sd1Marker);
      s_.timing.sd1CloseDelayMs = std::min<uint32_t>(s_.timing.sd1CloseDelayMs, total);
      s_.timing.dfuAppearsDelayMs = total - s_.timing.sd1CloseDelayMs;
    } else {
      s_.timing.dfuAppearsDelayMs.reset();
    }
  } else if (e.what == "firmware-upgrade device" && e.met && run_.number == 1 &&
             !drives_.sd0SeenMs) {
    s_.device.startMode = StartMode::kFirmwareUpgrade;
  }
}

void Replayer::On(uint32_t ms, const logev::LibraryAnswered& e) {
  if (StartsWith(e.call, "hidDfuUpgrade(")) {
    at_.upgrade = ms;
    if (e.result != 0) s_.faults.dfuStartFails = true;
  } else if (e.call == "hidDfuGetProgress()") {
    const long long percent = e.percent.value_or(0);
    if (!upgrade_.progressDone) upgrade_.progress.emplace_back(e.result, percent);
    // The device's progress rises steadily from the start of the upgrade, rounded down: the
    // smallest whole rate per second that reaches every value seen in its time.
    if (!upgrade_.progressDone && percent > 0 && percent < 100 && ms > at_.upgrade) {
      const long long elapsed = ms - at_.upgrade;
      const long long rate =
          std::clamp<long long>((percent * 1000 + elapsed - 1) / elapsed, 1, 100);
      if (!taken_.rate || rate > s_.timing.dfuProgressPerSecond) {
        s_.timing.dfuProgressPerSecond = static_cast<uint32_t>(rate);
      }
      taken_.rate = true;
    }
  } else if (e.call == "hidDfuGetResult()") {
    upgrade_.progressDone = !upgrade_.progress.empty();
    if (e.result == 0) {
      upgrade_.resultOk = true;
    } else {
      s_.faults.dfuResultFails = true;
    }
  } else if (e.call == "hidDfuDisconnect()") {
    upgrade_.progressDone = !upgrade_.progress.empty();
    if (e.result != 0) s_.faults.dfuDisconnectFails = true;
  }
}

// The drive the copies went to went away after `copies` of them.
void Replayer::DriveVanished(uint32_t copies) {
  faults_.vanished = true;
  s_.faults.vanishMidCopy =
      VanishMidCopy{run_.sd1Open ? SimDrive::kSd1 : SimDrive::kSd0, copies, std::nullopt};
}

void Replayer::On(uint32_t, const logev::Copied& e) {
  if (e.failure.empty()) {
    const std::string drive = CurrentDrive();
    if (!drive.empty() && StartsWith(e.to, drive)) ++run_.copiesOnDrive;
    return;
  }
  std::error_code error;
  const bool known = LoggedError(e.failure, error);
  if (!faults_.vanished && known && IsGone(error)) {
    DriveVanished(static_cast<uint32_t>(std::max(run_.copiesOnDrive, 1)));
    return;
  }
  if (faults_.vanished && known) return;  // the same gone drive
  if (!known) {
    Note("a copy failed with \"" + e.failure +
         "\", which the simulator cannot give: it fails with " +
         ScenarioErrorName(std::make_error_code(std::errc::io_error)));
    error = std::make_error_code(std::errc::io_error);
  }
  ++faults_.files[{"copy_file", PatternOnDrive(e.to, drives_.roots), ScenarioErrorName(error)}];
}

void Replayer::On(uint32_t, const logev::FolderCreated& e) {
  if (e.failure.empty() || e.path.find("__vantel_write_probe__") != std::string::npos) return;
  // A folder that cannot be made on a drive that just took copies: the drive went away.
  std::error_code error;
  const bool known = LoggedError(e.failure, error);
  if (!faults_.vanished && known && run_.copiesOnDrive > 0 && IsGone(error)) {
    DriveVanished(static_cast<uint32_t>(run_.copiesOnDrive));
  } else if (!faults_.vanished) {
    Note("a folder could not be made (" + e.path + ": FAILED: " + e.failure +
         "); the scenario makes it");
  }
}

void Replayer::On(uint32_t, const logev::Renamed& e) {
  if (e.failure.empty()) return;
  std::error_code error;
  if (!LoggedError(e.failure, error)) {
    Note("a rename failed with \"" + e.failure +
         "\", which the simulator cannot give: it fails with " +
         ScenarioErrorName(std::make_error_code(std::errc::device_or_resource_busy)));
    error = std::make_error_code(std::errc::device_or_resource_busy);
  }
  ++faults_.files[{"rename", PatternOnDrive(e.from, drives_.roots), ScenarioErrorName(error)}];
}

void Replayer::On(uint32_t, const logev::ReadBack& e) {
  if (e.outcome != ReadBackOutcome::kDiffers) return;
  ++faults_.corruptions[{PatternOnDrive(e.copy, drives_.roots), static_cast<uint32_t>(e.bytes)}];
}

void Replayer::Finish() {
  VolumeListEnds();
  // The drives the updater passed over: listed before the device's, or the device itself
  // when it never was taken.
  const std::vector<logev::VolumeJudged> firstList =
      drives_.firstList.value_or(std::vector<logev::VolumeJudged>{});
  if (drives_.sd0SeenMs) {
    s_.device.sd0AppearsAtMs = drives_.sd0SeenMs;
  } else if (!firstList.empty()) {
    const logev::VolumeJudged& device = firstList.back();
    s_.device.removable = device.removable;
    s_.device.label = device.label.value_or("");
    s_.device.sd0AppearsAtMs = std::nullopt;
    for (const logev::VolumeJudged& v : firstList) {
      if (v.root == device.root) s_.device.sd0AppearsAtMs = 0;
    }
  } else {
    s_.device.sd0AppearsAtMs = std::nullopt;
  }
  for (const logev::VolumeJudged& v : firstList) {
    const bool isDevice = (!drives_.roots.empty() && v.root == drives_.roots.front()) ||
                          (drives_.roots.empty() && &v == &firstList.back());
    if (isDevice) break;
    std::optional<std::string> label = v.label;
    if (label) {
      for (char& c : *label) {
        if (!IsPlainLabelChar(c)) c = '_';
      }
    }
    s_.device.extraVolumes.push_back({VolumeName(v.root), label, v.removable});
  }
  if (!upgrade_.progress.empty()) {
    bool highBits = false, overshoot = false, jumps = true, forty = false;
    long long last = 0;
    for (const auto& [raw, percent] : upgrade_.progress) {
      highBits |= raw > 255;
      overshoot |= raw == 200;
      jumps &= percent == 0 || percent == 40 || percent == 80 || percent == 100;
      forty |= percent == 40;
      last = percent;
    }
    s_.faults.dfuProgressStyle = highBits         ? ProgressStyle::kHighBits
                                 : overshoot      ? ProgressStyle::kOvershoot
                                 : jumps && forty ? ProgressStyle::kJumps
                                                  : ProgressStyle::kPlain;
    if (!upgrade_.resultOk && last < 100 && !s_.faults.dfuStartFails) {
      s_.faults.dfuProgressStuckAt = static_cast<uint32_t>(std::clamp<long long>(last, 0, 99));
      s_.faults.dfuResultFails = false;
    }
  }
  for (const auto& [key, count] : faults_.files) {
    FileFault fault;
    fault.op = std::get<0>(key) == "rename" ? FsOp::kRename : FsOp::kCopyFile;
    fault.pathPattern = std::get<1>(key);
    fault.times = count;
    ScenarioErrorFromName(std::get<2>(key), fault.error);
    s_.faults.fileFaults.push_back(fault);
  }
  if (s_.device.label.empty()) {
    Note(
        "the device's drive had no label; the scenario's is \"NO_LABEL\", which the updater "
        "passes over as well");
  }
  const std::string label = PlainName(s_.device.label, "NO_LABEL");
  if (label != s_.device.label && !s_.device.label.empty()) {
    Note("the device's label \"" + s_.device.label +
         "\" cannot name a folder; the scenario's is \"" + label + "\"");
  }
  s_.device.label = label;
  if (s_.device.sd1Label) s_.device.sd1Label = PlainName(*s_.device.sd1Label, "NO_LABEL");
  if (!IsKnownVersionFileName(s_.device.versionFile) && !s_.device.versionFile.empty()) {
    Note("the device's version file \"" + s_.device.versionFile +
         "\" is none the simulator knows; the scenario's device has none");
    s_.device.versionFile.clear();
  }
  for (const auto& [key, count] : faults_.corruptions) {
    s_.faults.corruptCopies.push_back({key.first, key.second, count});
  }
  // Messages that name a part missing from the package.
  for (const PackageCheck& check : PackagePreCheckTable) {
    if (std::find(s_.expect.messages.begin(), s_.expect.messages.end(), check.missingMessage) !=
        s_.expect.messages.end()) {
      s_.package.omit.insert(check.name);
    }
  }
}

}  // namespace

int ReplayRunLog(const std::vector<LoggedEvent>& events, Scenario& scenario,
                 std::vector<std::string>& notes, std::string& error) {
  scenario = Scenario{};
  scenario.user.endAnswers.clear();
  Replayer replay(scenario, notes);
  for (const LoggedEvent& e : events) replay.Event(e.ms, UnescapeLoggedText(e.text));
  replay.Finish();
  if (!replay.sawRun && !replay.libraryNotBound) {
    error = "the log shows no run of the update";
    return 0;
  }
  scenario.description = "Replayed from a run log.";
  return 1;
}

}  // namespace vantel3
