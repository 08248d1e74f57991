/*
 * Tests the scenario reader end to end. Every file in the source tree's scenarios folder must load
 * and state an expected end. An empty document must keep the struct defaults, and a document
 * naming every key must land each value in its field. A table of bad documents checks that each
 * mistake fails with its dotted place in the text, and a missing file must fail with its path
 * named.
 */
#include "sim/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/native_file_system.h"

namespace vantel3 {
namespace {

using ::testing::HasSubstr;

// Reads the real scenarios folder through NativeFileSystem, so adding a file there adds a case to
// this test.
TEST(ScenarioTest, EveryShippedScenarioParses) {
  const std::filesystem::path dir = std::filesystem::path(VANTEL3_SOURCE_DIR) / "scenarios";
  NativeFileSystem fs;
  std::vector<DirEntry> entries;
  // ListDirectory returns an error_code; false means the listing succeeded.
  ASSERT_FALSE(fs.ListDirectory(dir, entries));
  int parsed = 0;
  for (const DirEntry& entry : entries) {
    // Subfolders are skipped, but any other file must be a .json scenario.
    if (entry.type != EntryType::kFile) continue;
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.name.ends_with(".json")) << "only scenarios belong in scenarios/";
    Scenario scenario;
    std::string error;
    // The streamed error carries the path and the place LoadScenarioFile reports.
    EXPECT_EQ(LoadScenarioFile(fs, dir / entry.name, scenario, error), 1) << error;
    EXPECT_FALSE(scenario.description.empty());
    // What it shows is played and checked by the end-to-end tests.
    EXPECT_NE(scenario.expect.end, ExpectedEnd::kUnstated) << "no \"expect\"";
    ++parsed;
  }
  // Guards against an empty or wrong folder passing trivially.
  EXPECT_GT(parsed, 0);
}

TEST(ScenarioTest, EmptyDocumentKeepsTheDefaults) {
  Scenario s;
  std::string error;
  // "{}" has no keys, so every section keeps its defaults.
  ASSERT_EQ(ParseScenario("{}", s, error), 1) << error;
  EXPECT_EQ(s.device.versionFile, "ru3r_ver2");
  EXPECT_EQ(s.device.sd0AppearsAtMs, 0u);
  EXPECT_EQ(s.timing.sd0CloseDelayMs, 2000u);
  EXPECT_EQ(s.user.nextAfterMs, 1000u);
  // endAnswers is empty by default, so the first run already answers Exit.
  EXPECT_EQ(s.user.AnswerForRun(0), EndAnswer::kExit);
  EXPECT_TRUE(s.faults.fileFaults.empty());
  EXPECT_EQ(s.expect.end, ExpectedEnd::kUnstated);
}

// Sets every key to a value other than its default, so a key that ParseScenario fails to read
// shows up as a wrong field.
TEST(ScenarioTest, EveryKnobIsRead) {
  const char* json = R"({
    "description": "all knobs",
    "expect": {"end": "failure", "messages": ["first", "second\nline"]},
    "device": {"versionFile": "none", "fw": "1", "bt": "b", "df": "uart", "versionText": "x",
               "label": "VO3", "sd1Label": "SYS", "removable": false,
               "startMode": "firmware_upgrade", "sd0AppearsAtMs": null, "sameRoot": true,
               "sd0Files": {"Music/a b.mp3": "a"}, "sd1Files": {"locale/x": ""},
               "extraVolumes": [{"name": "disk", "label": null, "removable": true}]},
    "timing": {"restartDelayMs": null, "rebootDelayMs": 1, "sd0CloseDelayMs": 2,
               "sd1OpenDelayMs": 3, "sd1WritableDelayMs": 4294967295, "sd1CloseDelayMs": 5,
               "dfuAppearsDelayMs": 6, "selfUpdateMs": 7, "dfuRebootDelayMs": 8,
               "dfuProgressPerSecond": 100},
    "faults": {"staysFirstGeneration": true, "sd1ReadOnlyError": "permission_denied",
               "dfuStartFails": true, "dfuResultFails": true, "dfuDisconnectFails": true,
               "dfuProgressStuckAt": 99, "dfuProgressStyle": "jumps", "sd0AfterRestore": false,
               "vanishMidCopy": {"drive": "sd0", "afterCopies": 4, "returnsAfterMs": 9},
               "fileFaults": [{"op": "copy_file", "path": "*Daisy*", "times": null,
                               "error": "io_error"}, {}]},
    "package": {"targetVersion": "9", "btVersion": "8", "firmwareDfuBtVersion": "7",
                "omit": ["Daisy", "libhiddfu.so"]},
    "program": {"faBinPresent": true},
    "user": {"nextAfterMs": null, "endAnswers": ["retry", "retry", "exit"]}
  })";
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(json, s, error), 1) << error;
  // "none" becomes the empty version file name.
  EXPECT_EQ(s.device.versionFile, "");
  EXPECT_EQ(s.device.df, "uart");
  EXPECT_EQ(s.device.versionText, "x");
  EXPECT_EQ(s.device.sd1Label, "SYS");
  EXPECT_FALSE(s.device.removable);
  EXPECT_EQ(s.device.startMode, StartMode::kFirmwareUpgrade);
  EXPECT_EQ(s.device.sd0AppearsAtMs, std::nullopt);
  EXPECT_TRUE(s.device.sameRoot);
  EXPECT_EQ(s.device.sd0Files.at("Music/a b.mp3"), "a");
  ASSERT_EQ(s.device.extraVolumes.size(), 1u);
  EXPECT_EQ(s.device.extraVolumes[0].label, std::nullopt);
  EXPECT_EQ(s.timing.restartDelayMs, std::nullopt);
  // 4294967295 is the largest value AsMs accepts.
  EXPECT_EQ(s.timing.sd1WritableDelayMs, 4294967295u);
  EXPECT_EQ(s.timing.dfuRebootDelayMs, 8u);
  EXPECT_EQ(s.faults.sd1ReadOnlyError, std::errc::permission_denied);
  EXPECT_EQ(s.faults.dfuProgressStuckAt, 99u);
  EXPECT_EQ(s.faults.dfuProgressStyle, ProgressStyle::kJumps);
  EXPECT_FALSE(s.faults.sd0AfterRestore);
  ASSERT_TRUE(s.faults.vanishMidCopy);
  EXPECT_EQ(s.faults.vanishMidCopy->drive, SimDrive::kSd0);
  EXPECT_EQ(s.faults.vanishMidCopy->returnsAfterMs, 9u);
  ASSERT_EQ(s.faults.fileFaults.size(), 2u);
  EXPECT_EQ(s.faults.fileFaults[0].op, FsOp::kCopyFile);
  EXPECT_EQ(s.faults.fileFaults[0].times, std::nullopt);
  EXPECT_EQ(s.faults.fileFaults[0].error, std::errc::io_error);
  // The second fault was given as {}, so it keeps every FileFault default.
  EXPECT_EQ(s.faults.fileFaults[1].pathPattern, "*");
  EXPECT_EQ(s.faults.fileFaults[1].times, 1u);
  EXPECT_EQ(s.package.firmwareDfuBtVersion, "7");
  EXPECT_EQ(s.package.omit, (std::set<std::string>{"Daisy", "libhiddfu.so"}));
  EXPECT_TRUE(s.program.faBinPresent);
  EXPECT_EQ(s.user.nextAfterMs, std::nullopt);
  // Index 1 is the second listed answer, "retry".
  EXPECT_EQ(s.user.AnswerForRun(1), EndAnswer::kRetry);
  EXPECT_EQ(s.user.AnswerForRun(2), EndAnswer::kExit);
  // Beyond the three listed answers, every run answers Exit.
  EXPECT_EQ(s.user.AnswerForRun(7), EndAnswer::kExit);
  EXPECT_EQ(s.expect.end, ExpectedEnd::kFailure);
  EXPECT_EQ(s.expect.messages, (std::vector<std::string>{"first", "second\nline"}));
}

TEST(ScenarioTest, MistakesAreReportedWithTheirPlace) {
  struct Case {
    const char* json;
    const char* expected;  // part of the error text
  };
  // Each case is one mistake. The expected text is a substring, usually the dotted place plus the
  // start of the complaint, so the wording may grow without breaking the test.
  const Case cases[] = {
      {R"({"devise": {}})", "scenario: unknown key \"devise\""},
      {R"({"timing": {"sd0CloseDelay": 5}})", "timing: unknown key \"sd0CloseDelay\""},
      {R"({"faults": {"fileFaults": [{"op": "rename", "paht": "*"}]}})",
       "faults.fileFaults[0]: unknown key \"paht\""},
      {R"({"timing": {"sd1OpenDelayMs": "3000"}})",
       "timing.sd1OpenDelayMs: must be a whole number"},
      {R"({"timing": {"sd1OpenDelayMs": 1.5}})", "timing.sd1OpenDelayMs: must be a whole number"},
      {R"({"timing": {"sd1OpenDelayMs": -1}})", "timing.sd1OpenDelayMs: must be between"},
      {R"({"timing": {"rebootDelayMs": null}})", "timing.rebootDelayMs: must be a whole number"},
      {R"({"timing": {"dfuProgressPerSecond": 0}})", "timing.dfuProgressPerSecond"},
      {R"({"device": {"removable": "yes"}})", "device.removable: must be true or false"},
      {R"({"device": {"versionFile": "vo3_ver3"}})", "\"vo3_ver3\" is not one of"},
      // A label names the drive's folder: nothing that leaves the workspace on any system.
      {R"({"device": {"label": "a/b"}})", "device.label: must be a plain folder name"},
      {R"({"device": {"label": "..\\VANTEL3"}})", "device.label: must be a plain folder name"},
      {R"({"device": {"label": "C:VANTEL3"}})", "device.label: must be a plain folder name"},
      {R"({"device": {"label": "VAN\nTEL3"}})", "device.label: must be a plain folder name"},
      {R"({"device": {"label": "VAN\u007FTEL3"}})", "device.label: must be a plain folder name"},
      {R"({"device": {"label": ""}})", "device.label: must be a plain folder name"},
      {R"({"device": {"sd1Label": "D:\\"}})", "device.sd1Label: must be a plain folder name"},
      {R"({"device": {"extraVolumes": [{"name": "a\\b"}]}})", "must be a plain folder name"},
      {R"({"device": {"extraVolumes": [{"name": "x", "label": "a:b"}]}})",
       "extraVolumes[0].label: must not hold"},
      {R"({"device": {"sd0Files": {"../escape": "x"}}})", "not a relative path"},
      {R"({"device": {"sd0Files": {"/abs": "x"}}})", "not a relative path"},
      {R"({"device": {"extraVolumes": [{"name": ".."}]}})", "must be a plain folder name"},
      {R"({"faults": {"dfuProgressStuckAt": 100}})", "faults.dfuProgressStuckAt"},
      {R"({"faults": {"sd1ReadOnlyError": "oops"}})", "\"oops\" is not one of"},
      {R"({"faults": {"vanishMidCopy": {"afterCopies": 0}}})", "must be at least 1"},
      {R"({"faults": {"fileFaults": [{"times": 0}]}})", "must be at least 1, or null"},
      {R"({"package": {"omit": ["daisy"]}})", "\"daisy\" is not a package entry"},
      {R"({"package": {"btVersion": "1\n2"}})", "line break"},
      {R"({"user": {"endAnswers": ["again"]}})", "\"again\" is not one of"},
      {R"({"user": "none"})", "user: must be an object"},
      {R"({"expect": {"messages": []}})", "expect: must name its \"end\""},
      {R"({"expect": {"end": "Exit"}})", "\"Exit\" is not one of"},
      {R"({"expect": {"end": "success", "messages": "x"}})", "expect.messages: must be a list"},
      {R"({"expect": {"end": "success", "messages": [1]}})", "expect.messages: must be a string"},
      {R"({"expect": {"end": "success", "message": []}})", "expect: unknown key \"message\""},
      {R"([])", "scenario: must be an object"},
      {R"({"device": {)", "not a valid scenario document"},
      {"", "not a valid scenario document"},
  };
  for (const Case& c : cases) {
    // Naming the failing document in the trace makes a failure easy to find among the cases.
    SCOPED_TRACE(c.json);
    Scenario s;
    std::string error;
    // Every case must fail rather than fall back to a default.
    EXPECT_EQ(ParseScenario(c.json, s, error), 0);
    EXPECT_THAT(error, HasSubstr(c.expected));
  }
}

TEST(ScenarioTest, MissingFileNamesItsPath) {
  NativeFileSystem fs;
  Scenario s;
  std::string error;
  // The read fails before any parsing, so the error comes from the file system, with the path in
  // front.
  EXPECT_EQ(LoadScenarioFile(fs, "/nonexistent/x.json", s, error), 0);
  EXPECT_THAT(error, HasSubstr("/nonexistent/x.json"));
}

}  // namespace
}  // namespace vantel3
