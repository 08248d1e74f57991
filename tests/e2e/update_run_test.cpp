// Whole update runs through the text front end on the simulated device and the virtual
// clock: the transcript (views, texts, progress in full, messages, end button), the exit
// status and what the drives and the program folder hold afterwards.
#include <gtest/gtest.h>

#include "../support/test_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "text/text_front_end.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

using testing::ReadText;

// What one session of the text front end left behind: the exit status, standard output and error
// as captured, the workspace folder kept with --keep, and the output split into lines, which every
// accessor below scans. The status starts at -100, a value none of the checks here expect.
struct RunOutcome {
  int status = -100;
  std::string out;
  std::string err;
  fs::path ws;
  std::vector<std::string> lines;

  // Reads the number after each "[progress] " prefix, 11 characters long, so "[progress] 43" gives
  // 43. The values come in output order, so a run with a retry holds both runs' progress one after
  // the other. std::stoi throws if the rest of the line does not start with a number.
  std::vector<int> Progress() const {
    std::vector<int> values;
    for (const auto& l : lines) {
      if (l.rfind("[progress] ", 0) == 0) values.push_back(std::stoi(l.substr(11)));
    }
    return values;
  }
  // Each line that starts with the tag and one space, with that prefix cut off, so
  // Tagged("[view]") turns "[view] main" into "main". Untagged continuation lines are not joined
  // here; Joined does that.
  std::vector<std::string> Tagged(const std::string& tag) const {
    std::vector<std::string> found;
    for (const auto& l : lines) {
      if (l.rfind(tag + " ", 0) == 0) found.push_back(l.substr(tag.size() + 1));
    }
    return found;
  }
  // Messages, rejoined where a "\n" in them broke the transcript line.
  std::vector<std::string> Errors() const { return Joined("[error]"); }
  // Joined gathers the entries for its tag the same way that Errors uses for "[error]".
  std::vector<std::string> Texts() const { return Joined("[text]"); }
  // A tagged line opens an entry, and the untagged lines after it are appended with "\n" until a
  // line starting with '[' closes it. For example, "[error] SD0 has not closed." followed by "The
  // MCU may not have switched to update mode." becomes one entry with a "\n" between the two
  // parts. An empty line inside an entry adds a bare "\n". found.back() is only reached while
  // inside is true, and that needs a push first.
  std::vector<std::string> Joined(const std::string& tag) const {
    std::vector<std::string> found;
    bool inside = false;
    for (const auto& l : lines) {
      if (l.rfind(tag + " ", 0) == 0) {
        found.push_back(l.substr(tag.size() + 1));
        inside = true;
      } else if (!l.empty() && l[0] == '[') {
        inside = false;
      } else if (inside) {
        found.back() += "\n" + l;
      }
    }
    return found;
  }
  // The last "[text]" entry, or an empty string when the run showed none.
  std::string LastText() const {
    const auto texts = Texts();
    return texts.empty() ? std::string() : texts.back();
  }
  // The last "[view]" value, or an empty string when the run showed no view.
  std::string LastView() const {
    const auto views = Tagged("[view]");
    return views.empty() ? std::string() : views.back();
  }
  // The folder of a drive, mounted or not.
  fs::path Drive(const std::string& which) const {
    // "sd0" maps to the mounted folder "VANTEL3", and any other name maps to "VANTEL31".
    const bool sd0 = which == "sd0";
    // The mounted folder under media is tried before the device's own folder. When neither exists,
    // the device path is still returned, so a later exists() or ReadText on it fails there rather
    // than here.
    for (const fs::path& p :
         {ws / "media" / (sd0 ? "VANTEL3" : "VANTEL31"), ws / "device" / which}) {
      if (fs::exists(p)) return p;
    }
    return ws / "device" / which;
  }
};

// Gives each test its own scratch folder under the temp directory, named after the process id and
// the test name, so tests and concurrent processes never share workspaces.
class UpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name is built from the running test's info, so every TEST_F of this fixture gets a
    // different folder within one process.
    base_ = fs::temp_directory_path() /
            ("vantel3-e2e-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name before the run starts, so old files cannot satisfy
    // an exists() check.
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  // A failed test keeps its folder and the workspaces inside it for inspection; a passing test
  // removes it.
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(base_);
  }

  // Writes the scenario JSON to base_/<name>.json and plays it on the virtual clock with an empty
  // input stream, keeping the workspace in base_/<name>. Calls within one test need different
  // names, or the second run would find the first run's workspace.
  RunOutcome RunScenario(const std::string& json, const std::string& name = "run") {
    RunOutcome run;
    const fs::path scenario = base_ / (name + ".json");
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file before the front end reads it.
    std::ofstream(scenario) << json;
    run.ws = base_ / name;
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // The workspace path goes after --keep, so the drives and the program folder can be inspected
    // after the run returns.
    run.status = RunTextFrontEnd(
        {"--simulate", scenario.string(), "--virtual-clock", "--keep", run.ws.string()}, in, out,
        err);
    run.out = out.str();
    run.err = err.str();
    std::istringstream lines(run.out);
    // Splits the output on '\n'. Error output stays apart in err and takes no part in the
    // line-based checks.
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    return run;
  }

  fs::path base_;
};

// The bar before the last phase: 10 to 60 through the drives and their hand-overs.
const std::vector<int> kFirstPhases = {10, 20, 30, 40, 43, 46, 50, 60};

// The last phase when the device finishes on its own: one value a second that never falls,
// from 60 at the first tick to 100 at the last, passing the given (tick, value) points.
struct TimedWait {
  // How many progress values the last phase adds: 108 for the RU3R wait, 188 for VO3 and 560 when
  // the device updates its own Bluetooth.
  int ticks;
  std::vector<std::pair<int, int>> samples;  // tick counted from 1, bar position
};
// Fixes seven points of the RU3R phase, for example 70 at tick 27 and 99 at tick 107. Values
// between the points are only required not to fall.
const TimedWait kRu3rWait{108,
                          {{1, 60}, {3, 61}, {27, 70}, {54, 80}, {81, 90}, {107, 99}, {108, 100}}};
const TimedWait kVo3Wait{188, {{1, 60}, {47, 70}, {94, 80}, {141, 90}, {187, 99}, {188, 100}}};
const TimedWait kDeviceBluetoothWait{
    560, {{1, 60}, {140, 70}, {280, 80}, {420, 90}, {559, 99}, {560, 100}}};

// The last run's progress ends with the first phases and then `wait`.
void ExpectEndsWithTimedWait(const std::vector<int>& progress, const TimedWait& wait) {
  // Checks only the tail of the progress: kFirstPhases followed by the wait's ticks. For kRu3rWait
  // that means the last 8 + 108 = 116 values. Anything earlier, such as a failed first run before
  // a retry, is ignored here.
  const std::size_t phases = kFirstPhases.size();
  // ASSERT_GE returns from this void function when it fails, so the iterator arithmetic and the
  // indexing below never run on a progress that is too short.
  ASSERT_GE(progress.size(), phases + wait.ticks) << ::testing::PrintToString(progress);
  // The start of the tail. Its first eight values must equal kFirstPhases, and the rest are the
  // ticks of the timed wait.
  const auto first = progress.end() - static_cast<std::ptrdiff_t>(phases + wait.ticks);
  EXPECT_EQ(std::vector<int>(first, first + static_cast<std::ptrdiff_t>(phases)), kFirstPhases);
  const std::vector<int> ticks(first + static_cast<std::ptrdiff_t>(phases), progress.end());
  EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end())) << ::testing::PrintToString(ticks);
  // Tick numbers count from 1, so sample {27, 70} checks ticks[26].
  for (const auto& [tick, value] : wait.samples) {
    EXPECT_EQ(ticks[static_cast<std::size_t>(tick - 1)], value) << "tick " << tick;
  }
}

// Appended to "vt-bt-" to give the simulated device this Bluetooth version. The cases that pass it
// are named as having the package's Bluetooth, or a Bluetooth that is equal to it.
const std::string kDefaultBt = "030108-002-251124-114355";
const char* kSuccessText =
    "Please keep the cable connected until you hear the voice prompt indicating the update is "
    "complete on the Vantel.";
const char* kFailureText = "VANTEL 3.5.2 version update failed, please try again.";

// Every case must succeed in a single run: status 0, views main, update and end, one "Exit" end,
// the success text and no message box. It then checks either a timed last phase or an exact
// progress list, and finally the case's own check of the drives and the program folder.
TEST_F(UpdateRunTest, EachKindOfDeviceIsUpdatedWithItsOwnLastPhase) {
  struct Case {
    const char* name;
    std::string scenario;
    std::optional<TimedWait> wait;  // none: the exact progress below
    std::vector<int> progress;
    std::function<void(const RunOutcome&)> check;  // what the drives and the program hold
  };
  // A JSON fragment spliced in just before the closing braces, for example turning {"versionFile":
  // "vo3_ver2"} into the same object with "bt" added.
  const std::string sameBt = R"(, "bt": "vt-bt-)" + kDefaultBt + R"(")";
  // "fa.bin" consumed, and the device's version file says "uart".
  const auto switchedToUart = [](const char* versionFile) {
    return [versionFile](const RunOutcome& run) {
      EXPECT_FALSE(fs::exists(run.ws / "program" / "fa.bin"));
      EXPECT_NE(ReadText(run.Drive("sd0") / versionFile).find("\"df\":\"uart\""),
                std::string::npos);
    };
  };
  const auto installed = [](const RunOutcome& run) {
    const fs::path sd0 = run.Drive("sd0");
    const fs::path sd1 = run.Drive("sd1");
    // The device consumes the markers it acted on; what the updater installed stays.
    for (const char* f : {"RU3R.bin", "VO3Sboot.bin", "Music"}) {
      EXPECT_TRUE(fs::exists(sd0 / f)) << f;
    }
    // The staging copy "Music_temp" and the Bluetooth image must not remain on sd0.
    EXPECT_FALSE(fs::exists(sd0 / "firmware.dfu"));
    EXPECT_FALSE(fs::exists(sd0 / "Music_temp"));
    for (const char* f : {"locale", "brl", "Daisy"}) {
      EXPECT_TRUE(fs::exists(sd1 / f)) << f;
    }
    // Neither the staging folders nor the write probe file may remain on sd1 after a successful
    // run.
    for (const char* f : {"locale_temp", "brl_temp", "Daisy_temp", "__vantel_write_probe__"}) {
      EXPECT_FALSE(fs::exists(sd1 / f)) << f;
    }
  };
  const Case cases[] = {
      {"VO3 with the package's Bluetooth: the model's timed wait",
       R"({"device": {"versionFile": "vo3_ver2")" + sameBt + "}}",
       kVo3Wait,
       {},
       installed},
      {"RU3R with the package's Bluetooth: the model's timed wait",
       R"({"device": {"versionFile": "ru3r_ver2")" + sameBt + "}}",
       kRu3rWait,
       {},
       installed},
      {"other Bluetooth over USB: flashed by the updater after the system drive",
       R"({"device": {"versionFile": "ru3r_ver2", "df": "usb"}})",
       std::nullopt,
       {10, 20, 30, 40, 43, 46, 50, 60, 60, 70, 80, 90, 100},
       [](const RunOutcome& run) {
         // This case has no timed wait: the exact progress runs 60, 70, 80, 90, 100 after the
         // first phases, and no Bluetooth file or marker is left behind.
         EXPECT_FALSE(fs::exists(run.Drive("sd0") / "firmware.dfu"));
         EXPECT_FALSE(fs::exists(run.Drive("sd0") / "firmware.no"));
         EXPECT_FALSE(fs::exists(run.ws / "program" / "fa.bin"));
       }},
      {"UART: the Bluetooth image for the device and the long wait",
       R"({"device": {"versionFile": "vo3_ver2", "df": "UART"}})",
       kDeviceBluetoothWait,
       {},
       [](const RunOutcome& run) {
         // Here the Bluetooth image stays on sd0, while "firmware.no" must not appear.
         EXPECT_TRUE(fs::exists(run.Drive("sd0") / "firmware.dfu"));
         EXPECT_FALSE(fs::exists(run.Drive("sd0") / "firmware.no"));
       }},
      {"first generation: the first stage, then back as second",
       R"({"device": {"versionFile": "vo3_ver")" + sameBt + "}}",
       kVo3Wait,
       {},
       [](const RunOutcome& run) {
         // A device that started with "vo3_ver" must end with the second-generation file
         // "vo3_ver2" and with the main firmware installed.
         EXPECT_TRUE(fs::exists(run.Drive("sd0") / "vo3_ver2"));
         EXPECT_TRUE(fs::exists(run.Drive("sd0") / "RU3R.bin"));
       }},
      {"marker from an earlier failure: switched to UART and consumed",
       R"({"device": {"versionFile": "ru3r_ver2", "df": "usb"},
           "program": {"faBinPresent": true}})",
       kDeviceBluetoothWait,
       {},
       switchedToUart("ru3r_ver2")},
      // The connection step's fallback finds only a first-generation file and keeps the
      // marker; the one after the first stage meets the second-generation file.
      {"marker and a first-generation device: switched to UART after the first stage",
       R"({"device": {"versionFile": "vo3_ver", "df": "usb"},
           "program": {"faBinPresent": true}})",
       kDeviceBluetoothWait,
       {},
       switchedToUart("vo3_ver2")},
      {"a Music folder that holds files is kept",
       R"({"device": {"versionFile": "ru3r_ver2")" + sameBt +
           R"(, "sd0Files": {"Music/mine.mp3": "my song"}}})",
       kRu3rWait,
       {},
       [](const RunOutcome& run) {
         // The owner's file keeps its content, and it is the only entry in Music, so nothing was
         // installed alongside it.
         EXPECT_EQ(ReadText(run.Drive("sd0") / "Music" / "mine.mp3"), "my song");
         EXPECT_EQ(std::distance(fs::directory_iterator(run.Drive("sd0") / "Music"), {}), 1);
       }},
  };
  // Numbers the runs case0, case1 and so on, so each case plays in a separate workspace.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome run = RunScenario(c.scenario, "case" + std::to_string(index++));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // With a wait, the total count must also equal the phases plus the ticks, so no progress value
    // may come before the tail.
    if (c.wait) {
      ExpectEndsWithTimedWait(run.Progress(), *c.wait);
      EXPECT_EQ(run.Progress().size(), kFirstPhases.size() + c.wait->ticks);
    } else {
      EXPECT_EQ(run.Progress(), c.progress);
    }
    EXPECT_EQ(run.Tagged("[view]"), (std::vector<std::string>{"main", "update", "end"}));
    EXPECT_EQ(run.Tagged("[end]"), std::vector<std::string>{"Exit"});
    EXPECT_EQ(run.LastText(), kSuccessText);
    EXPECT_TRUE(run.Errors().empty());
    c.check(run);
  }
}

// A device that starts in firmware-upgrade mode is first restored (main, restore, main), then
// updated. At least four views are required, so some view must follow the second main.
TEST_F(UpdateRunTest, DeviceInFirmwareUpgradeModeIsRestoredThenUpdatedFromTheStart) {
  const RunOutcome run = RunScenario(R"({"device": {"startMode": "firmware_upgrade"}})");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const auto views = run.Tagged("[view]");
  // Only the first three views are compared exactly.
  ASSERT_GE(views.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(views.begin(), views.begin() + 3),
            (std::vector<std::string>{"main", "restore", "main"}));
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "[next]"),
            1);  // Next is asked for after the restore
  // The first five progress values are compared: 0, 0, 25, 50, 75.
  const auto progress = run.Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 5),
            (std::vector<int>{0, 0, 25, 50, 75}));
}

// With no firmware-upgrade device ever appearing, the first run fails with "No response from
// VANTEL." The answer "retry" starts a second run that succeeds. Only the progress tail is
// checked, because the progress also holds the failed run.
TEST_F(UpdateRunTest, FailedUpgradeLeavesTheMarkerAndRetryHandsBluetoothToTheDevice) {
  const RunOutcome run = RunScenario(R"({"device": {"versionFile": "ru3r_ver2", "df": "usb"},
                                  "timing": {"dfuAppearsDelayMs": null},
                                  "user": {"endAnswers": ["retry"]}})");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.Errors(), std::vector<std::string>{"No response from VANTEL."});
  // The second run hands the Bluetooth update to the device: image copied, the long wait.
  ExpectEndsWithTimedWait(run.Progress(), kDeviceBluetoothWait);
  EXPECT_EQ(run.Tagged("[end]"), (std::vector<std::string>{"Retry", "Exit"}));
  // The second run ends with no "fa.bin" marker in the program folder and with the Bluetooth image
  // on sd0.
  EXPECT_FALSE(fs::exists(run.ws / "program" / "fa.bin"));
  EXPECT_TRUE(fs::exists(run.Drive("sd0") / "firmware.dfu"));
}

#ifndef _WIN32
// Linux without "libhiddfu.so" in the package: the run says so first, hands a Bluetooth update
// to the device itself, and stops at a device that only the library could restore.
TEST_F(UpdateRunTest, WithoutTheLibraryTheDeviceUpdatesItsOwnBluetooth) {
  // Each case sets the run's exit status, its timed last phase, whether the Bluetooth image is
  // left on sd0, and the text its version file must then contain.
  struct Case {
    const char* name;
    std::string device;
    int status;
    TimedWait wait;  // the run's last phase
    bool imageOnSd0;
    const char* df;  // in the version file afterwards
  };
  // A differing Bluetooth takes the long wait, leaves the image on sd0 and switches the version
  // file to "uart". An equal one takes the RU3R wait, leaves no image and keeps "usb".
  const Case cases[] = {
      {"Bluetooth differs", R"({"versionFile": "ru3r_ver2", "df": "usb"})", 0, kDeviceBluetoothWait,
       true, "\"df\":\"uart\""},
      {"Bluetooth equal",
       R"({"versionFile": "ru3r_ver2", "df": "usb", "bt": "vt-bt-)" + std::string(kDefaultBt) +
           R"("})",
       0, kRu3rWait, false, "\"df\":\"usb\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run name comes from the case's position in the array, so the runs are run0 and run1.
    const RunOutcome run = RunScenario(
        std::string(R"({"device": )") + c.device + R"(, "package": {"omit": ["libhiddfu.so"]}})",
        std::string("run") + std::to_string(&c - cases));
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    ASSERT_FALSE(run.lines.empty());
    // rfind with position 0 tests for a prefix: the very first output line must be the note about
    // the missing library.
    EXPECT_EQ(run.lines[0].rfind("[note] Running without the firmware-upgrade library", 0), 0u);
    ExpectEndsWithTimedWait(run.Progress(), c.wait);
    EXPECT_EQ(run.Progress().size(), kFirstPhases.size() + c.wait.ticks);
    EXPECT_EQ(fs::exists(run.Drive("sd0") / "firmware.dfu"), c.imageOnSd0);
    EXPECT_NE(ReadText(run.Drive("sd0") / "ru3r_ver2").find(c.df), std::string::npos);
    EXPECT_FALSE(fs::exists(run.ws / "program" / "fa.bin"));
  }
}

// Without the library, a device in firmware-upgrade mode cannot be restored. The run goes straight
// from main to end with status 1, shows no progress, and shows the two-line message, which Errors
// joins with "\n".
TEST_F(UpdateRunTest, WithoutTheLibraryADeviceInFirmwareUpgradeModeEndsWithItsMessage) {
  const RunOutcome run = RunScenario(R"({"device": {"startMode": "firmware_upgrade"},
                                  "package": {"omit": ["libhiddfu.so"]}})");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.Errors(),
            std::vector<std::string>{
                "Vantel is in firmware-upgrade mode and can only be restored by the updater on "
                "Windows.\nPlease run the update on a Windows PC, then try again here."});
  EXPECT_EQ(run.Tagged("[view]"), (std::vector<std::string>{"main", "end"}));
  EXPECT_EQ(run.Texts().back(), kFailureText);
  EXPECT_TRUE(run.Progress().empty());
}
#endif

// Each case fails a single run: status 1, exactly its one message, a single "Retry" end, the
// failure text and the end view last.
TEST_F(UpdateRunTest, EveryFailureShowsItsMessageAndEndsWithRetry) {
  struct Case {
    const char* name;
    const char* scenario;
    const char* message;
  };
  const Case cases[] = {
      {"never clicked", R"({"user": {"nextAfterMs": null}})", "The Next button was not pressed."},
      {"drive never appears", R"({"device": {"sd0AppearsAtMs": null}})",
       "The update failed. Click “Retry” to \nstart over from the beginning."},
      {"no firmware", R"({"package": {"omit": ["RU3R.bin"]}})", "There is no FW."},
      {"no boot loader", R"({"package": {"omit": ["VO3Sboot.bin"]}})", "There is no BL."},
      {"no locale", R"({"package": {"omit": ["locale"]}})", "LOCALE is missing."},
      {"no brl", R"({"package": {"omit": ["brl"]}})", "There is no BRL."},
      {"no Daisy", R"({"package": {"omit": ["Daisy"]}})", "DAISY is missing."},
      {"no version file", R"({"device": {"versionFile": "none"}})",
       "The Vantel version file cannot be found.\n Please try again.\n If the problem persists, "
       "try changing the cable, rebooting Vantel, and then retry."},
      {"first stage image refused",
       R"({"device": {"versionFile": "ru3r_ver"},
           "faults": {"fileFaults": [{"op": "copy_file", "path": "*/VO3Sboot.bin", "times": null,
                                      "error": "io_error"}]}})",
       "BL transfer failed."},
      {"update_go refused",
       R"({"device": {"versionFile": "vt_ver"},
           "faults": {"fileFaults": [{"op": "write_file", "path": "*/update_go", "times": null,
                                      "error": "io_error"}]}})",
       "The update went incorrectly. Please try again."},
      {"first generation never restarts",
       R"({"device": {"versionFile": "vo3_ver"}, "timing": {"restartDelayMs": null}})",
       "No response from VANTEL."},
      {"first generation never comes back",
       R"({"device": {"versionFile": "vo3_ver"}, "timing": {"rebootDelayMs": 300000}})",
       "Failed. Please try again."},
      {"stays first generation",
       R"({"device": {"versionFile": "ru3r_ver"}, "faults": {"staysFirstGeneration": true}})",
       "New version Failed. Please try again."},
      {"main firmware copy fails",
       R"({"faults": {"fileFaults": [{"op": "copy_file", "path": "*/RU3R.bin", "times": null,
                                      "error": "io_error"}]}})",
       "FW transfer failed."},
      {"music install refused",
       R"({"faults": {"fileFaults": [{"op": "rename", "path": "*/Music_temp", "times": null,
                                      "error": "permission_denied"}]}})",
       "MUSIC transfer failed."},
      {"bluetooth image copy fails",
       R"({"device": {"df": "uart"},
           "faults": {"fileFaults": [{"op": "copy_file", "path": "*/firmware.dfu",
                                      "times": null, "error": "io_error"}]}})",
       "BT Failed"},
      // The drive's flush: before the staged Music takes its name, its copies cannot be known
      // to be on the medium (the message of the first copy made there); before "update_go",
      // the device must not be told to take the drive.
      {"drive flush fails before an install",
       R"({"faults": {"fileFaults": [{"op": "sync_file_system", "path": "*", "times": null,
                                      "error": "io_error"}]}})",
       "FW transfer failed."},
      {"drive flush fails before a hand-over",
       R"({"device": {"versionFile": "vt_ver"},
           "faults": {"fileFaults": [{"op": "sync_file_system", "path": "*", "times": null,
                                      "error": "io_error"}]}})",
       "The update went incorrectly. Please try again."},
      {"marker refused",
       R"({"faults": {"fileFaults": [{"op": "write_file", "path": "*/files_cp_ok_pc",
                                      "times": null, "error": "io_error"}]}})",
       "The update went incorrectly. Please try again."},
      {"SD0 never closes", R"({"timing": {"sd0CloseDelayMs": null}})",
       "SD0 has not closed.\nThe MCU may not have switched to update mode."},
      {"SD1 never opens", R"({"timing": {"sd1OpenDelayMs": null}})",
       "SD1 did not open.\nThe MCU may not have been able to open the system drive."},
      {"SD1 never writable", R"({"timing": {"sd1WritableDelayMs": null}})",
       "SD1가 열렸지만 아직 복사 가능한 상태가 아닙니다.\n잠시 후 다시 시도해 주세요."},
      {"SD1 writable too late", R"({"timing": {"sd1WritableDelayMs": 16000}})",
       "SD1가 열렸지만 아직 복사 가능한 상태가 아닙니다.\n잠시 후 다시 시도해 주세요."},
      {"SD1 vanishes mid-copy",
       R"({"faults": {"vanishMidCopy": {"drive": "sd1", "afterCopies": 1}}})",
       "LOCALE transfer failed."},
      {"brl install refused",
       R"({"faults": {"fileFaults": [{"op": "rename", "path": "*/brl_temp", "times": null,
                                      "error": "permission_denied"}]}})",
       "BRL transfer failed."},
      {"Daisy copy fails",
       R"({"faults": {"fileFaults": [{"op": "create_directory", "path": "*/Daisy_temp",
                                      "times": null, "error": "io_error"}]}})",
       "DAISY transfer failed."},
      {"no firmware-upgrade device", R"({"timing": {"dfuAppearsDelayMs": null}})",
       "No response from VANTEL."},
      {"upgrade start fails", R"({"faults": {"dfuStartFails": true}})",
       "The update went incorrectly. Please try again."},
      {"upgrade result fails", R"({"faults": {"dfuResultFails": true}})",
       "The update went incorrectly. Please try again."},
      {"upgrade disconnect fails", R"({"faults": {"dfuDisconnectFails": true}})",
       "The update went incorrectly. Please try again."},
      {"upgrade progress stuck", R"({"faults": {"dfuProgressStuckAt": 40}})",
       "The update went incorrectly. Please try again."},
      {"restore fails",
       R"({"device": {"startMode": "firmware_upgrade"}, "faults": {"dfuStartFails": true}})",
       "DFU restore failed"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Distinct names keep each case's workspace, and the "fa.bin" it may leave behind, away from
    // the others.
    const RunOutcome run = RunScenario(c.scenario, "case" + std::to_string(index++));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.Errors(), std::vector<std::string>{c.message}) << run.out;
    EXPECT_EQ(run.Tagged("[end]"), std::vector<std::string>{"Retry"});
    EXPECT_EQ(run.LastText(), kFailureText);
    EXPECT_EQ(run.LastView(), "end");
    // Our own upgrade's failures leave the marker for the next run; no other failure does.
    const bool ownUpgrade = std::string(c.name).rfind("upgrade", 0) == 0 ||
                            std::string(c.name) == "no firmware-upgrade device";
    EXPECT_EQ(fs::exists(run.ws / "program" / "fa.bin"), ownUpgrade);
  }
}

// The rename of "locale_temp" is refused for a limited "times" of 3. The first run fails with the
// LOCALE message, and the retried run must get through, which gives two full passes of main,
// update and end.
TEST_F(UpdateRunTest, RetryAfterATransientFailureSucceeds) {
  const RunOutcome run = RunScenario(R"({"device": {"bt": "vt-bt-)" + kDefaultBt + R"("},
      "faults": {"fileFaults": [{"op": "rename", "path": "*/locale_temp", "times": 3,
                                 "error": "permission_denied"}]},
      "user": {"endAnswers": ["retry"]}})");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.Errors(), std::vector<std::string>{"LOCALE transfer failed."});
  EXPECT_EQ(run.Tagged("[end]"), (std::vector<std::string>{"Retry", "Exit"}));
  const auto views = run.Tagged("[view]");
  EXPECT_EQ(views, (std::vector<std::string>{"main", "update", "end", "main", "update", "end"}));
}

// The owner's own recording in the device's "Music" outlives every failure to look at that
// folder, once or every time, whatever the error: the run may end either way, the file stays.
TEST_F(UpdateRunTest, OwnersMusicSurvivesEveryFailureToLookAtIt) {
  // Twelve runs, from 2 operations times 3 errors times 2 limits ("1" means once, "null" means
  // every time), each in its own workspace run1 to run12.
  int row = 0;
  for (const char* op : {"list_directory", "status"}) {
    for (const char* error : {"device_or_resource_busy", "io_error", "permission_denied"}) {
      for (const char* times : {"1", "null"}) {
        // Names the combination in the failure message, because the loops have no SCOPED_TRACE.
        const std::string where = std::string(op) + " " + error + " times " + times;
        const RunOutcome run = RunScenario(
            R"({"device": {"sd0Files": {"Music/my_recording.mp3": "ID3 my own recording"}},
                "faults": {"fileFaults": [{"op": ")" +
                std::string(op) + R"(", "path": "*/VANTEL3/Music", "times": )" + times +
                R"(, "error": ")" + error + R"("}]}})",
            "run" + std::to_string(++row));
        // Only the recording's content is checked; the status and the messages may be whatever the
        // fault causes.
        EXPECT_EQ(ReadText(run.Drive("sd0") / "Music" / "my_recording.mp3"), "ID3 my own recording")
            << where << "\n"
            << run.out;
      }
    }
  }
}

// With Daisy left out, the run fails, and the failure text names the package's target version,
// 3.6.0, where the default gives 3.5.2.
TEST_F(UpdateRunTest, PackageVersionNamesTheFailedVersion) {
  const RunOutcome run =
      RunScenario(R"({"package": {"targetVersion": "3.6.0", "omit": ["Daisy"]}})");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.LastText(), "VANTEL 3.6.0 version update failed, please try again.");
}

// A library that cannot be bound stops the program before any view; on Windows a missing
// one does too (Linux runs without one, above).
TEST_F(UpdateRunTest, LibraryThatCannotBeBoundStopsBeforeAnyView) {
#ifdef _WIN32
  // On Windows, a package without the library is enough to stop the program.
  const RunOutcome run = RunScenario(R"({"package": {"omit": ["libhiddfu.so"]}})");
#else
  // On Linux, a missing library is allowed, so a file that is not a library is made and pointed to
  // through VANTEL3_SIM_LIBRARY. The variable is removed again after the run.
  const fs::path junk = base_ / "libhiddfu.so";
  std::ofstream(junk) << "not a library";
  ::setenv("VANTEL3_SIM_LIBRARY", junk.c_str(), 1);
  const RunOutcome run = RunScenario("{}");
  ::unsetenv("VANTEL3_SIM_LIBRARY");
#endif
  EXPECT_EQ(run.status, 255);
  // The only output line is the error; no view, progress or end appears.
  EXPECT_EQ(run.lines, std::vector<std::string>{"[error] Could not load dfu libary."});
}

// Answers on a pipe, on the real clock, with a package that fails its check once the drive
// shows: lines given up front answer the questions in turn, and once the input has ended
// every later question is answered at once (Next not pressed, the message closed, Exit).
// The clock runs 100 times fast: the Next wait (600 s) then leaves the reader thread 6 s of
// real time to hand its line over on a loaded machine, and the run after Next (the drive
// and its 3 s pause) takes a few tens of milliseconds.
TEST_F(UpdateRunTest, AnswersGivenUpFrontAndTheEndOfInputAnswerEachQuestion) {
  // All four cases play this one scenario, whose package lacks RU3R.bin, so every run that gets
  // past Next ends with "There is no FW."
  const fs::path scenario = base_ / "no-firmware.json";
  std::ofstream(scenario) << R"({"package": {"omit": ["RU3R.bin"]}})";
  const std::string noFirmware = "[error] There is no FW.";
  const std::string notPressed = "[error] The Next button was not pressed.";
  struct Case {
    const char* input;
    std::vector<std::string> answers;  // the [next], [error] and [end] lines, in order
  };
  // Traces of each input: "\n" answers Next, the next line closes the message, and "retry" asks
  // for another run. In the last case the input has ended by the second run, so its Next goes
  // unpressed. With empty input, the very first Next is unpressed.
  const Case cases[] = {
      {"\n\n\n", {"[next]", noFirmware, "[end] Retry"}},
      {"\n", {"[next]", noFirmware, "[end] Retry"}},
      {"", {"[next]", notPressed, "[end] Retry"}},
      {"\n\nretry\n", {"[next]", noFirmware, "[end] Retry", "[next]", notPressed, "[end] Retry"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
    std::istringstream in(c.input);
    std::ostringstream out;
    std::ostringstream err;
    // --speed 100 replaces --virtual-clock here, so the reader thread really races the clock.
    const int status =
        RunTextFrontEnd({"--simulate", scenario.string(), "--speed", "100"}, in, out, err);
    EXPECT_EQ(status, 1);
    std::vector<std::string> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      // Keeps only the lines that answer a question, in order; progress, views and texts are
      // dropped.
      if (line == "[next]" || line.rfind("[error]", 0) == 0 || line.rfind("[end]", 0) == 0) {
        answers.push_back(line);
      }
    }
    EXPECT_EQ(answers, c.answers);
  }
}

// Each bad command line returns 2: an unknown option, --virtual-clock alone, and --simulate
// without its scenario path.
TEST_F(UpdateRunTest, UsageErrorsExitWithTwo) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunTextFrontEnd({"--frobnicate"}, in, out, err), 2);
  EXPECT_EQ(RunTextFrontEnd({"--virtual-clock"}, in, out, err), 2);
  EXPECT_EQ(RunTextFrontEnd({"--simulate"}, in, out, err), 2);
  const std::string errors = err.str();
  // The three calls share err, so three newlines mean one line of error text per call.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3);
}

}  // namespace
}  // namespace vantel3
