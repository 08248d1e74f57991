/*
 * Turns a JSON scenario document into a Scenario, starting from the struct defaults and
 * overwriting only the keys that are present. Each JSON object is walked by an ObjectReader, which
 * takes the known keys one by one and finally rejects any key left over. A bad value throws a
 * ScenarioError whose text is a dotted place, such as faults.fileFaults[0].times, followed by what
 * is wrong. ParseScenario runs the section parsers in a fixed order, catches that error and the
 * JSON library's errors, and returns 1 or 0. LoadScenarioFile adds a 1 MiB size cap and puts the
 * file's path in front of any error.
 */
#include "sim/scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "platform/error_names.h"

namespace vantel3 {

namespace {

using nlohmann::json;

// 1048576 bytes. LoadScenarioFile asks for one byte more, so that a longer file can be told apart
// from one exactly at the limit.
constexpr std::size_t kMaxScenarioBytes = std::size_t{1024} * 1024;

// Thrown inside this unit only; ParseScenario turns it into its error text.
struct ScenarioError {
  // Already the full text with the place first, e.g. "timing.dfuProgressPerSecond: must be between
  // 1 and 100".
  std::string message;
};

// Joins the place and the complaint with ": ". It never returns, which lets value readers such as
// AsMs end with it instead of with a return.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ScenarioError{where + ": " + what};
}

// One JSON object whose keys must all be known: each reader takes its key, and Finish()
// rejects whatever is left, so a misspelt knob is an error rather than silently ignored.
class ObjectReader {
 public:
  // Keeps a reference to value, so the json must outlive the reader. A non-object fails at once
  // with the place alone, e.g. "user: must be an object". unread_ starts with every key in the
  // object's iteration order, and that order decides which leftover Finish names.
  ObjectReader(const json& value, std::string where) : value_(value), where_(std::move(where)) {
    if (!value_.is_object()) Fail(where_, "must be an object");
    for (auto it = value_.begin(); it != value_.end(); ++it) unread_.push_back(it.key());
  }

  // Returns null both for a key the object lacks and for one already taken, so a second Take of
  // the same key sees nothing. Removing the key from unread_ is what keeps it out of Finish's
  // complaint.
  const json* Take(const char* key) {
    auto it = std::find(unread_.begin(), unread_.end(), key);
    if (it == unread_.end()) return nullptr;
    unread_.erase(it);
    return &value_.at(key);
  }
  // Builds the place of a member for error text: where "timing" and key "rebootDelayMs" give
  // "timing.rebootDelayMs".
  std::string Where(const char* key) const { return where_ + "." + key; }

  void String(const char* key, std::string& out) {
    if (const json* v = Take(key)) out = AsString(*v, Where(key));
  }
  // null clears the optional, while an absent key leaves the default untouched. Any other
  // non-string value fails.
  void OptionalString(const char* key, std::optional<std::string>& out) {
    if (const json* v = Take(key)) {
      if (v->is_null()) {
        out.reset();
      } else {
        out = AsString(*v, Where(key));
      }
    }
  }
  // Only JSON true or false is accepted; "yes" or a 0/1 number fails.
  void Bool(const char* key, bool& out) {
    if (const json* v = Take(key)) {
      if (!v->is_boolean()) Fail(Where(key), "must be true or false");
      out = v->get<bool>();
    }
  }
  // An absent key keeps the default. null is not accepted here and fails as "must be a whole
  // number".
  void Ms(const char* key, uint32_t& out) {
    if (const json* v = Take(key)) out = AsMs(*v, Where(key));
  }
  // A number, or null for "never".
  void MsOrNever(const char* key, std::optional<uint32_t>& out) {
    // null resets the value to nullopt, which means never.
    if (const json* v = Take(key)) {
      if (v->is_null()) {
        out.reset();
      } else {
        out = AsMs(*v, Where(key));
      }
    }
  }
  // Call this after every Take on the object. The first unread key is reported, e.g. "timing:
  // unknown key "sd0CloseDelay"".
  void Finish() const {
    if (!unread_.empty()) Fail(where_, "unknown key \"" + unread_.front() + "\"");
  }

  static std::string AsString(const json& v, const std::string& where) {
    if (!v.is_string()) Fail(where, "must be a string");
    return v.get<std::string>();
  }
  static uint32_t AsMs(const json& v, const std::string& where) {
    // 1.5 and "3000" fail as not whole numbers. -1 is an integer but signed, so it skips the
    // unsigned branch and gets the range message, as does 4294967296. 4294967295 is the largest
    // value accepted.
    if (!v.is_number_integer()) Fail(where, "must be a whole number");
    if (v.is_number_unsigned()) {
      const auto n = v.get<uint64_t>();
      if (n <= UINT32_MAX) return static_cast<uint32_t>(n);
    }
    Fail(where, "must be between 0 and 4294967295");
  }

 private:
  const json& value_;
  std::string where_;
  std::vector<std::string> unread_;
};

// Maps a JSON string to the value paired with it, comparing case-sensitively in table order. The
// list of allowed names is built during the scan, so on a miss it holds every name, e.g. "maybe"
// for startMode gives ""maybe" is not one of normal, firmware_upgrade".
template <typename T, std::size_t N>
T Choose(const json& v, const std::string& where,
         const std::array<std::pair<const char*, T>, N>& choices) {
  const std::string text = ObjectReader::AsString(v, where);
  std::string allowed;
  for (const auto& [name, value] : choices) {
    if (text == name) return value;
    allowed += allowed.empty() ? "" : ", ";
    allowed += name;
  }
  Fail(where, "\"" + text + "\" is not one of " + allowed);
}

}  // namespace

// A name must appear in this list to be accepted, whatever ErrorFromName itself knows.
const std::array<const char*, 9> kScenarioErrorNames = {
    "permission_denied",
    "device_or_resource_busy",
    "read_only_file_system",
    "no_such_file_or_directory",
    "io_error",
    "no_space_on_device",
    "file_exists",
    "directory_not_empty",
    "no_such_device",
};

// Returns ErrorFromName's result for a listed name, and 0 for any other name without touching
// error.
int ScenarioErrorFromName(const std::string& name, std::error_code& error) {
  for (const char* known : kScenarioErrorNames) {
    if (name == known) return ErrorFromName(name, error);
  }
  return 0;
}

namespace {

// Converts a listed error name to an error_code, or fails with all nine names in the message.
std::error_code ErrorCode(const json& v, const std::string& where) {
  const std::string text = ObjectReader::AsString(v, where);
  std::error_code error;
  if (ScenarioErrorFromName(text, error)) return error;
  std::string allowed;
  for (const char* name : kScenarioErrorNames) {
    allowed += allowed.empty() ? "" : ", ";
    allowed += name;
  }
  Fail(where, "\"" + text + "\" is not one of " + allowed);
}

}  // namespace

// "any" maps to nullopt, which a FileFault treats as every operation. Choose returns the optional
// as it is.
const std::array<std::pair<const char*, std::optional<FsOp>>, 13> kScenarioOpNames = {{
    {"any", std::nullopt},
    {"status", FsOp::kStatus},
    {"list_directory", FsOp::kListDirectory},
    {"create_directory", FsOp::kCreateDirectory},
    {"remove_directory", FsOp::kRemoveDirectory},
    {"remove_file", FsOp::kRemoveFile},
    {"rename", FsOp::kRename},
    {"copy_file", FsOp::kCopyFile},
    {"read_file", FsOp::kReadFile},
    {"write_file", FsOp::kWriteFile},
    {"flush_file", FsOp::kFlushFile},
    {"sync_file_system", FsOp::kSyncFileSystem},
    {"open_for_reading", FsOp::kOpenForReading},
}};

namespace {

const std::array<std::pair<const char*, SimDrive>, 2> kDriveNames = {{
    {"sd0", SimDrive::kSd0},
    {"sd1", SimDrive::kSd1},
}};

// The two columns are equal except for "none", which maps to the empty string (no version file).
const std::array<std::pair<const char*, std::string>, 6> kVersionFileNames = {{
    {"vo3_ver2", "vo3_ver2"},
    {"ru3r_ver2", "ru3r_ver2"},
    {"vo3_ver", "vo3_ver"},
    {"ru3r_ver", "ru3r_ver"},
    {"vt_ver", "vt_ver"},
    {"none", ""},
}};

bool IsPlainText(const std::string& text) {
  // Also true for the empty string; IsPlainName adds the rule that a name is not empty.
  return std::all_of(text.begin(), text.end(), IsPlainLabelChar);
}

// A name the workspace can make a folder of on every system.
bool IsPlainName(const std::string& name) {
  // Rejects "", "." and "..", on top of the characters IsPlainLabelChar forbids.
  return !name.empty() && name != "." && name != ".." && IsPlainText(name);
}

// Replaces the whole map rather than merging into the defaults. An empty key, a leading or
// trailing "/" or a ".." segment fails. Wrapping the key in slashes lets one search find ".." at
// the start, the middle and the end: "../escape" becomes "/../escape/". A name that merely
// contains dots, such as "a..b", passes.
void ParseFiles(const json& v, const std::string& where, std::map<std::string, std::string>& out) {
  if (!v.is_object()) Fail(where, "must be an object of path: content");
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& path = it.key();
    // Relative, without "..": the files stay on their drive.
    if (path.empty() || path.front() == '/' || path.back() == '/' ||
        ("/" + path + "/").find("/../") != std::string::npos) {
      Fail(where, "\"" + path + "\" is not a relative path on the drive");
    }
    // A non-string content fails with the path added to the place, e.g.
    // device.sd0Files.Music/a.mp3.
    out[path] = ObjectReader::AsString(it.value(), where + "." + path);
  }
}

// Keys that are left out keep the DeviceScenario defaults.
void ParseDevice(const json& v, DeviceScenario& d) {
  ObjectReader r(v, "device");
  if (const json* f = r.Take("versionFile")) {
    d.versionFile = Choose(*f, r.Where("versionFile"), kVersionFileNames);
  }
  r.String("fw", d.fw);
  r.String("bt", d.bt);
  r.String("df", d.df);
  r.OptionalString("versionText", d.versionText);
  r.String("label", d.label);
  r.OptionalString("sd1Label", d.sd1Label);
  r.Bool("removable", d.removable);
  if (const json* m = r.Take("startMode")) {
    d.startMode = Choose(*m, r.Where("startMode"),
                         std::array<std::pair<const char*, StartMode>, 2>{{
                             {"normal", StartMode::kNormal},
                             {"firmware_upgrade", StartMode::kFirmwareUpgrade},
                         }});
  }
  r.MsOrNever("sd0AppearsAtMs", d.sd0AppearsAtMs);
  r.Bool("sameRoot", d.sameRoot);
  if (const json* f = r.Take("sd0Files")) ParseFiles(*f, r.Where("sd0Files"), d.sd0Files);
  if (const json* f = r.Take("sd1Files")) ParseFiles(*f, r.Where("sd1Files"), d.sd1Files);
  // A given list replaces the default. Each element gets its own reader, so a misspelt key is
  // placed as device.extraVolumes[2].
  if (const json* list = r.Take("extraVolumes")) {
    const std::string where = r.Where("extraVolumes");
    if (!list->is_array()) Fail(where, "must be a list");
    d.extraVolumes.clear();
    for (std::size_t i = 0; i < list->size(); ++i) {
      ObjectReader e((*list)[i], where + "[" + std::to_string(i) + "]");
      ExtraVolume volume;
      e.String("name", volume.name);
      e.OptionalString("label", volume.label);
      e.Bool("removable", volume.removable);
      // Finish runs before the name checks, so an unknown key is reported ahead of a bad name.
      e.Finish();
      // name defaults to empty, so an element without "name" fails here.
      if (!IsPlainName(volume.name)) {
        Fail(e.Where("name"),
             "must be a plain folder name (no \"/\", \"\\\", \":\" or control "
             "characters, not \".\" or \"..\")");
      }
      // A label may be null or empty, but it must not hold separators, ":" or control characters.
      // Unlike a name, it is not held to IsPlainName.
      if (volume.label && !IsPlainText(*volume.label)) {
        Fail(e.Where("label"), "must not hold \"/\", \"\\\", \":\" or control characters");
      }
      d.extraVolumes.push_back(std::move(volume));
    }
  }
  // The label checks come after Finish, so an unknown key wins over a bad label.
  r.Finish();
  // label is always checked, its default included. sd1Label is checked only when it is set; unset
  // yields nullptr and is skipped.
  for (const char* key : {"label", "sd1Label"}) {
    const std::string* label = key == std::string_view("label") ? &d.label
                               : d.sd1Label                     ? &*d.sd1Label
                                                                : nullptr;
    if (label != nullptr && !IsPlainName(*label)) {
      Fail(r.Where(key),
           "must be a plain folder name (it names the drive's folder): no \"/\", \"\\\", \":\" or "
           "control characters, not empty, \".\" or \"..\"");
    }
  }
}

// The keys with nullopt-capable fields accept null for never; plain uint32 fields reject null.
void ParseTiming(const json& v, DeviceTiming& t) {
  ObjectReader r(v, "timing");
  r.MsOrNever("restartDelayMs", t.restartDelayMs);
  r.Ms("rebootDelayMs", t.rebootDelayMs);
  r.MsOrNever("sd0CloseDelayMs", t.sd0CloseDelayMs);
  r.MsOrNever("sd1OpenDelayMs", t.sd1OpenDelayMs);
  r.MsOrNever("sd1WritableDelayMs", t.sd1WritableDelayMs);
  r.Ms("sd1CloseDelayMs", t.sd1CloseDelayMs);
  r.MsOrNever("dfuAppearsDelayMs", t.dfuAppearsDelayMs);
  r.Ms("selfUpdateMs", t.selfUpdateMs);
  r.Ms("dfuRebootDelayMs", t.dfuRebootDelayMs);
  r.Ms("dfuProgressPerSecond", t.dfuProgressPerSecond);
  r.Finish();
  // Checked after Finish on the resulting value, so the default 25 passes while 0 or 101 fails.
  if (t.dfuProgressPerSecond < 1 || t.dfuProgressPerSecond > 100) {
    Fail("timing.dfuProgressPerSecond", "must be between 1 and 100");
  }
}

void ParseFaults(const json& v, DeviceFaults& f) {
  ObjectReader r(v, "faults");
  r.Bool("staysFirstGeneration", f.staysFirstGeneration);
  if (const json* e = r.Take("sd1ReadOnlyError")) {
    f.sd1ReadOnlyError = ErrorCode(*e, r.Where("sd1ReadOnlyError"));
  }
  r.Bool("dfuStartFails", f.dfuStartFails);
  r.Bool("dfuResultFails", f.dfuResultFails);
  r.Bool("dfuDisconnectFails", f.dfuDisconnectFails);
  r.MsOrNever("dfuProgressStuckAt", f.dfuProgressStuckAt);
  // null leaves the value unset; any set value of 100 or more fails.
  if (f.dfuProgressStuckAt && *f.dfuProgressStuckAt > 99) {
    Fail(r.Where("dfuProgressStuckAt"), "must be between 0 and 99, or null");
  }
  if (const json* s = r.Take("dfuProgressStyle")) {
    f.dfuProgressStyle = Choose(*s, r.Where("dfuProgressStyle"),
                                std::array<std::pair<const char*, ProgressStyle>, 4>{{
                                    {"plain", ProgressStyle::kPlain},
                                    {"high_bits", ProgressStyle::kHighBits},
                                    {"jumps", ProgressStyle::kJumps},
                                    {"overshoot", ProgressStyle::kOvershoot},
                                }});
  }
  r.Bool("sd0AfterRestore", f.sd0AfterRestore);
  if (const json* m = r.Take("vanishMidCopy")) {
    if (m->is_null()) {
      f.vanishMidCopy.reset();
    } else {
      // A fresh VanishMidCopy, so keys that are left out take the struct defaults (sd1, one copy,
      // never returns) rather than any earlier value.
      ObjectReader mr(*m, r.Where("vanishMidCopy"));
      VanishMidCopy vanish;
      if (const json* d = mr.Take("drive"))
        vanish.drive = Choose(*d, mr.Where("drive"), kDriveNames);
      mr.Ms("afterCopies", vanish.afterCopies);
      mr.MsOrNever("returnsAfterMs", vanish.returnsAfterMs);
      mr.Finish();
      // 0 passes AsMs but fails here.
      if (vanish.afterCopies < 1) Fail(mr.Where("afterCopies"), "must be at least 1");
      f.vanishMidCopy = vanish;
    }
  }
  if (const json* list = r.Take("fileFaults")) {
    const std::string where = r.Where("fileFaults");
    if (!list->is_array()) Fail(where, "must be a list");
    // The list replaces the defaults. An empty object {} yields a fault with every default: any
    // operation, path "*", once, device_or_resource_busy.
    f.fileFaults.clear();
    for (std::size_t i = 0; i < list->size(); ++i) {
      ObjectReader fr((*list)[i], where + "[" + std::to_string(i) + "]");
      FileFault fault;
      if (const json* op = fr.Take("op")) fault.op = Choose(*op, fr.Where("op"), kScenarioOpNames);
      fr.String("path", fault.pathPattern);
      fr.MsOrNever("times", fault.times);
      // times must be null (every call) or 1 to 2147483647. 0 and values above INT32_MAX fail,
      // even though AsMs allows up to 4294967295.
      if (fault.times && *fault.times == 0) Fail(fr.Where("times"), "must be at least 1, or null");
      if (fault.times && *fault.times > INT32_MAX) Fail(fr.Where("times"), "is too large");
      if (const json* e = fr.Take("error")) fault.error = ErrorCode(*e, fr.Where("error"));
      fr.Finish();
      f.fileFaults.push_back(std::move(fault));
    }
  }
  if (const json* list = r.Take("corruptCopies")) {
    const std::string where = r.Where("corruptCopies");
    if (!list->is_array()) Fail(where, "must be a list");
    // Same times rule as fileFaults. offset takes any uint32 value.
    f.corruptCopies.clear();
    for (std::size_t i = 0; i < list->size(); ++i) {
      ObjectReader cr((*list)[i], where + "[" + std::to_string(i) + "]");
      CopyCorruption corruption;
      cr.String("path", corruption.pathPattern);
      cr.Ms("offset", corruption.offset);
      cr.MsOrNever("times", corruption.times);
      if (corruption.times && *corruption.times == 0) {
        Fail(cr.Where("times"), "must be at least 1, or null");
      }
      if (corruption.times && *corruption.times > INT32_MAX)
        Fail(cr.Where("times"), "is too large");
      cr.Finish();
      f.corruptCopies.push_back(std::move(corruption));
    }
  }
  r.Finish();
}

void ParsePackage(const json& v, PackageScenario& p) {
  ObjectReader r(v, "package");
  r.String("targetVersion", p.targetVersion);
  r.String("btVersion", p.btVersion);
  r.OptionalString("firmwareDfuBtVersion", p.firmwareDfuBtVersion);
  if (const json* list = r.Take("omit")) {
    const std::string where = r.Where("omit");
    if (!list->is_array()) Fail(where, "must be a list");
    p.omit.clear();
    // Names must match kPackageEntryNames exactly, case included ("daisy" fails). A repeated name
    // collapses in the set.
    for (const json& entry : *list) {
      const std::string name = ObjectReader::AsString(entry, where);
      const auto* known = std::find_if(std::begin(kPackageEntryNames), std::end(kPackageEntryNames),
                                       [&](const char* n) { return name == n; });
      if (known == std::end(kPackageEntryNames)) {
        Fail(where, "\"" + name + "\" is not a package entry");
      }
      p.omit.insert(name);
    }
  }
  r.Finish();
  // Only these two versions are checked for "\r" or "\n", and the error names the section rather
  // than the key.
  for (const std::string* version : {&p.targetVersion, &p.btVersion}) {
    if (version->find_first_of("\r\n") != std::string::npos) {
      Fail("package", "a version must not hold a line break");
    }
  }
}

void ParseUser(const json& v, SimulatedUser& u) {
  ObjectReader r(v, "user");
  r.MsOrNever("nextAfterMs", u.nextAfterMs);
  if (const json* list = r.Take("endAnswers")) {
    const std::string where = r.Where("endAnswers");
    if (!list->is_array()) Fail(where, "must be a list");
    u.endAnswers.clear();
    // Each answer must be "retry" or "exit". Errors carry the list's place without an index.
    for (const json& answer : *list) {
      u.endAnswers.push_back(Choose(answer, where,
                                    std::array<std::pair<const char*, EndAnswer>, 2>{{
                                        {"retry", EndAnswer::kRetry},
                                        {"exit", EndAnswer::kExit},
                                    }}));
    }
  }
  r.Finish();
}

void ParseExpectation(const json& v, ScenarioExpectation& e) {
  ObjectReader r(v, "expect");
  // end is the one required key. It is taken before the others, so a missing end is reported even
  // when other keys are wrong.
  const json* end = r.Take("end");
  if (end == nullptr) Fail("expect", "must name its \"end\"");
  e.end = Choose(*end, r.Where("end"),
                 std::array<std::pair<const char*, ExpectedEnd>, 3>{{
                     {"success", ExpectedEnd::kSuccess},
                     {"failure", ExpectedEnd::kFailure},
                     {"library_not_bound", ExpectedEnd::kLibraryNotBound},
                 }});
  if (const json* list = r.Take("messages")) {
    const std::string where = r.Where("messages");
    if (!list->is_array()) Fail(where, "must be a list");
    // Messages are appended without clearing; the Scenario is fresh here, so the list starts
    // empty.
    for (const json& message : *list) e.messages.push_back(ObjectReader::AsString(message, where));
  }
  r.Finish();
}

}  // namespace

// Fills a local Scenario and moves it into out only after every check has passed, so on any
// failure out is not assigned.
int ParseScenario(std::string_view text, Scenario& out, std::string& error) {
  try {
    // Empty text or an unterminated object throws a json exception, which is caught below.
    const json document = json::parse(text.begin(), text.end());
    Scenario scenario;
    ObjectReader r(document, "scenario");
    r.String("description", scenario.description);
    if (const json* v = r.Take("expect")) ParseExpectation(*v, scenario.expect);
    if (const json* v = r.Take("device")) ParseDevice(*v, scenario.device);
    if (const json* v = r.Take("timing")) ParseTiming(*v, scenario.timing);
    if (const json* v = r.Take("faults")) ParseFaults(*v, scenario.faults);
    if (const json* v = r.Take("package")) ParsePackage(*v, scenario.package);
    // The program section has one key and is read inline with the same leftover check.
    if (const json* v = r.Take("program")) {
      ObjectReader pr(*v, "program");
      pr.Bool("faBinPresent", scenario.program.faBinPresent);
      pr.Finish();
    }
    if (const json* v = r.Take("user")) ParseUser(*v, scenario.user);
    // Top-level leftovers are reported only after every known section has parsed.
    r.Finish();
    out = std::move(scenario);
    return 1;
  } catch (const ScenarioError& e) {
    error = e.message;
  } catch (const json::exception& e) {
    error = std::string("not a valid scenario document: ") + e.what();
  } catch (const std::exception& e) {
    // Any other standard exception keeps its what() text as the whole error.
    error = e.what();
  }
  return 0;
}

int LoadScenarioFile(FileSystem& fs, const Path& path, Scenario& out, std::string& error) {
  std::string text;
  // A read failure gives the path plus the error_code's message, and parsing is skipped.
  if (const std::error_code ec = fs.ReadFile(path, kMaxScenarioBytes + 1, text)) {
    error = path.string() + ": " + ec.message();
    return 0;
  }
  // Exactly 1048576 bytes passes; 1048577 read bytes fails.
  if (text.size() > kMaxScenarioBytes) {
    error = path.string() + ": larger than 1 MiB";
    return 0;
  }
  if (ParseScenario(text, out, error) == 0) {
    // Parse errors get the path in front, e.g. "x.json: timing: unknown key ...".
    error = path.string() + ": " + error;
    return 0;
  }
  return 1;
}

}  // namespace vantel3
