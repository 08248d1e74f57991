#include "replay/log_replay.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "dfu/dfu_binding.h"
#include "formats/device_version_file.h"
#include "replay/scenario_document.h"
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

// The number right after `prefix` in `text`, if there is one.
std::optional<long long> NumberAfter(std::string_view text, std::string_view prefix) {
  const std::size_t at = text.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string rest(text.substr(at + prefix.size()));
  char* end = nullptr;
  const long long value = std::strtoll(rest.c_str(), &end, 10);
  if (end == rest.c_str()) return std::nullopt;
  return value;
}

// The error after "FAILED: " in a logged line: its name ("io_error (Input/output error)"), or,
// in a log written before errors were named, the system's text. False when it is neither an
// error the scenario format can give nor such a text.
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

// The value of `key` in a one-line version file ("\"bt\":\"...\"").
std::optional<std::string> JsonValue(const std::string& text, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = text.find('"', at + start.size());
  if (end == std::string::npos) return std::nullopt;
  return text.substr(at + start.size(), end - at - start.size());
}

struct ListedVolume {
  std::string root;
  bool removable = false;
  std::optional<std::string> label;
  bool device = false;
};

// "volume ROOT removable|fixed \"LABEL\"|(no label): verdict".
std::optional<ListedVolume> ParseVolume(std::string_view text) {
  if (!StartsWith(text, "volume ")) return std::nullopt;
  text.remove_prefix(7);
  ListedVolume v;
  std::size_t kind = std::string_view::npos;
  for (std::string_view word : {std::string_view(" removable "), std::string_view(" fixed ")}) {
    const std::size_t at = text.find(word);
    if (at != std::string_view::npos && at < kind) {
      kind = at;
      v.removable = word == " removable ";
    }
  }
  if (kind == std::string_view::npos) return std::nullopt;
  v.root = std::string(text.substr(0, kind));
  std::string_view rest = text.substr(kind + (v.removable ? 11 : 7));
  // The verdicts of the drive search; a label may hold ": " itself.
  bool known = false;
  for (std::string_view verdict :
       {"device drive", "passed over: not removable", "passed over: no label",
        "passed over: label is not VANTEL3 or VO3",
        "passed over: an earlier volume is the device drive"}) {
    if (rest.size() > verdict.size() + 2 && EndsWith(rest, verdict) &&
        rest.substr(rest.size() - verdict.size() - 2, 2) == ": ") {
      v.device = verdict == "device drive";
      rest = rest.substr(0, rest.size() - verdict.size() - 2);
      known = true;
      break;
    }
  }
  if (!known) return std::nullopt;
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    v.label = std::string(rest.substr(1, rest.size() - 2));
  } else if (rest != "(no label)") {
    return std::nullopt;
  }
  return v;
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

class Replayer {
 public:
  Replayer(Scenario& s, std::vector<std::string>& notes) : s_(s), notes_(notes) {}

  void Event(uint32_t ms, const std::string& text);
  void Finish();
  bool sawRun = false;
  bool libraryNotBound = false;

 private:
  void Note(const std::string& line) {
    if (std::find(notes_.begin(), notes_.end(), line) == notes_.end()) notes_.push_back(line);
  }
  void VolumeListEnds();
  // How long before it was seen something may have happened: since the wait's poll before,
  // or since the wait began when it was seen at the first look.
  uint32_t SeenWithin(uint32_t waited) const { return std::min(waited, waitPollMs_); }
  // When it most likely happened: in the middle of that span. A replay that puts it there
  // lands between the same two looks on any clock, the virtual one included.
  uint32_t SeenAround(uint32_t ms, long long waited) const {
    const uint32_t span = SeenWithin(static_cast<uint32_t>(std::clamp<long long>(waited, 0, UINT32_MAX)));
    return ms - std::min(ms, span / 2);
  }
  static uint32_t Delay(uint32_t at, uint32_t since) { return at > since ? at - since : 0; }
  template <typename T>
  void SetOnce(std::optional<T>& field, std::optional<T> value, bool& done) {
    if (done) return;
    field = value;
    done = true;
  }

  Scenario& s_;
  std::vector<std::string>& notes_;
  int run_ = 0;
  uint32_t waitStartMs_ = 0;
  uint32_t waitPollMs_ = 0;

  // The volume list being read, and what the lists so far showed.
  bool inList_ = false;
  uint32_t listMs_ = 0;
  std::vector<ListedVolume> list_;
  bool sawFirstList_ = false;
  std::vector<ListedVolume> firstList_;
  std::string currentDrive_;
  std::vector<std::string> deviceRoots_;
  std::optional<uint32_t> sd0SeenMs_;

  bool versionRead_ = false;
  bool firstGeneration_ = false;
  bool gen2AfterRestart_ = false;

  // Times of the run under way, for the delays of the device's reactions.
  uint32_t updateGoMs_ = 0, goneMs_ = 0, sd0MarkerMs_ = 0, sd0ClosedMs_ = 0, sd1OpenedMs_ = 0,
           sd1MarkerMs_ = 0, upgradeMs_ = 0;
  bool sd0Marked_ = false, sd1Open_ = false, sd1Marked_ = false, restarted_ = false;
  bool restartSet_ = false, rebootSet_ = false, sd0CloseSet_ = false, sd1OpenSet_ = false,
       sd1WritableSet_ = false, dfuSet_ = false, nextSet_ = false, rateSet_ = false;
  std::string sd1Root_;
  int copiesOnDrive_ = 0;

  // The library's progress answers of the first upgrade.
  std::vector<std::pair<long long, long long>> progress_;  // raw value, percent
  bool progressDone_ = false;
  bool resultOk_ = false;

  std::map<FaultKey, uint32_t> faults_;
  std::map<std::pair<std::string, uint32_t>, uint32_t> corruptions_;
  bool vanished_ = false;
  bool faBinWritten_ = false;
};

void Replayer::VolumeListEnds() {
  if (!inList_) return;
  inList_ = false;
  if (!sawFirstList_ && !list_.empty()) {
    sawFirstList_ = true;
    firstList_ = list_;
  }
  for (const ListedVolume& v : list_) {
    if (!v.device) continue;
    if (std::find(deviceRoots_.begin(), deviceRoots_.end(), v.root) == deviceRoots_.end()) {
      deviceRoots_.push_back(v.root);
    }
    if (deviceRoots_.size() == 1 || v.root == deviceRoots_.front()) {
      if (!sd0SeenMs_) {
        sd0SeenMs_ = SeenAround(listMs_, listMs_ - std::min(listMs_, waitStartMs_));
        s_.device.label = v.label.value_or("");
        s_.device.removable = v.removable;
      }
    }
  }
}

void Replayer::Event(uint32_t ms, const std::string& text) {
  if (inList_ && !StartsWith(text, "volume ")) VolumeListEnds();

  if (StartsWith(text, "volume list changed: ")) {
    inList_ = true;
    listMs_ = ms;
    list_.clear();
    const std::size_t at = text.find(", device drive ");
    currentDrive_ = at == std::string::npos ? "" : text.substr(at + 15);
    if (currentDrive_ == "none") currentDrive_.clear();
    return;
  }
  if (inList_) {
    if (std::optional<ListedVolume> v = ParseVolume(text)) list_.push_back(*v);
    return;
  }

  if (StartsWith(text, "run ") && EndsWith(text, " started")) {
    sawRun = true;
    ++run_;
    sd0Marked_ = sd1Open_ = sd1Marked_ = restarted_ = false;
    copiesOnDrive_ = 0;
    return;
  }
  if (StartsWith(text, "library ") && EndsWith(text, " could not be bound")) {
    libraryNotBound = true;
    s_.package.omit.insert("libhiddfu.so");
    return;
  }
  // A Linux run that went on without the package's library: the replay leaves it out too.
  if (StartsWith(text, "library ") &&
      EndsWith(text, std::string(" missing: ") + kRunsWithoutLibraryNote)) {
    s_.package.omit.insert("libhiddfu.so");
    return;
  }
  if (StartsWith(text, "package entry ") && EndsWith(text, ": missing")) {
    // The package as the run found it: an entry it lacked is left out of the replay's too.
    std::string name = text.substr(14, text.size() - 14 - 9);
    if (name == kDfuLibraryFileName) name = "libhiddfu.so";  // the scenario's name for it
    for (const char* entry : kPackageEntryNames) {
      if (name == entry) s_.package.omit.insert(name);
    }
    return;
  }
  if (StartsWith(text, "package ")) {
    const std::size_t t = text.find(": target version \"");
    const std::size_t b = text.find("\", Bluetooth version \"");
    if (t != std::string::npos && b != std::string::npos && EndsWith(text, "\"")) {
      s_.package.targetVersion = text.substr(t + 18, b - t - 18);
      s_.package.btVersion = text.substr(b + 22, text.size() - b - 23);
    }
    return;
  }
  if (StartsWith(text, "wait ended: Next: ")) {
    if (!nextSet_) {
      nextSet_ = true;
      const std::optional<long long> after = NumberAfter(text, "condition met after ");
      s_.user.nextAfterMs = std::nullopt;
      if (after) {
        const uint32_t waited = static_cast<uint32_t>(std::clamp<long long>(*after, 0, UINT32_MAX));
        s_.user.nextAfterMs = waited - SeenWithin(waited) / 2;
      }
    }
    return;
  }
  if (text == "Retry" || text == "Exit") {
    s_.user.endAnswers.resize(std::max<std::size_t>(run_, 1), EndAnswer::kExit);
    s_.user.endAnswers[std::max(run_, 1) - 1] = text == "Retry" ? EndAnswer::kRetry : EndAnswer::kExit;
    return;
  }
  if (StartsWith(text, "message box: ")) {
    s_.expect.messages.push_back(text.substr(13));
    return;
  }
  if (StartsWith(text, "exit status ")) {
    const long long status = std::atoll(text.c_str() + 12);
    s_.expect.end = status == 0   ? ExpectedEnd::kSuccess
                    : status == 1 ? ExpectedEnd::kFailure
                                  : ExpectedEnd::kLibraryNotBound;
    return;
  }

  // The device's version files.
  if (StartsWith(text, "device first-generation version file ") && EndsWith(text, " found")) {
    if (!versionRead_) {
      versionRead_ = true;
      firstGeneration_ = true;
      s_.device.versionFile = FileName(text.substr(37, text.size() - 37 - 6));
    }
    return;
  }
  if (StartsWith(text, "device version file ") && text.find(" bytes): \"") != std::string::npos &&
      EndsWith(text, "\"")) {
    const std::size_t open = text.find(" bytes): \"");
    const std::size_t paren = text.rfind(" (", open);
    const std::string path = text.substr(20, paren - 20);
    const std::string content = text.substr(open + 10, text.size() - open - 11);
    if (!versionRead_) {
      // The file as the device had it before the program changed anything.
      versionRead_ = true;
      s_.device.versionFile = FileName(path);
      s_.device.versionText = content;
      if (auto fw = JsonValue(content, "fw")) s_.device.fw = *fw;
      if (auto bt = JsonValue(content, "bt")) s_.device.bt = *bt;
      if (auto df = JsonValue(content, "df")) s_.device.df = *df;
    } else if (firstGeneration_ && !gen2AfterRestart_) {
      // A first-generation device's new file after its restart: its own Bluetooth and "df".
      gen2AfterRestart_ = true;
      if (auto bt = JsonValue(content, "bt")) s_.device.bt = *bt;
      if (auto df = JsonValue(content, "df")) s_.device.df = *df;
    }
    return;
  }
  if (StartsWith(text, "device ") && text.find(": model ") != std::string::npos) {
    if (text.find("generation 0,") != std::string::npos && !versionRead_) {
      versionRead_ = true;
      s_.device.versionFile.clear();
    }
    if (restarted_ && text.find("generation 1,") != std::string::npos) {
      s_.faults.staysFirstGeneration = true;
    }
    return;
  }

  // The program folder's "fa.bin", there before the program wrote one.
  if (StartsWith(text, "program marker ")) {
    faBinWritten_ = true;
    return;
  }
  if (StartsWith(text, "remove ") && EndsWith(text, "fa.bin: ok") && !faBinWritten_) {
    s_.program.faBinPresent = true;
    return;
  }

  // Markers and the waits for the device's answers to them.
  if (StartsWith(text, "marker ") && EndsWith(text, " written: ok")) {
    const std::string path = text.substr(7, text.size() - 7 - 12);
    const std::string name = FileName(path);
    if (name == "update_go") {
      updateGoMs_ = ms;
    } else if (name == "files_cp_ok_pc") {
      if (!sd1Open_) {
        sd0Marked_ = true;
        sd0MarkerMs_ = ms;
      } else {
        sd1Marked_ = true;
        sd1MarkerMs_ = ms;
      }
    }
    return;
  }
  if (StartsWith(text, "wait started: ")) {
    waitStartMs_ = ms;
    waitPollMs_ = static_cast<uint32_t>(std::clamp<long long>(NumberAfter(text, ", poll ").value_or(0), 0, 600000));
    return;
  }
  if (StartsWith(text, "wait ended: ")) {
    const bool met = text.find(": condition met after ") != std::string::npos;
    const std::string what = text.substr(12, text.find(": ", 12) - 12);
    const uint32_t at = met ? SeenAround(ms, NumberAfter(text, "condition met after ").value_or(0)) : ms;
    if (what == "device drive gone") {
      if (met) goneMs_ = at;
      SetOnce(s_.timing.restartDelayMs,
              met ? std::optional<uint32_t>(Delay(at, updateGoMs_)) : std::nullopt, restartSet_);
    } else if (what == "device drive back") {
      if (met) {
        restarted_ = true;
        if (!rebootSet_) s_.timing.rebootDelayMs = Delay(at, goneMs_);
        rebootSet_ = true;
      } else {
        Note("the device never came back after its restart; the scenario's device does after " +
             std::to_string(s_.timing.rebootDelayMs) + " ms");
      }
    } else if (what == "SD0 closed" && sd0Marked_) {
      sd0ClosedMs_ = at;
      SetOnce(s_.timing.sd0CloseDelayMs,
              met ? std::optional<uint32_t>(Delay(at, sd0MarkerMs_)) : std::nullopt, sd0CloseSet_);
    } else if (what == "SD1 opened") {
      if (met) {
        sd1Open_ = true;
        sd1OpenedMs_ = at;
        copiesOnDrive_ = 0;
        if (sd1Root_.empty()) {
          sd1Root_ = currentDrive_;
          if (std::find(deviceRoots_.begin(), deviceRoots_.end(), sd1Root_) == deviceRoots_.end()) {
            deviceRoots_.push_back(sd1Root_);
          }
          if (!deviceRoots_.empty() && sd1Root_ == deviceRoots_.front()) s_.device.sameRoot = true;
          for (const ListedVolume& v : list_) {
            if (v.root == sd1Root_ && v.label && *v.label != s_.device.label) s_.device.sd1Label = v.label;
          }
        }
      }
      SetOnce(s_.timing.sd1OpenDelayMs,
              met ? std::optional<uint32_t>(Delay(at, sd0ClosedMs_)) : std::nullopt, sd1OpenSet_);
    } else if (what == "SD1 writable") {
      SetOnce(s_.timing.sd1WritableDelayMs,
              met ? std::optional<uint32_t>(Delay(at, sd1OpenedMs_)) : std::nullopt,
              sd1WritableSet_);
    } else if (what == "firmware-upgrade device" && sd1Marked_ && !dfuSet_) {
      dfuSet_ = true;
      if (met) {
        const uint32_t total = Delay(at, sd1MarkerMs_);
        s_.timing.sd1CloseDelayMs = std::min<uint32_t>(s_.timing.sd1CloseDelayMs, total);
        s_.timing.dfuAppearsDelayMs = total - s_.timing.sd1CloseDelayMs;
      } else {
        s_.timing.dfuAppearsDelayMs.reset();
      }
    } else if (what == "firmware-upgrade device" && met && run_ == 1 && !sd0SeenMs_) {
      s_.device.startMode = StartMode::kFirmwareUpgrade;
    }
    return;
  }

  // The library's answers.
  if (StartsWith(text, "library hidDfuUpgrade(")) {
    upgradeMs_ = ms;
    if (NumberAfter(text, ") = ").value_or(0) != 0) s_.faults.dfuStartFails = true;
    return;
  }
  if (StartsWith(text, "library hidDfuGetProgress() = ")) {
    const long long raw = NumberAfter(text, "() = ").value_or(0);
    const long long percent = NumberAfter(text, " (").value_or(0);
    if (!progressDone_) progress_.emplace_back(raw, percent);
    // The device's progress rises steadily from the start of the upgrade, rounded down: the
    // smallest whole rate per second that reaches every value seen in its time.
    if (!progressDone_ && percent > 0 && percent < 100 && ms > upgradeMs_) {
      const long long elapsed = ms - upgradeMs_;
      const long long rate = std::clamp<long long>((percent * 1000 + elapsed - 1) / elapsed, 1, 100);
      if (!rateSet_ || rate > s_.timing.dfuProgressPerSecond) {
        s_.timing.dfuProgressPerSecond = static_cast<uint32_t>(rate);
      }
      rateSet_ = true;
    }
    return;
  }
  if (StartsWith(text, "library hidDfuGetResult() = ")) {
    progressDone_ = !progress_.empty();
    if (NumberAfter(text, "() = ").value_or(0) == 0) {
      resultOk_ = true;
    } else {
      s_.faults.dfuResultFails = true;
    }
    return;
  }
  if (StartsWith(text, "library hidDfuDisconnect() = ")) {
    progressDone_ = !progress_.empty();
    if (NumberAfter(text, "() = ").value_or(0) != 0) s_.faults.dfuDisconnectFails = true;
    return;
  }

  // Copies, renames and read-backs that went wrong.
  // A copy whose source was missing was never tried: the package entries tell what it lacked.
  if (StartsWith(text, "copy ") &&
      text.find(": not started: source missing: ") != std::string::npos) {
    return;
  }
  if (StartsWith(text, "copy ")) {
    const std::size_t arrow = text.find(" -> ");
    const std::size_t failed = text.find(": FAILED: ");
    if (arrow == std::string::npos) return;
    const std::string to = text.substr(arrow + 4, (failed == std::string::npos ? text.rfind(": ") : failed) - arrow - 4);
    const std::string drive = sd1Open_ ? sd1Root_ : (deviceRoots_.empty() ? "" : deviceRoots_.front());
    if (failed == std::string::npos) {
      if (!drive.empty() && StartsWith(to, drive)) ++copiesOnDrive_;
      return;
    }
    const std::string message = text.substr(failed + 10);
    std::error_code error;
    const bool known = LoggedError(message, error);
    if (!vanished_ && known &&
        (error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device)) {
      vanished_ = true;
      s_.faults.vanishMidCopy = VanishMidCopy{sd1Open_ ? SimDrive::kSd1 : SimDrive::kSd0,
                                              static_cast<uint32_t>(std::max(copiesOnDrive_, 1)),
                                              std::nullopt};
      return;
    }
    if (vanished_ && known) return;  // the same gone drive
    if (!known) {
      Note("a copy failed with \"" + message +
           "\", which the simulator cannot give: it fails with " +
           ScenarioErrorName(std::make_error_code(std::errc::io_error)));
      error = std::make_error_code(std::errc::io_error);
    }
    ++faults_[{"copy_file", PatternOnDrive(to, deviceRoots_), ScenarioErrorName(error)}];
    return;
  }
  if (StartsWith(text, "create folder ") && text.find(": FAILED: ") != std::string::npos &&
      text.find("__vantel_write_probe__") == std::string::npos) {
    // A folder that cannot be made on a drive that just took copies: the drive went away.
    std::error_code error;
    const bool known = LoggedError(text.substr(text.find(": FAILED: ") + 10), error);
    if (!vanished_ && known && copiesOnDrive_ > 0 &&
        (error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device)) {
      vanished_ = true;
      s_.faults.vanishMidCopy = VanishMidCopy{sd1Open_ ? SimDrive::kSd1 : SimDrive::kSd0,
                                              static_cast<uint32_t>(copiesOnDrive_), std::nullopt};
    } else if (!vanished_) {
      Note("a folder could not be made (" + text.substr(14) + "); the scenario makes it");
    }
    return;
  }
  if (StartsWith(text, "rename ") && text.find(": FAILED: ") != std::string::npos) {
    const std::size_t arrow = text.find(" -> ");
    const std::size_t failed = text.find(": FAILED: ");
    if (arrow == std::string::npos) return;
    std::error_code error;
    const std::string message = text.substr(failed + 10);
    if (!LoggedError(message, error)) {
      Note("a rename failed with \"" + message +
           "\", which the simulator cannot give: it fails with " +
           ScenarioErrorName(std::make_error_code(std::errc::device_or_resource_busy)));
      error = std::make_error_code(std::errc::device_or_resource_busy);
    }
    ++faults_[{"rename", PatternOnDrive(text.substr(7, arrow - 7), deviceRoots_), ScenarioErrorName(error)}];
    return;
  }
  if (StartsWith(text, "read back ")) {
    const std::size_t at = text.find(": differs from the package after ");
    if (at == std::string::npos) return;
    const std::optional<long long> offset = NumberAfter(text, "package after ");
    ++corruptions_[{PatternOnDrive(text.substr(10, at - 10), deviceRoots_),
                    static_cast<uint32_t>(offset.value_or(0))}];
    return;
  }
}

void Replayer::Finish() {
  VolumeListEnds();
  // The drives the updater passed over: listed before the device's, or the device itself
  // when it never was taken.
  if (sd0SeenMs_) {
    s_.device.sd0AppearsAtMs = sd0SeenMs_;
  } else if (!firstList_.empty()) {
    const ListedVolume& device = firstList_.back();
    s_.device.removable = device.removable;
    s_.device.label = device.label.value_or("");
    s_.device.sd0AppearsAtMs = std::nullopt;
    for (const ListedVolume& v : firstList_) {
      if (v.root == device.root) s_.device.sd0AppearsAtMs = 0;
    }
  } else {
    s_.device.sd0AppearsAtMs = std::nullopt;
  }
  for (const ListedVolume& v : firstList_) {
    const bool isDevice = (!deviceRoots_.empty() && v.root == deviceRoots_.front()) ||
                          (deviceRoots_.empty() && &v == &firstList_.back());
    if (isDevice) break;
    std::optional<std::string> label = v.label;
    if (label) {
      for (char& c : *label) {
        if (!IsPlainLabelChar(c)) c = '_';
      }
    }
    s_.device.extraVolumes.push_back({VolumeName(v.root), label, v.removable});
  }
  if (!progress_.empty()) {
    bool highBits = false, overshoot = false, jumps = true, forty = false;
    long long last = 0;
    for (const auto& [raw, percent] : progress_) {
      highBits |= raw > 255;
      overshoot |= raw == 200;
      jumps &= percent == 0 || percent == 40 || percent == 80 || percent == 100;
      forty |= percent == 40;
      last = percent;
    }
    s_.faults.dfuProgressStyle = highBits    ? ProgressStyle::kHighBits
                                 : overshoot ? ProgressStyle::kOvershoot
                                 : jumps && forty ? ProgressStyle::kJumps
                                                  : ProgressStyle::kPlain;
    if (!resultOk_ && last < 100 && !s_.faults.dfuStartFails) {
      s_.faults.dfuProgressStuckAt = static_cast<uint32_t>(std::clamp<long long>(last, 0, 99));
      s_.faults.dfuResultFails = false;
    }
  }
  for (const auto& [key, count] : faults_) {
    FileFault fault;
    fault.op = std::get<0>(key) == "rename" ? FsOp::kRename : FsOp::kCopyFile;
    fault.pathPattern = std::get<1>(key);
    fault.times = count;
    ScenarioErrorFromName(std::get<2>(key), fault.error);
    s_.faults.fileFaults.push_back(fault);
  }
  if (s_.device.label.empty()) {
    Note("the device's drive had no label; the scenario's is \"NO_LABEL\", which the updater "
         "passes over as well");
  }
  const std::string label = PlainName(s_.device.label, "NO_LABEL");
  if (label != s_.device.label && !s_.device.label.empty()) {
    Note("the device's label \"" + s_.device.label + "\" cannot name a folder; the scenario's is \"" +
         label + "\"");
  }
  s_.device.label = label;
  if (s_.device.sd1Label) s_.device.sd1Label = PlainName(*s_.device.sd1Label, "NO_LABEL");
  if (!IsKnownVersionFileName(s_.device.versionFile) && !s_.device.versionFile.empty()) {
    Note("the device's version file \"" + s_.device.versionFile +
         "\" is none the simulator knows; the scenario's device has none");
    s_.device.versionFile.clear();
  }
  for (const auto& [key, count] : corruptions_) {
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
