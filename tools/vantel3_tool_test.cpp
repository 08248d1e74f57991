/*
 * Tests RunTool end to end on temporary folders. ToolTest puts a native file system, a fake
 * library loader and a settable volume list into ToolServices, and catches out and err in string
 * streams. Each test runs one command line and compares the exact text and exit status with what
 * the updater would do or print. The cases cover argument errors, help, version files, package
 * checks, device inspection, drive lists, kept logs and replays into simulator scenarios.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dfu/dfu_binding.h"
#include "formats/formats_test_support.h"
#include "formats/package_version_file.h"
#include "platform/native_file_system.h"
#include "platform/native_library_loader.h"
#include "sim/scenario.h"
#include "tool_main.h"

namespace vantel3 {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Opens any file that exists; resolves every export except the ones named in `missing`.
class FakeLoader : public LibraryLoader {
 public:
  // Export names that Symbol reports as unresolved; a test fills this to make a library count as
  // incomplete.
  std::set<std::string> missing;
  // Any file that exists opens, even the one-byte "x" that MakeCompletePackage writes, and the
  // handle is the address of module_, which is never null.
  void* Open(const std::filesystem::path& path, std::string& error) override {
    if (!std::filesystem::exists(path)) {
      error = "no such file";
      return nullptr;
    }
    return &module_;
  }
  // The handle is ignored; every export except the missing ones resolves to the same non-null
  // address.
  void* Symbol(void*, const char* name) override {
    return missing.count(name) ? nullptr : &module_;
  }

 private:
  int module_ = 0;
};

class ToolTest : public ::testing::Test {
 protected:
  // Both streams are emptied first, so Out and Err show only this run's text.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunTool(args, services_, out_, err_);
  }
  std::string Out() const { return out_.str(); }
  std::string Err() const { return err_.str(); }
  // At("") gives the temporary folder itself with a trailing separator, which the inspect-device
  // tests rely on.
  std::string At(const std::string& name) const { return dir_.Path(name).string(); }

  // A package folder with everything the updater uses.
  void MakeCompletePackage(const std::string& name) {
    const std::filesystem::path p = dir_.Path(name);
    std::filesystem::create_directory(p);
    for (const char* file : {"RU3R.bin", "VO3Sboot.bin", kDfuLibraryFileName, "firmware.dfu"}) {
      WriteBytes(p / file, "x");
    }
    for (const char* folder : {"locale", "brl", "Daisy", "Music"}) {
      std::filesystem::create_directory(p / folder);
    }
    std::string version;
    // ASSERT_EQ inside this void helper returns only from the helper, not from the test that
    // called it.
    ASSERT_EQ(EncodePackageVersionFile("3.6.0", "040000-001", version), 1);
    WriteBytes(p / "version.bin", version);
  }

  TempDir dir_;
  NativeFileSystem fs_;
  FakeLoader loader_;
  // Stands in for the machine's volumes; makeVolumes copies its list at the moment of each call,
  // so Set must come before Run.
  StaticVolumeSource volumes_;
  // Each snapshotRoot that makeVolumes receives, in call order, so a test can see whether --root
  // reached it.
  std::vector<std::string> snapshotRoots_;
  // logFolder and logs keep their defaults here; the log tests set logFolder themselves.
  ToolServices services_{fs_, loader_, [this](const std::string& root) {
                           snapshotRoots_.push_back(root);
                           return std::make_unique<StaticVolumeSource>(volumes_.ListVolumes());
                         }};
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ToolTest, WrongArgumentsGiveOneLineOnStderrAndStatusTwo) {
  // Each line is rejected either by the parser (unknown command or option, or an option without a
  // value) or by the command itself (too few or too many positional arguments, or an empty --root
  // value, which the parser accepts).
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"bogus"},
      {"--bogus"},
      {"read-version"},
      {"read-version", "a", "b"},
      {"read-version", "--target", "1", "a"},
      {"write-version", "--target", "1", "FILE"},
      {"write-version", "--bt", "1", "--target", "2"},
      {"write-version", "--target"},
      {"check-package"},
      {"inspect-device"},
      {"inspect-device", "/media/x", "--bt-version"},
      {"inspect-device", "--frob", "1", "/media/x"},
      {"list-drives", "extra"},
      {"list-drives", "--root", ""},
  };
  for (const auto& args : wrong) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(Run(args), kExitUsage) << joined;
    EXPECT_EQ(Out(), "") << joined;
    const std::string err = Err();
    // rfind with position 0 checks only for the prefix.
    EXPECT_EQ(err.rfind("vantel3-tool: ", 0), 0u) << err;
    // The first newline being the last character means exactly one line, and that it ends in a
    // newline.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // exactly one line
    EXPECT_NE(err.find("; see vantel3-tool --help"), std::string::npos) << err;
  }
  EXPECT_EQ(Run({"bogus"}), kExitUsage);
  EXPECT_EQ(Err(), "vantel3-tool: unknown command 'bogus'; see vantel3-tool --help\n");
}

TEST_F(ToolTest, HelpAndVersion) {
  EXPECT_EQ(Run({"--version"}), kExitSuccess);
  EXPECT_EQ(Out(), "vantel3-tool 1.0.0\n");
  EXPECT_EQ(Run({"--help"}), kExitSuccess);
  EXPECT_EQ(Out().rfind("Usage: vantel3-tool COMMAND", 0), 0u);
  EXPECT_EQ(Err(), "");
}

// The help names each command with the command line the manual gives it (its "## `...`"
// headings, in the same order), and each command it names is one the tool runs.
TEST_F(ToolTest, HelpListsTheManualsCommandsAndEachOneRuns) {
  ASSERT_EQ(Run({"--help"}), kExitSuccess);
  std::vector<std::string> helpCommands;
  std::istringstream help(Out());
  for (std::string line; std::getline(help, line);) {
    // Command lines start with two spaces and a lowercase letter. The "  --help" lines have '-'
    // there, and the six-space help lines have a space, so both are skipped.
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] >= 'a' && line[2] <= 'z') {
      helpCommands.push_back(line.substr(2));
    }
  }
  std::vector<std::string> manualCommands;
  std::istringstream manual(
      ReadBytes(std::filesystem::path(VANTEL3_SOURCE_DIR) / "docs" / "vantel3-tool.md"));
  for (std::string line; std::getline(manual, line);) {
    // Takes the "## `...`" headings but leaves out those of options such as "## `--help`", keeping
    // the text up to the closing backtick.
    if (line.rfind("## `", 0) == 0 && line.rfind("## `--", 0) != 0) {
      manualCommands.push_back(line.substr(4, line.find('`', 4) - 4));
    }
  }
  EXPECT_EQ(helpCommands, manualCommands);
  // One per entry of kCommands.
  EXPECT_EQ(helpCommands.size(), 7u);
  for (const std::string& command : helpCommands) {
    const std::string name = command.substr(0, command.find(' '));
    // An unknown option is refused by the shared parser before the command runs, which proves that
    // each listed name reaches a table entry.
    EXPECT_EQ(Run({name, "--no-such-option"}), kExitUsage) << name;
    EXPECT_EQ(Err(), "vantel3-tool: unknown option '--no-such-option' for " + name +
                         "; see vantel3-tool --help\n");
  }
}

// A flag counts wherever it stands, even where an option expects its value; a command does not
// take another command's options.
TEST_F(ToolTest, FlagsAreNoOptionValuesAndBelongToTheirCommand) {
  // --list is a flag of log, so it is taken out first, leaving --run without its value.
  EXPECT_EQ(Run({"log", "--run", "--list"}), kExitUsage);
  EXPECT_EQ(Err(), "vantel3-tool: option --run needs a value; see vantel3-tool --help\n");
  // replay has no --list flag, so the word is parsed as an unknown option.
  EXPECT_EQ(Run({"replay", "--list"}), kExitUsage);
  EXPECT_EQ(Err(), "vantel3-tool: unknown option '--list' for replay; see vantel3-tool --help\n");
  EXPECT_EQ(Run({"write-version", "--root", "x"}), kExitUsage);
  EXPECT_EQ(Err(),
            "vantel3-tool: unknown option '--root' for write-version; see vantel3-tool --help\n");
}

TEST_F(ToolTest, WrittenVersionFileReadsBackAsTheUpdaterReadsIt) {
  const std::string file = At("version.bin");
  // The options are given in the opposite order to the synopsis; order does not matter, and
  // success prints nothing.
  EXPECT_EQ(Run({"write-version", "--bt", "040000-001", "--target", "3.6.0", file}), kExitSuccess);
  EXPECT_EQ(Out(), "");
  std::string expected;
  ASSERT_EQ(EncodePackageVersionFile("3.6.0", "040000-001", expected), 1);
  EXPECT_EQ(ReadBytes(file), expected);
  std::string target;
  std::string bt;
  // The updater's own reader must get back exactly the two values that were written.
  ReadPackageVersionFile(fs_, file, target, bt);
  EXPECT_EQ(target, "3.6.0");
  EXPECT_EQ(bt, "040000-001");

  EXPECT_EQ(Run({"read-version", file}), kExitSuccess);
  EXPECT_EQ(Out(), "TARGET_VERSION:3.6.0\nBT_VERSION:040000-001\n");
  EXPECT_EQ(Err(), "");
}

TEST_F(ToolTest, WriteVersionFailuresAreOneLineAndStatusOne) {
  // A leading space in the target makes encoding fail; no file may be left behind, and the error
  // is one line.
  EXPECT_EQ(Run({"write-version", "--target", " 3.6.0", "--bt", "b", At("v.bin")}), kExitFailure);
  EXPECT_FALSE(std::filesystem::exists(At("v.bin")));
  EXPECT_EQ(Err().find('\n'), Err().size() - 1);
  // The parent folder does not exist, so writing fails with "cannot write".
  EXPECT_EQ(Run({"write-version", "--target", "3.6.0", "--bt", "b", At("missing/v.bin")}),
            kExitFailure);
  EXPECT_EQ(Err().rfind("vantel3-tool: error: cannot write ", 0), 0u);
  EXPECT_EQ(Err().find('\n'), Err().size() - 1);
}

TEST_F(ToolTest, ReadVersionShowsDefaultsForAMissingOrInvalidFile) {
  const std::string defaults = "TARGET_VERSION:3.5.2\nBT_VERSION:030108-002-251124-114355\n";
  EXPECT_EQ(Run({"read-version", At("none.bin")}), kExitSuccess);
  EXPECT_EQ(Out(), defaults);
  // A missing file still succeeds and prints the defaults, with a warning on err.
  EXPECT_NE(Err(), "");
  WriteBytes(At("bad.bin"), "VTL\x02garbage");
  EXPECT_EQ(Run({"read-version", At("bad.bin")}), kExitSuccess);
  EXPECT_EQ(Out(), defaults);
}

TEST_F(ToolTest, CompletePackageIsOk) {
  MakeCompletePackage("data");
  EXPECT_EQ(Run({"check-package", At("data")}), kExitSuccess);
  EXPECT_EQ(Out(), "package OK\n");
  // A trailing separator on the folder gives the same result.
  EXPECT_EQ(Run({"check-package", At("data") + "/"}), kExitSuccess);
  EXPECT_EQ(Out(), "package OK\n");
}

TEST_F(ToolTest, CheckPackageNamesEachProblemOnItsOwnLine) {
  const std::string defaults =
      "the updater would use TARGET_VERSION 3.5.2 and BT_VERSION 030108-002-251124-114355.";
  // Each case starts from a fresh complete package and either removes one entry or replaces
  // version.bin, then expects exactly one report line.
  const struct {
    std::string remove;   // entry removed from a complete package
    std::string replace;  // new content of version.bin, when not empty
    std::string out;
  } cases[] = {
      {"RU3R.bin", "", "There is no FW.\n"},
      {"VO3Sboot.bin", "", "There is no BL.\n"},
      {"locale", "", "LOCALE is missing.\n"},
      {"brl", "", "There is no BRL.\n"},
      {"Daisy", "", "DAISY is missing.\n"},
#ifdef _WIN32
      {kDfuLibraryFileName, "", "Could not load dfu libary.\n"},
#endif
      {"firmware.dfu", "", "There is no firmware.dfu (the Bluetooth firmware image).\n"},
      {"version.bin", "", "version.bin is missing; " + defaults + "\n"},
      {"", "VTL\x01\xff\xff\xff\xff", "version.bin is no valid version file; " + defaults + "\n"},
  };
  for (const auto& c : cases) {
    // Rebuilt for each case, so no earlier removal carries over.
    std::filesystem::remove_all(dir_.Path("data"));
    MakeCompletePackage("data");
    // remove_all handles both the files and the folders in the table.
    if (!c.remove.empty()) std::filesystem::remove_all(dir_.Path("data/" + c.remove));
    if (!c.replace.empty()) WriteBytes(dir_.Path("data/version.bin"), c.replace);
    EXPECT_EQ(Run({"check-package", At("data")}), kExitFailure) << c.remove;
    EXPECT_EQ(Out(), c.out) << c.remove;
  }
}

TEST_F(ToolTest, CheckPackageOfAnEmptyFolderListsEverythingInOrder) {
  std::filesystem::create_directory(dir_.Path("empty"));
  EXPECT_EQ(Run({"check-package", At("empty")}), kExitFailure);
  // The order of these lines is the order of the checks, and the test pins it; the version.bin
  // line comes before the firmware.dfu line.
  EXPECT_EQ(Out(),
            "There is no FW.\n"
            "There is no BL.\n"
            "LOCALE is missing.\n"
            "There is no BRL.\n"
            "DAISY is missing.\n"
#ifdef _WIN32
            "Could not load dfu libary.\n"
#else
            "note: there is no libhiddfu.so; the updater runs without it and hands a Bluetooth "
            "update to the device itself (a device stuck in firmware-upgrade mode needs the "
            "updater on Windows)\n"
#endif
            "version.bin is missing; the updater would use TARGET_VERSION 3.5.2 and BT_VERSION "
            "030108-002-251124-114355.\n"
            "There is no firmware.dfu (the Bluetooth firmware image).\n"
            "note: there is no Music folder; the device keeps its own, or gets an empty one if "
            "it has none (this does not stop an update)\n");
}

TEST_F(ToolTest, MissingMusicIsANoteOnly) {
  MakeCompletePackage("data");
  std::filesystem::remove(dir_.Path("data/Music"));
  // A missing Music folder is only a note: the status is still success and "package OK" follows
  // the note.
  EXPECT_EQ(Run({"check-package", At("data")}), kExitSuccess);
  EXPECT_EQ(Out(),
            "note: there is no Music folder; the device keeps its own, or gets an empty one if "
            "it has none (this does not stop an update)\n"
            "package OK\n");
}

#ifndef _WIN32
TEST_F(ToolTest, MissingLibraryIsANoteOnlyOnLinux) {
  MakeCompletePackage("data");
  std::filesystem::remove(dir_.Path(std::string("data/") + kDfuLibraryFileName));
  EXPECT_EQ(Run({"check-package", At("data")}), kExitSuccess);
  EXPECT_EQ(Out(),
            "note: there is no libhiddfu.so; the updater runs without it and hands a Bluetooth "
            "update to the device itself (a device stuck in firmware-upgrade mode needs the "
            "updater on Windows)\n"
            "package OK\n");
}
#endif

TEST_F(ToolTest, CheckPackageReportsMissingVersionLinesAndAnIncompleteLibrary) {
  MakeCompletePackage("data");
  std::string version;
  ASSERT_EQ(EncodePackageVersionFile("3.6.0", "b", version), 1);
  // Keep only the TARGET_VERSION line by shortening the payload length to that line.
  version[4] = static_cast<char>(std::string("TARGET_VERSION:3.6.0\n").size());
  WriteBytes(dir_.Path("data/version.bin"), version);
  // The library file is present but lacks this export, so it counts as not loadable on every
  // platform, not just as a note off Windows.
  loader_.missing = {"hidDfuGetResult"};
  EXPECT_EQ(Run({"check-package", At("data")}), kExitFailure);
  EXPECT_EQ(Out(),
            "Could not load dfu libary.\n"
            "version.bin has no BT_VERSION line; the updater would use "
            "030108-002-251124-114355.\n");
}

TEST_F(ToolTest, CheckPackageWithTheRealLoaderRefusesAFileThatIsNoLibrary) {
  MakeCompletePackage("data");
  NativeLibraryLoader dl;
  // Only the file system and the volumes are shared with the fixture; the native loader cannot
  // load the one-byte "x" file as a library.
  ToolServices real{fs_, dl, services_.makeVolumes};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunTool({"check-package", At("data")}, real, out, err), kExitFailure);
  EXPECT_EQ(out.str(), "Could not load dfu libary.\n");
}

TEST_F(ToolTest, CheckPackageOfAMissingFolderFails) {
  // A missing package folder is a failure of the tool, reported on err, and nothing is written to
  // out.
  EXPECT_EQ(Run({"check-package", At("nowhere")}), kExitFailure);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Err(), "vantel3-tool: error: " + At("nowhere") + " is not a readable folder\n");
}

TEST_F(ToolTest, InspectDeviceShowsWhatTheUpdaterMakesOfTheDrive) {
  // Both the root without and with its trailing separator are accepted.
  const std::string root = At("");  // the folder with a trailing "/"
  const std::string noSlash = root.substr(0, root.size() - 1);
  // Its "bt" value matches the default BT version, so with no --bt-version no update is needed;
  // with 040000-001 one is.
  WriteBytes(dir_.Path("ru3r_ver2"),
             "{\r\n\"bt\":\"vt-bt-030108-002-251124-114355\",\r\n\"df\":\"uart\"\r\n}\r\n");
  EXPECT_EQ(Run({"inspect-device", noSlash}), kExitSuccess);
  EXPECT_EQ(Out(),
            "model: 2 (RU3R)\n"
            "generation: 2\n"
            "versionFile2Found: 1\n"
            "btUpdateNeeded: 0\n"
            "btUpdateOverUsb: 0\n");

  EXPECT_EQ(Run({"inspect-device", "--bt-version", "040000-001", root}), kExitSuccess);
  EXPECT_EQ(Out(),
            "model: 2 (RU3R)\n"
            "generation: 2\n"
            "versionFile2Found: 1\n"
            "btUpdateNeeded: 1\n"
            "btUpdateOverUsb: 0\n");
  // Inspecting never changes the drive.
  EXPECT_EQ(ReadBytes(dir_.Path("ru3r_ver2")),
            "{\r\n\"bt\":\"vt-bt-030108-002-251124-114355\",\r\n\"df\":\"uart\"\r\n}\r\n");
}

TEST_F(ToolTest, InspectDeviceWithoutVersionFileOrRootFails) {
  // The report is still printed, with everything at zero or none, before the error line and status
  // 1.
  EXPECT_EQ(Run({"inspect-device", At("")}), kExitFailure);
  EXPECT_EQ(Out(),
            "model: 0 (none)\n"
            "generation: 0\n"
            "versionFile2Found: 0\n"
            "btUpdateNeeded: 1\n"
            "btUpdateOverUsb: 1\n");
  EXPECT_EQ(Err(), "vantel3-tool: error: no device version file in " + At("") + "\n");

  // An empty vt_ver is enough to give model 2 and generation 1.
  WriteBytes(dir_.Path("vt_ver"), "");
  EXPECT_EQ(Run({"inspect-device", At("")}), kExitSuccess);
  // 30 is the length of "model: 2 (RU3R)\n" (16) plus "generation: 1\n" (14).
  EXPECT_EQ(Out().substr(0, 30), "model: 2 (RU3R)\ngeneration: 1\n");

  EXPECT_EQ(Run({"inspect-device", At("gone")}), kExitFailure);
  EXPECT_EQ(Out(), "");
  // The error names the root with a separator appended.
  EXPECT_EQ(Err(), "vantel3-tool: error: " + At("gone") + "/ is not a readable folder\n");
}

TEST_F(ToolTest, ListDrivesShowsEveryVolumeAndTheDeviceDrive) {
  // Of the five volumes, the expected device drive is the removable one labelled VO3, not the
  // fixed or removable volumes labelled VANTEL3.
  volumes_.Set({{"/", false, "root"},
                {"/mnt/fixed/", false, "VANTEL3"},
                {"/media/anna/STICK/", true, std::nullopt},
                {"/media/anna/VO3/", true, "VO3"},
                {"/media/anna/VANTEL3/", true, "VANTEL3"}});
  EXPECT_EQ(Run({"list-drives"}), kExitSuccess);
  EXPECT_EQ(Out(),
            "/\tfixed\t\"root\"\n"
            "/mnt/fixed/\tfixed\t\"VANTEL3\"\n"
            "/media/anna/STICK/\tremovable\t(no label)\n"
            "/media/anna/VO3/\tremovable\t\"VO3\"\n"
            "/media/anna/VANTEL3/\tremovable\t\"VANTEL3\"\n"
            "device drive: /media/anna/VO3/\n");
  EXPECT_EQ(Run({"list-drives", "--root", "/snap"}), kExitSuccess);
  // The first run passed an empty root (the machine's volumes) and the second passed the --root
  // value.
  EXPECT_EQ(snapshotRoots_, (std::vector<std::string>{"", "/snap"}));
}

TEST(PrintVolumesTest, NoVolumesNoDevice) {
  StaticVolumeSource none;
  std::ostringstream out;
  PrintVolumes(none, out);
  // With no volumes, both lines still appear.
  EXPECT_EQ(out.str(), "no mounted volumes\ndevice drive: none\n");
}

}  // namespace
}  // namespace vantel3

namespace vantel3 {
namespace {

TEST_F(ToolTest, LogPrintsTheLastRunListsTheKeptOnesShowsOneByNumberAndNamesTheFolder) {
  const std::filesystem::path folder = dir_.Path("log");
  std::filesystem::create_directory(folder);
  // The names order the runs: the later name is run 1, and notes.txt, which has no .log ending, is
  // not listed.
  WriteBytes(folder / "2026-12-10T09-00-00.000Z.log", "first run\n");
  WriteBytes(folder / "2026-12-11T16-55-23.123Z.log", "last run\n");
  WriteBytes(folder / "notes.txt", "not a log\n");
  services_.logFolder = folder.string();

  EXPECT_EQ(Run({"log"}), kExitSuccess);
  EXPECT_EQ(Out(), "last run\n");
  EXPECT_EQ(Run({"log", "--run", "2"}), kExitSuccess);
  EXPECT_EQ(Out(), "first run\n");
  EXPECT_EQ(Run({"log", "--list"}), kExitSuccess);
  // Sizes are the file lengths: "last run\n" is 9 bytes and "first run\n" is 10.
  EXPECT_EQ(Out(),
            "1\t2026-12-11T16-55-23.123Z.log\t9 bytes\n"
            "2\t2026-12-10T09-00-00.000Z.log\t10 bytes\n");
  EXPECT_EQ(Run({"log", "--path"}), kExitSuccess);
  EXPECT_EQ(Out(), folder.string() + "\n");

  // A run number past the list is a failure (status 1); 0, a non-number, a missing value, two
  // flags together, an extra argument or an unknown option are usage errors.
  EXPECT_EQ(Run({"log", "--run", "3"}), kExitFailure);
  EXPECT_EQ(Err(), "vantel3-tool: error: there is no run 3; 2 are kept (see log --list)\n");
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"log", "--run", "0"},
                                                {"log", "--run", "x"},
                                                {"log", "--run"},
                                                {"log", "--list", "--path"},
                                                {"log", "extra"},
                                                {"log", "--frob"}}) {
    EXPECT_EQ(Run(wrong), kExitUsage) << wrong.back();
    EXPECT_EQ(Out(), "");
  }
  services_.logFolder = dir_.Path("none").string();
  EXPECT_EQ(Run({"log"}), kExitFailure);
  // A folder that does not exist is reported as having no logs.
  EXPECT_EQ(Err(), "vantel3-tool: error: no logs in " + services_.logFolder + "\n");
}

// A kept log, or a file named on the command line, becomes the scenario of its run; a log that
// is damaged or cut is one line and status 1, never a scenario of a run that did not happen.
TEST_F(ToolTest, ReplayWritesTheScenarioOfALogOrRefusesItInOneLine) {
  const std::filesystem::path folder = dir_.Path("log");
  std::filesystem::create_directory(folder);
  const std::string log =
      "2026-12-11T16:55:23.123Z         0 program vantel3-updater 1.0.0\n"
      "2026-12-11T16:55:23.123Z         0 run 1 started\n"
      "2026-12-11T16:55:23.123Z         5 copy /p/a -> /m/V/a: FAILED: Stale file handle\n"
      "2026-12-11T16:55:23.123Z         6 message box: LOCALE transfer failed.\n"
      "2026-12-11T16:55:23.123Z         7 exit status 1\n";
  WriteBytes(folder / "2026-12-10T09-00-00.000Z.log", log);
  WriteBytes(folder / "2026-12-11T16-55-23.123Z.log", log.substr(0, log.size() - 5));
  services_.logFolder = folder.string();

  // Run 2 is the full log; the scenario goes to the --out file and nothing goes to out.
  EXPECT_EQ(Run({"replay", "--run", "2", "--out", At("field.json")}), kExitSuccess);
  EXPECT_EQ(Out(), "");
  // The failure the simulator cannot give as the log shows it: one note.
  EXPECT_EQ(Err().rfind("vantel3-tool: note: a copy failed with \"Stale file handle\"", 0), 0u);
  const std::string notes = Err();
  // Exactly one note line, for the copy error the simulator cannot give as logged.
  EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1);
  Scenario scenario;
  std::string error;
  ASSERT_EQ(LoadScenarioFile(fs_, At("field.json"), scenario, error), 1) << error;
  EXPECT_EQ(scenario.expect.messages, std::vector<std::string>{"LOCALE transfer failed."});
  EXPECT_EQ(scenario.faults.fileFaults.size(), 1u);

  EXPECT_EQ(Run({"replay", (folder / "2026-12-10T09-00-00.000Z.log").string()}), kExitSuccess);
  // Without --out, the scenario written to out is byte for byte the file written before.
  EXPECT_EQ(Out(), ReadBytes(At("field.json")));

  const std::string cut = (folder / "2026-12-11T16-55-23.123Z.log").string();
  EXPECT_EQ(Run({"replay", "--run", "1"}), kExitFailure);
  // The cut log is refused at its last line, and no scenario is printed.
  EXPECT_EQ(Err(), "vantel3-tool: error: " + cut +
                       ": line 5: cut off before its end (a truncated log?)\n");
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Run({"replay", At("missing.log")}), kExitFailure);
  EXPECT_EQ(Run({"replay", "--run", "3"}), kExitFailure);
  // Usage errors: no log, both a log and --run, two logs, run 0, --out without a value, and an
  // unknown option.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"replay"},
                                                {"replay", "a.log", "--run", "1"},
                                                {"replay", "a.log", "b.log"},
                                                {"replay", "--run", "0"},
                                                {"replay", "--out"},
                                                {"replay", "a.log", "--frob", "x"}}) {
    EXPECT_EQ(Run(wrong), kExitUsage) << wrong.back();
    EXPECT_EQ(Out(), "");
  }
}

}  // namespace
}  // namespace vantel3
