/*
 * Turns a Scenario into indented JSON text. FormatScenario builds an insertion-ordered object one
 * section at a time, and Device, Timing and Faults supply the nested sections. Absent optionals
 * become JSON null, so keys stay in a fixed order. Enums become lower-case words, and error codes
 * become the format's names. ScenarioErrorName and ScenarioErrorFromMessage both walk
 * kScenarioErrorNames and resolve each name through ScenarioErrorFromName. The first matches a
 * code by value and the second by its message text.
 */
#include "replay/scenario_document.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace vantel3 {

namespace {

using nlohmann::ordered_json;

// Writes null rather than leaving the key out, so an unset field still shows up in the document in
// its place.
template <typename T>
ordered_json OrNull(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Compares the whole optional with each table entry, so an empty op matches only an entry whose
// value is empty. When nothing in kScenarioOpNames matches, the name is "any".
const char* OpName(const std::optional<FsOp>& op) {
  for (const auto& [name, value] : kScenarioOpNames) {
    if (value == op) return name;
  }
  return "any";
}

// kPlain breaks out to the shared return below, so the fallback also covers any value outside the
// listed enumerators.
const char* ProgressStyleName(ProgressStyle style) {
  switch (style) {
    case ProgressStyle::kHighBits:
      return "high_bits";
    case ProgressStyle::kJumps:
      return "jumps";
    case ProgressStyle::kOvershoot:
      return "overshoot";
    case ProgressStyle::kPlain:
      break;
  }
  return "plain";
}

ordered_json Device(const DeviceScenario& d) {
  ordered_json j;
  // An empty version file name is written as the word "none", not as an empty string.
  j["versionFile"] = d.versionFile.empty() ? std::string("none") : d.versionFile;
  j["fw"] = d.fw;
  j["bt"] = d.bt;
  j["df"] = d.df;
  j["versionText"] = OrNull(d.versionText);
  j["label"] = d.label;
  j["sd1Label"] = OrNull(d.sd1Label);
  j["removable"] = d.removable;
  j["startMode"] = d.startMode == StartMode::kFirmwareUpgrade ? "firmware_upgrade" : "normal";
  j["sd0AppearsAtMs"] = OrNull(d.sd0AppearsAtMs);
  j["sameRoot"] = d.sameRoot;
  // Set to an empty object before the loop, so a device without files still gets {} rather than
  // null.
  j["sd0Files"] = ordered_json::object();
  for (const auto& [path, content] : d.sd0Files) j["sd0Files"][path] = content;
  j["sd1Files"] = ordered_json::object();
  for (const auto& [path, content] : d.sd1Files) j["sd1Files"][path] = content;
  // Started as an empty array for the same reason: no extra volumes dumps as [].
  j["extraVolumes"] = ordered_json::array();
  for (const ExtraVolume& v : d.extraVolumes) {
    j["extraVolumes"].push_back(
        {{"name", v.name}, {"label", OrNull(v.label)}, {"removable", v.removable}});
  }
  return j;
}

ordered_json Timing(const DeviceTiming& t) {
  // Each two-element pair whose first member is a string makes this list an object, kept in the
  // listed order. The optional delays write null when unset, and the rest are always numbers.
  return {{"restartDelayMs", OrNull(t.restartDelayMs)},
          {"rebootDelayMs", t.rebootDelayMs},
          {"sd0CloseDelayMs", OrNull(t.sd0CloseDelayMs)},
          {"sd1OpenDelayMs", OrNull(t.sd1OpenDelayMs)},
          {"sd1WritableDelayMs", OrNull(t.sd1WritableDelayMs)},
          {"sd1CloseDelayMs", t.sd1CloseDelayMs},
          {"dfuAppearsDelayMs", OrNull(t.dfuAppearsDelayMs)},
          {"selfUpdateMs", t.selfUpdateMs},
          {"dfuRebootDelayMs", t.dfuRebootDelayMs},
          {"dfuProgressPerSecond", t.dfuProgressPerSecond}};
}

ordered_json Faults(const DeviceFaults& f) {
  ordered_json j;
  j["staysFirstGeneration"] = f.staysFirstGeneration;
  j["sd1ReadOnlyError"] = ScenarioErrorName(f.sd1ReadOnlyError);
  j["dfuStartFails"] = f.dfuStartFails;
  j["dfuResultFails"] = f.dfuResultFails;
  j["dfuDisconnectFails"] = f.dfuDisconnectFails;
  j["dfuProgressStuckAt"] = OrNull(f.dfuProgressStuckAt);
  j["dfuProgressStyle"] = ProgressStyleName(f.dfuProgressStyle);
  j["sd0AfterRestore"] = f.sd0AfterRestore;
  if (f.vanishMidCopy) {
    // Any drive other than kSd0 is written as "sd1".
    j["vanishMidCopy"] = {{"drive", f.vanishMidCopy->drive == SimDrive::kSd0 ? "sd0" : "sd1"},
                          {"afterCopies", f.vanishMidCopy->afterCopies},
                          {"returnsAfterMs", OrNull(f.vanishMidCopy->returnsAfterMs)}};
  } else {
    j["vanishMidCopy"] = nullptr;
  }
  j["fileFaults"] = ordered_json::array();
  for (const FileFault& fault : f.fileFaults) {
    // An error with no format name is written as an empty string, since ScenarioErrorName returns
    // one for it.
    j["fileFaults"].push_back({{"op", OpName(fault.op)},
                               {"path", fault.pathPattern},
                               {"times", OrNull(fault.times)},
                               {"error", ScenarioErrorName(fault.error)}});
  }
  j["corruptCopies"] = ordered_json::array();
  for (const CopyCorruption& c : f.corruptCopies) {
    j["corruptCopies"].push_back(
        {{"path", c.pathPattern}, {"offset", c.offset}, {"times", OrNull(c.times)}});
  }
  return j;
}

// Returns nullptr for kUnstated and for any value outside the enum. FormatScenario uses that
// nullptr to leave "expect" out.
const char* EndName(ExpectedEnd end) {
  switch (end) {
    case ExpectedEnd::kSuccess:
      return "success";
    case ExpectedEnd::kFailure:
      return "failure";
    case ExpectedEnd::kLibraryNotBound:
      return "library_not_bound";
    case ExpectedEnd::kUnstated:
      break;
  }
  return nullptr;
}

}  // namespace

// Resolves each known name and compares whole error_codes, category and value alike. The first
// match in table order wins, and an unknown code gives an empty string.
std::string ScenarioErrorName(const std::error_code& error) {
  for (const char* name : kScenarioErrorNames) {
    std::error_code known;
    if (ScenarioErrorFromName(name, known) && error == known) return name;
  }
  return {};
}

// Matches by message text alone, so of two codes with the same message the earlier in the table is
// returned. On 0, `error` is left untouched.
int ScenarioErrorFromMessage(const std::string& message, std::error_code& error) {
  for (const char* name : kScenarioErrorNames) {
    std::error_code candidate;
    if (ScenarioErrorFromName(name, candidate) && candidate.message() == message) {
      error = candidate;
      return 1;
    }
  }
  return 0;
}

std::string FormatScenario(const Scenario& s) {
  ordered_json j;
  j["description"] = s.description;
  // The format takes an expectation only with its end.
  if (const char* end = EndName(s.expect.end)) {
    j["expect"] = {{"end", end}, {"messages", s.expect.messages}};
  }
  j["device"] = Device(s.device);
  j["timing"] = Timing(s.timing);
  j["faults"] = Faults(s.faults);
  j["package"] = {{"targetVersion", s.package.targetVersion},
                  {"btVersion", s.package.btVersion},
                  {"firmwareDfuBtVersion", OrNull(s.package.firmwareDfuBtVersion)},
                  {"omit", s.package.omit}};
  j["program"] = {{"faBinPresent", s.program.faBinPresent}};
  // Built as an explicit array, so a scenario with no end answers still dumps as [].
  ordered_json answers = ordered_json::array();
  for (EndAnswer a : s.user.endAnswers)
    answers.push_back(a == EndAnswer::kRetry ? "retry" : "exit");
  j["user"] = {{"nextAfterMs", OrNull(s.user.nextAfterMs)}, {"endAnswers", answers}};
  // Replaced, not escaped: a device's own text may hold any bytes.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vantel3
