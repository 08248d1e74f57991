/*
 * Checks ReplayRunLog against hand-built event lists and asserts on the scenario each one yields.
 * The lists cover the device and package read from drives and version files, delays derived from
 * poll times, file faults and corrupt copies, the user's answers and messages, and the notes for
 * what cannot be replayed. The Log helper puts each case's events between a program line and an
 * exit status. Replay fails the case unless the replay returns 1. Two cases also write the
 * scenario with FormatScenario and read it back with ParseScenario, and a last test round-trips a
 * scenario document on its own.
 */
#include "replay/log_replay.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dfu/dfu_binding.h"
#include "formats/package_version_file.h"
#include "replay/scenario_document.h"

namespace vantel3 {
namespace {

// A run log's events as the updater writes them, from the start to the exit status; each
// case adds what it is about in between.
std::vector<LoggedEvent> Log(std::vector<LoggedEvent> middle, int exitStatus = 0) {
  // The run start is needed, since a log without one is refused unless a library failed to load.
  std::vector<LoggedEvent> events = {{0, "program vantel3-updater 1.0.0"}, {0, "run 1 started"}};
  events.insert(events.end(), middle.begin(), middle.end());
  // The exit status is stamped 99999, after every case's own times; cases that expect a failed end
  // pass 1.
  events.push_back({99999, "exit status " + std::to_string(exitStatus)});
  return events;
}

Scenario Replay(const std::vector<LoggedEvent>& events, std::vector<std::string>& notes) {
  Scenario scenario;
  std::string error;
  // EXPECT rather than ASSERT, so a refused log still returns an empty scenario and the case's own
  // checks report what differs; the error is printed beside the failure.
  EXPECT_EQ(ReplayRunLog(events, scenario, notes, error), 1) << error;
  return scenario;
}

TEST(LogReplayTest, TheDeviceAsItsDrivesAndVersionFileShowedIt) {
  std::vector<std::string> notes;
  const Scenario s = Replay(
      Log({
          {0, "package C:\\pkg: target version \"4.0.0\", Bluetooth version \"040000-001\""},
          {3310, "volume list changed: 3 volumes, device drive E:\\"},
          {3310, "volume C:\\ fixed \"VANTEL3\": passed over: not removable"},
          {3310, "volume D:\\ removable (no label): passed over: no label"},
          {3310, "volume E:\\ removable \"VO3\": device drive"},
          {7311,
           "device version file E:\\vo3_ver2 (10 bytes): "
           "\"{\"model\":\"VO3\",\"fw\":\"3.1\",\"bt\":\"vt-bt-1\",\"df\":\"uart\"}\\r\\n\""},
          {9000,
           "read back E:\\locale_temp\\en\\a.txt: differs from the package after 0 equal bytes"},
      }),
      notes);
  EXPECT_EQ(s.package.targetVersion, "4.0.0");
  EXPECT_EQ(s.package.btVersion, "040000-001");
  EXPECT_EQ(s.device.label, "VO3");
  EXPECT_TRUE(s.device.removable);
  // No wait is logged before the volume list, and the drive's appearance is put at the list's own
  // time, 3310.
  EXPECT_EQ(s.device.sd0AppearsAtMs, 3310u);
  // Only the file's name is kept, without the drive. The logged text is unescaped, so the \r\n at
  // its end are real characters.
  EXPECT_EQ(s.device.versionFile, "vo3_ver2");
  EXPECT_EQ(s.device.versionText,
            "{\"model\":\"VO3\",\"fw\":\"3.1\",\"bt\":\"vt-bt-1\",\"df\":\"uart\"}\r\n");
  EXPECT_EQ(s.device.df, "uart");
  ASSERT_EQ(s.device.extraVolumes.size(), 2u);
  EXPECT_EQ(s.device.extraVolumes[0].name, "C_");
  EXPECT_EQ(s.device.extraVolumes[0].label, "VANTEL3");
  EXPECT_FALSE(s.device.extraVolumes[0].removable);
  EXPECT_EQ(s.device.extraVolumes[1].label, std::nullopt);
  // A Windows path on the drive, as the simulator matches it.
  ASSERT_EQ(s.faults.corruptCopies.size(), 1u);
  // The failed read-back becomes a corrupt copy; the Windows path E:\locale_temp\en\a.txt is
  // matched with forward slashes and any prefix.
  EXPECT_EQ(s.faults.corruptCopies[0].pathPattern, "*/locale_temp/en/a.txt");
  // Everything here could be expressed, so no note is added.
  EXPECT_TRUE(notes.empty());
}

// Each delay is measured from the program's action the device answered to the moment the
// answer most likely came: halfway between the updater's look that saw it and the look before.
TEST(LogReplayTest, DelaysFromEachMarkerToTheAnswerSeen) {
  std::vector<std::string> notes;
  const Scenario s = Replay(
      Log(
          {
              {1501, "Next button shown"},
              {1501, "wait started: Next (limit 600000 ms, poll 200 ms)"},
              {2708, "wait ended: Next: condition met after 1207 ms"},
              {3000, "volume list changed: 1 volumes, device drive /m/V/"},
              {3000, "volume /m/V/ removable \"VANTEL3\": device drive"},
              {7000, "marker /m/V/files_cp_ok_pc written: ok"},
              {7000, "wait started: SD0 closed (limit 60000 ms, poll 1000 ms)"},
              {8500, "wait ended: SD0 closed: condition met after 1500 ms"},
              {8500, "wait started: SD1 opened (limit 60000 ms, poll 1000 ms)"},
              {9000, "volume list changed: 1 volumes, device drive /m/V1/"},
              {9000, "volume /m/V1/ removable \"VANTEL31\": device drive"},
              {9000, "wait ended: SD1 opened: condition met after 500 ms"},
              {9000, "wait ended: SD1 writable: time limit reached after 15001 ms"},
              {20000, "marker /m/V1/files_cp_ok_pc written: ok"},
              {20000, "wait started: firmware-upgrade device (limit 240000 ms, poll 1000 ms)"},
              {21000, "wait ended: firmware-upgrade device: condition met after 1000 ms"},
              {21000, "library hidDfuUpgrade(\"x\", 1) = 0"},
              {23000, "library hidDfuGetProgress() = 23060 (20 %)"},
              {25200, "library hidDfuGetProgress() = 23082 (42 %)"},
              {27000, "library hidDfuGetResult() = 3"},
          },
          1),
      notes);
  // Next was shown at 1501 and the wait polled every 200 ms. It was met at 2708, so the look
  // before was at 2508 and the click is put halfway, at 2608: 1107 ms after the button appeared.
  EXPECT_EQ(s.user.nextAfterMs, 1107u);
  EXPECT_EQ(s.timing.sd0CloseDelayMs, 1000u);  // seen at 8500, the look before at 7500
  EXPECT_EQ(s.timing.sd1OpenDelayMs, 750u);    // seen at the first look, 500 ms into the wait
  // The writable wait ran out its limit, so no answer was seen and no delay is replayed.
  EXPECT_EQ(s.timing.sd1WritableDelayMs, std::nullopt);
  // The label comes from the volume that appeared during the SD1 wait.
  EXPECT_EQ(s.device.sd1Label, "VANTEL31");
  // The marker at 20000 starts the last wait, which was met at 21000 with a 1000 ms poll. The
  // midpoint 20500 leaves 500 ms, and only the sum is checked, since the log does not say how it
  // splits between the SD1 close and the firmware-upgrade device appearing.
  EXPECT_EQ(s.timing.sd1CloseDelayMs + s.timing.dfuAppearsDelayMs.value_or(0), 500u);
  // Progress went from 20 % at 23000 to 42 % at 25200: 22 points in 2200 ms, which is 10 per
  // second.
  EXPECT_EQ(s.timing.dfuProgressPerSecond, 10u);
  // The raw values the library returned are not the percentages printed beside them, and the
  // replay reads that as the high-bits style.
  EXPECT_EQ(s.faults.dfuProgressStyle, ProgressStyle::kHighBits);
  // The last percentage before the result is where the replayed progress stays.
  EXPECT_EQ(s.faults.dfuProgressStuckAt, 42u);
  // The run got a nonzero result and exited with status 1, and the scenario expects a failure.
  EXPECT_EQ(s.expect.end, ExpectedEnd::kFailure);
}

TEST(LogReplayTest, FaultsAnswersAndMessages) {
  std::vector<std::string> notes;
  const Scenario s = Replay(
      Log(
          {
              {3000, "volume list changed: 1 volumes, device drive /m/V/"},
              {3000, "volume /m/V/ removable \"VANTEL3\": device drive"},
              {7000, "rename /m/V/Music_temp -> /m/V/Music: FAILED: Device or resource busy"},
              {7001, "rename /m/V/Music_temp -> /m/V/Music: FAILED: Device or resource busy"},
              {7002, "copy /p/RU3R.bin -> /m/V/RU3R.bin: FAILED: Stale file handle"},
              {7003, "read back /m/V/VO3Sboot.bin: differs from the package after 17 equal bytes"},
              {7004, "message box: LOCALE transfer failed.\\nTry again."},
              {7005, "run 1 ended: failure end"},
              {7005, "Retry"},
              {8000, "run 2 started"},
              {9000, "message box: DAISY is missing."},
              {9001, "Exit"},
          },
          1),
      notes);
  // The copy fault comes first although the renames were logged before it, so the checks go by
  // this order, not by log order.
  ASSERT_EQ(s.faults.fileFaults.size(), 2u);
  EXPECT_EQ(s.faults.fileFaults[0].op, FsOp::kCopyFile);
  EXPECT_EQ(s.faults.fileFaults[0].pathPattern, "*/RU3R.bin");
  // The simulator cannot give "Stale file handle", so the nearest error, io_error, is used and a
  // note says so.
  EXPECT_EQ(s.faults.fileFaults[0].error, std::make_error_code(std::errc::io_error));
  EXPECT_EQ(s.faults.fileFaults[1].op, FsOp::kRename);
  EXPECT_EQ(s.faults.fileFaults[1].pathPattern, "*/Music_temp");
  // The two identical rename failures in a row become one fault that fires twice.
  EXPECT_EQ(s.faults.fileFaults[1].times, 2u);
  ASSERT_EQ(s.faults.corruptCopies.size(), 1u);
  EXPECT_EQ(s.faults.corruptCopies[0].pathPattern, "*/VO3Sboot.bin");
  // The offset is the count of equal bytes logged before the difference.
  EXPECT_EQ(s.faults.corruptCopies[0].offset, 17u);
  // The answer after each run end is replayed in order: Retry after run 1, Exit after run 2.
  EXPECT_EQ(s.user.endAnswers, (std::vector<EndAnswer>{EndAnswer::kRetry, EndAnswer::kExit}));
  EXPECT_EQ(s.expect.messages,
            (std::vector<std::string>{"LOCALE transfer failed.\nTry again.", "DAISY is missing."}));
  // The package here also omits Daisy, the entry the second message names.
  EXPECT_EQ(s.package.omit.count("Daisy"), 1u);
  // The one thing the simulator cannot give, said once.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("Stale file handle"), std::string::npos);
}

// A log names each error by its stable name, then in the system's words, which may be in any
// language; a log from before the names still gives the system's English text.
TEST(LogReplayTest, ErrorsAreReadByTheirNameWhateverTheSystemsLanguage) {
  struct Case {
    const char* logged;
    std::errc error;
    // Set only for the rows whose error has no counterpart in the simulator.
    bool noted;  // the simulator cannot give it: a note, and the nearest error
  };
  // The first three rows give a stable name followed by the system's words, German or English, and
  // only the name counts. The fourth is an older log's English text on its own. The last two fall
  // back to io_error with a note.
  const Case cases[] = {
      {"io_error (Eingabe-/Ausgabefehler)", std::errc::io_error, false},
      {"permission_denied (Keine Berechtigung)", std::errc::permission_denied, false},
      {"no_space_on_device (No space left on device)", std::errc::no_space_on_device, false},
      {"Permission denied", std::errc::permission_denied, false},  // an older log
      {"error system:116 (Stale file handle)", std::errc::io_error, true},
      {"Keine Berechtigung", std::errc::io_error, true},  // an older log, translated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    std::vector<std::string> notes;
    const Scenario s = Replay(
        Log(
            {
                {3000, "volume list changed: 1 volumes, device drive /m/V/"},
                {3000, "volume /m/V/ removable \"VANTEL3\": device drive"},
                {7002, std::string("copy /p/RU3R.bin -> /m/V/RU3R.bin: FAILED: ") + c.logged},
            },
            1),
        notes);
    // Each case logs one failed copy, so exactly one fault is expected.
    ASSERT_EQ(s.faults.fileFaults.size(), 1u);
    EXPECT_EQ(s.faults.fileFaults[0].error, std::make_error_code(c.error));
    EXPECT_EQ(notes.size(), c.noted ? 1u : 0u);
  }
}

// The package as the run found it: what it lacked, the replay's package lacks too.
TEST(LogReplayTest, PackageEntriesTheRunFoundMissingAreLeftOut) {
  std::vector<std::string> notes;
  const Scenario s =
      Replay(Log(
                 {
                     {0, "package entry version.bin: 65 bytes"},
                     {0, std::string("package entry ") + kDfuLibraryFileName + ": missing"},
                     {0, "package entry firmware.dfu: missing"},
                     {0, "package entry Music: folder of 1 file"},
                     {0, "package entry brl: missing"},
                     {3000, "volume list changed: 1 volumes, device drive /m/V/"},
                     {3000, "volume /m/V/ removable \"VANTEL3\": device drive"},
                     {7002,
                      "copy /p/firmware.dfu -> /m/V/firmware.dfu: not started: source missing: "
                      "no_such_file_or_directory"},
                     {7003, "message box: BT Failed"},
                 },
                 1),
             notes);
  // Only entries logged as missing are omitted; the library entry, logged under
  // kDfuLibraryFileName, is omitted as "libhiddfu.so", while entries with a size or file count
  // stay.
  EXPECT_EQ(s.package.omit, (std::set<std::string>{"brl", "firmware.dfu", "libhiddfu.so"}));
  // A copy never tried is no fault of the drive.
  EXPECT_TRUE(s.faults.fileFaults.empty());
  // A missing source is not taken as the drive vanishing mid-copy either.
  EXPECT_FALSE(s.faults.vanishMidCopy);
  // A copy that was "not started" adds no note.
  EXPECT_EQ(notes, std::vector<std::string>{});
}

// A label names the drive's folder: the replay never writes one the scenario reader refuses.
TEST(LogReplayTest, LabelsThatCannotNameAFolderAreWrittenPlain) {
  struct Case {
    const char* logged;  // as the log escapes it
    const char* label;
  };
  // The logged forms are escaped. A colon, slash or backslash, and the control characters \x01 and
  // \t, each become one underscore. "..\\\\" in the source is one escaped backslash in the log, so
  // ".." stays and only the backslash is replaced.
  const Case cases[] = {
      {"VAN:TEL3", "VAN_TEL3"},     {"..\\\\VANTEL3", ".._VANTEL3"}, {"a/b", "a_b"},
      {"VAN\\x01TEL3", "VAN_TEL3"}, {"VAN\\tTEL3", "VAN_TEL3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    std::vector<std::string> notes;
    const std::string label = c.logged;
    // The same label goes to a fixed volume and to the removable one passed over for its label.
    // The removable one still gives the device its label, and only the fixed one counts as an
    // extra volume.
    const Scenario s =
        Replay(Log(
                   {
                       {3000, "volume list changed: 2 volumes, device drive /m/V/"},
                       {3000, "volume /m/X/ fixed \"" + label + "\": passed over: not removable"},
                       {3000, "volume /m/V/ removable \"" + label +
                                  "\": passed over: label is not VANTEL3 or VO3"},
                   },
                   1),
               notes);
    EXPECT_EQ(s.device.label, c.label);
    ASSERT_EQ(s.device.extraVolumes.size(), 1u);
    EXPECT_EQ(s.device.extraVolumes[0].label, std::optional<std::string>(c.label));
    Scenario back;
    std::string error;
    // The formatted scenario must read back, which holds only if no label names a folder the
    // reader refuses.
    EXPECT_EQ(ParseScenario(FormatScenario(s), back, error), 1) << error;
  }
}

TEST(LogReplayTest, AFirstGenerationDeviceAndItsRestart) {
  std::vector<std::string> notes;
  const Scenario s = Replay(
      Log({
          {3000, "volume list changed: 1 volumes, device drive /m/V/"},
          {3000, "volume /m/V/ removable \"VANTEL3\": device drive"},
          {7000, "device first-generation version file /m/V/vt_ver found"},
          {7000,
           "device /m/V/: model 2 (RU3R), generation 1, versionFile2Found 0, btUpdateNeeded 1"},
          {7100, "marker /m/V/update_go written: ok"},
          {9000, "wait ended: device drive gone: condition met after 1900 ms"},
          {12000, "wait ended: device drive back: condition met after 3000 ms"},
          {12000,
           "device /m/V/: model 2 (RU3R), generation 2, versionFile2Found 0, btUpdateNeeded 1"},
          {12000,
           "device version file /m/V/ru3r_ver2 (8 bytes): "
           "\"{\"fw\":\"3.5.2\",\"bt\":\"b2\",\"df\":\"d2\"}\""},
      }),
      notes);
  // The first-generation file's name is kept but not its text, which the log does not show.
  EXPECT_EQ(s.device.versionFile, "vt_ver");
  EXPECT_EQ(s.device.versionText, std::nullopt);
  // The Bluetooth and df values come from the generation-2 version file read after the restart.
  EXPECT_EQ(s.device.bt, "b2");
  EXPECT_EQ(s.device.df, "d2");
  // Both delays are the durations the drive-gone and drive-back waits logged, 1900 and 3000 ms.
  EXPECT_EQ(s.timing.restartDelayMs, 1900u);
  EXPECT_EQ(s.timing.rebootDelayMs, 3000u);
  // Generation 2 was logged after the restart, so the device did not stay first-generation.
  EXPECT_FALSE(s.faults.staysFirstGeneration);
}

TEST(LogReplayTest, ALogWithoutARunIsRefusedAndALibraryThatDidNotLoadIsReplayed) {
  Scenario s;
  std::vector<std::string> notes;
  std::string error;
  // This log has only a program line and an exit status: no run started and no library failed, so
  // it is refused with this exact message.
  EXPECT_EQ(ReplayRunLog({{0, "program x"}, {0, "exit status 2"}}, s, notes, error), 0);
  EXPECT_EQ(error, "the log shows no run of the update");

  // A library that could not be bound is replayed even with no run start: the package omits the
  // library and the scenario expects that end.
  ASSERT_EQ(ReplayRunLog({{0, "program x"},
                          {0, "library /p/libhiddfu.so could not be bound"},
                          {0, "exit status 255"}},
                         s, notes, error),
            1);
  EXPECT_EQ(s.package.omit.count("libhiddfu.so"), 1u);
  EXPECT_EQ(s.expect.end, ExpectedEnd::kLibraryNotBound);
}

// A build that cannot load the library at all says why after the same words; its run ends
// as one whose loader refused the library.
TEST(LogReplayTest, ALibraryThisBuildCannotLoadIsReplayedAsOneThatDidNotLoad) {
  Scenario s;
  std::vector<std::string> notes;
  std::string error;
  // The reason after "could not be bound:" changes nothing; the same omission and end follow.
  ASSERT_EQ(ReplayRunLog({{0, "program x"},
                          {0,
                           "library C:\\p\\hiddfu.dll could not be bound: machine x64, no x64 "
                           "build at a sibling folder"},
                          {0, "exit status 255"}},
                         s, notes, error),
            1)
      << error;
  EXPECT_EQ(s.package.omit.count("libhiddfu.so"), 1u);
  EXPECT_EQ(s.expect.end, ExpectedEnd::kLibraryNotBound);
}

// Two lists in a row, with nothing logged between them: the device was seen in the first.
TEST(LogReplayTest, AVolumeListFollowedAtOnceByAnotherStillCounts) {
  std::vector<std::string> notes;
  const Scenario s = Replay(
      Log({
          {1000, "wait started: device drive (limit 60000 ms, poll 1000 ms)"},
          {3000, "volume list changed: 1 volumes, device drive /m/V/"},
          {3000, "volume /m/V/ removable \"VO3\": device drive"},
          {4000, "volume list changed: 2 volumes, device drive /m/V/"},
          {4000, "volume /m/V/ removable \"VO3\": device drive"},
          {4000,
           "volume /m/W/ removable \"VO3\": passed over: an earlier volume is the device drive"},
      }),
      notes);
  // The wait polled every 1000 ms from 1000, so the list at 3000 was seen by the look after the
  // one at 2000; halfway is 2500, and the second list at 4000 does not move it.
  EXPECT_EQ(s.device.sd0AppearsAtMs, 2500u);  // seen at 3000, the look before at 2000
  EXPECT_EQ(s.device.label, "VO3");
}

// The device's values are read as the updater reads them: spaces around the colon count.
// The package's versions are the run's own when a version file could hold them; a log
// whose versions no version file can hold keeps the scenario's and says so, and the written
// scenario always reads back.
TEST(LogReplayTest, PackageVersionsNoVersionFileCanHoldAreNotReplayed) {
  struct Case {
    const char* logged;  // the Bluetooth version as the log escapes it
    const char* bt;      // what the scenario's package holds
    bool noted;
  };
  // The second row's escaped backslashes unescape to a literal backslash-r backslash-n. The last
  // four rows unescape to a line break, a leading space or a zero byte, so both versions fall back
  // to the defaults and one note is added.
  const Case cases[] = {
      {"040000-001", "040000-001", false},
      {"040000-001\\\\r\\\\n", "040000-001\\r\\n", false},  // backslashes, no line break
      {"040000-001\\r\\n", kDefaultBtVersion, true},
      {"0400\\n00", kDefaultBtVersion, true},
      {" 040000-001", kDefaultBtVersion, true},
      {"0400\\x0000", kDefaultBtVersion, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    std::vector<std::string> notes;
    const Scenario s = Replay(
        Log({{0, std::string("package /p: target version \"4.0.0\", Bluetooth version \"") +
                     c.logged + "\""}}),
        notes);
    EXPECT_EQ(s.package.btVersion, c.bt);
    // The target version falls back whenever the Bluetooth one does, even though "4.0.0" is fine
    // on its own.
    EXPECT_EQ(s.package.targetVersion, c.noted ? kDefaultTargetVersion : "4.0.0");
    EXPECT_EQ(notes.size(), c.noted ? 1u : 0u);
    Scenario back;
    std::string error;
    // Every case, noted or not, must format to a document the reader accepts.
    EXPECT_EQ(ParseScenario(FormatScenario(s), back, error), 1) << error;
  }
}

TEST(LogReplayTest, VersionFileValuesAreReadAsTheUpdaterReadsThem) {
  std::vector<std::string> notes;
  const Scenario s =
      Replay(Log({
                 {3000, "volume list changed: 1 volumes, device drive /m/V/"},
                 {3000, "volume /m/V/ removable \"VO3\": device drive"},
                 {3100,
                  "device version file /m/V/vo3_ver2 (44 bytes): "
                  "\"{\"fw\": \"3.1\", \"bt\" : \"vt-bt-2\",\r\n \"df\":\"uart\"}\""},
             }),
             notes);
  // Spaces before or after a colon, and a CR LF between members, do not stop a value from being
  // read.
  EXPECT_EQ(s.device.fw, "3.1");
  EXPECT_EQ(s.device.bt, "vt-bt-2");
  EXPECT_EQ(s.device.df, "uart");
}

// The written document reads back to the same scenario, knob for knob.
TEST(ScenarioDocumentTest, ReadsBackToTheSameScenario) {
  Scenario s;
  s.description = "field run";
  s.expect.end = ExpectedEnd::kFailure;
  s.expect.messages = {"a\nb"};
  s.device.versionFile = "";
  // The length 4 is given explicitly, so the CR LF and the control byte are all kept.
  s.device.versionText = std::string("x\r\n\x01", 4);
  s.device.sd1Label = "B";
  s.device.sd0AppearsAtMs.reset();
  s.device.sd0Files["Music/a.mp3"] = "1";
  s.device.extraVolumes.push_back({"C_", std::nullopt, true});
  s.timing.sd1OpenDelayMs.reset();
  s.timing.dfuProgressPerSecond = 7;
  s.faults.dfuProgressStyle = ProgressStyle::kJumps;
  s.faults.dfuProgressStuckAt = 42;
  s.faults.vanishMidCopy = VanishMidCopy{SimDrive::kSd0, 3, 500};
  s.faults.fileFaults.push_back(
      {FsOp::kRename, "*/x", std::nullopt, std::make_error_code(std::errc::permission_denied)});
  // A fault with no operation and a count of 2.
  s.faults.fileFaults.push_back({std::nullopt, "*", 2, std::make_error_code(std::errc::io_error)});
  s.faults.corruptCopies.push_back({"*/y", 9, std::nullopt});
  s.package.omit = {"Music", "brl"};
  s.package.firmwareDfuBtVersion = "z";
  s.program.faBinPresent = true;
  s.user.nextAfterMs.reset();
  s.user.endAnswers = {EndAnswer::kRetry, EndAnswer::kExit};

  const std::string document = FormatScenario(s);
  Scenario read;
  std::string error;
  ASSERT_EQ(ParseScenario(document, read, error), 1) << error << "\n" << document;
  // Formatting what was read gives the same document byte for byte, which covers every field the
  // format writes.
  EXPECT_EQ(FormatScenario(read), document);
  EXPECT_EQ(read.device.versionText, s.device.versionText);
  // A fault with no operation reads back without one rather than taking a default.
  EXPECT_EQ(read.faults.fileFaults[1].op, std::nullopt);
}

}  // namespace
}  // namespace vantel3
