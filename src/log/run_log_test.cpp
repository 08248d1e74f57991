/*
 * Tests the run log, its helpers and the volume-logging wrapper. A VirtualClock supplies the run's
 * elapsed time and a FixedWallClock supplies a UTC time the test sets, and each test writes into a
 * temporary PlatformTestDir. The tests check the line format and escaping, file naming and
 * pruning, the cap with its notice reserve, silent failure when no folder can be made, the reasons
 * logged for each volume, home hiding, the Linux log folder choice, and file permissions. Lines
 * reads a written log back so it can be compared line by line.
 */
#include "log/run_log.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "log/logging_services.h"
#include "platform/platform_test_dir.h"
#include "platform/system_services.h"

namespace vantel3 {
namespace {

namespace stdfs = std::filesystem;

// 2026-12-11 16:55:23.123 UTC.
constexpr int64_t kStartUtcMs = 1797008123123;

// The wall time stays fixed until a test changes ms_, which keeps file names and stamps
// predictable.
class FixedWallClock final : public WallClock {
 public:
  explicit FixedWallClock(int64_t ms) : ms_(ms) {}
  int64_t UtcMs() override { return ms_; }
  int64_t ms_;
};

std::vector<std::string> Lines(const std::string& path) {
  std::string text;
  // The read is limited to 1 << 24 bytes, far more than any log in these tests.
  EXPECT_TRUE(ReadLogFile(path, 1 << 24, text)) << path;
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline yields no empty entry for the newline that ends the last line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunLogTest, EachLineHasTheUtcTimeTheMillisecondsSinceTheStartAndTheEvent) {
  PlatformTestDir dir;
  // Advancing 300000000 from 4000000000 passes 2^32, yet the second line still shows 300000000,
  // exactly filling the nine-digit field.
  VirtualClock clock(4000000000u);  // the run's clock wraps during the run
  FixedWallClock wall(kStartUtcMs);
  RunLog log((dir / "log").string(), clock, wall);
  log.Event("program vantel3-updater-text 1.0.0");
  clock.Advance(300000000);
  // 1001 ms later the stamp moves from :23.123 to :24.124.
  wall.ms_ += 1001;
  log.Notice(
      "a\nb\r\t\x01"
      "c");

  // The file name comes from the wall time at the start and does not follow the later events.
  ASSERT_EQ(log.path(), (dir / "log" / "2026-12-11T16-55-23.123Z.log").string());
  EXPECT_EQ(Lines(log.path()),
            (std::vector<std::string>{
                "2026-12-11T16:55:23.123Z         0 program vantel3-updater-text 1.0.0",
                "2026-12-11T16:55:24.124Z 300000000 a\\nb\\r\\t\\x01c",
            }));
}

// The wall clock is at T, T+60000, T+60000, T+120000 and T+180000 for the five starts, so the
// third start collides and takes T+60001 (".124Z"). With keepRuns 3, only the last three remain.
// notes.txt does not have the shape of a log name, so it is never removed.
TEST(RunLogTest, TheLastRunsAreKeptAndOtherFilesAreLeftAlone) {
  PlatformTestDir dir;
  const std::string folder = (dir / "log").string();
  WriteTestFile(dir / "log" / "notes.txt", "the user's own");
  VirtualClock clock;
  FixedWallClock wall(kStartUtcMs);
  RunLogLimits limits;
  limits.keepRuns = 3;
  std::vector<std::string> made;
  for (int run = 0; run < 5; ++run) {
    RunLog log(folder, clock, wall, limits);
    made.push_back(stdfs::path(log.path()).filename().string());
    // the same millisecond twice: the second start takes the next free name
    if (run != 1) wall.ms_ += 60000;
  }
  EXPECT_EQ(made[2], "2026-12-11T16-56-23.124Z.log");
  EXPECT_EQ(ListRunLogs(folder), (std::vector<std::string>{made[2], made[3], made[4]}));
  EXPECT_TRUE(stdfs::exists(dir / "log" / "notes.txt"));
}

// Each event of at least 306 bytes is cut to 200 plus a note. Events stop at 3072 bytes with one
// log-full line, and the next notice still fits in the 1024-byte reserve. The 200 notices after it
// fill the reserve and are then dropped without a second log-full line.
TEST(RunLogTest, AFullLogKeepsRoomForNoticesAndNeverPassesItsCap) {
  PlatformTestDir dir;
  VirtualClock clock;
  FixedWallClock wall(kStartUtcMs);
  RunLogLimits limits;
  limits.capBytes = 4096;
  limits.noticeReserveBytes = 1024;
  limits.maxEventBytes = 200;
  RunLog log(dir.path().string(), clock, wall, limits);
  for (int i = 0; i < 200; ++i) log.Event("copy " + std::to_string(i) + std::string(300, 'x'));
  log.Notice("message box: FW transfer failed.");
  for (int i = 0; i < 200; ++i) log.Notice("step ended: RunMainUpdate = -1");

  const std::vector<std::string> lines = Lines(log.path());
  EXPECT_LE(stdfs::file_size(log.path()), 4096u);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" ... (106 more bytes left out)"), std::string::npos) << lines[0];
  int full = 0;
  bool failureKept = false;
  for (const std::string& line : lines) {
    full += line.find("log full") != std::string::npos;
    failureKept |= line.find("message box: FW transfer failed.") != std::string::npos;
  }
  EXPECT_EQ(full, 1);
  EXPECT_TRUE(failureKept);
}

TEST(RunLogTest, AFolderThatCannotBeMadeGivesALogThatWritesNothing) {
  PlatformTestDir dir;
  WriteTestFile(dir / "file", "x");  // no folder can be made beneath a file, even by root
  VirtualClock clock;
  FixedWallClock wall(kStartUtcMs);
  // Both an empty folder and a path beneath a regular file give a log whose path is empty, and
  // nothing is created on disk.
  for (const std::string& folder : {std::string(), (dir / "file" / "log").string()}) {
    RunLog log(folder, clock, wall);
    log.Event("program");
    log.Notice("exit status 0");
    EXPECT_EQ(log.path(), "");
  }
  EXPECT_FALSE(stdfs::exists(dir / "file" / "log"));
}

TEST(LoggingVolumeSourceTest, EachChangeOfTheListNamesTheDeviceDriveAndWhyOthersWerePassedOver) {
  // Gathers events and notices into one list, so the order of the expected lines is the order in
  // which they were logged.
  struct Recorder final : EventLog {
    std::vector<std::string> events;
    void Event(std::string_view text) override { events.emplace_back(text); }
    void Notice(std::string_view text) override { events.emplace_back(text); }
  } log;
  StaticVolumeSource volumes({{"/", false, std::nullopt},
                              {"/media/a/USB/", true, std::string("USB")},
                              {"/media/a/X/", true, std::nullopt},
                              {"/media/a/VO3/", true, std::string("VO3")},
                              {"/media/a/VANTEL3/", true, std::string("VANTEL3")}});
  LoggingVolumeSource logged(volumes, log);
  (void)logged.ListVolumes();
  (void)logged.ListVolumes();  // unchanged: nothing new
  // "/" is neither removable nor labelled as the device, so it is only counted. Of the two device
  // labels, the first in list order (VO3) is chosen.
  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "volume list changed: 5 volumes, device drive /media/a/VO3/",
                            "volume /media/a/USB/ removable \"USB\": passed over: label is not "
                            "VANTEL3 or VO3",
                            "volume /media/a/X/ removable (no label): passed over: no label",
                            "volume /media/a/VO3/ removable \"VO3\": device drive",
                            "volume /media/a/VANTEL3/ removable \"VANTEL3\": passed over: an "
                            "earlier volume is the device drive",
                            "1 other volume: passed over: not removable, not labelled as the "
                            "device",
                        }));
  // A change to an empty list is still logged, with "none" as the device drive.
  volumes.Set({});
  (void)logged.ListVolumes();
  EXPECT_EQ(log.events.back(), "volume list changed: 0 volumes, device drive none");
}

// The owner's other disks and shares stay out of the log; what could be the device is named.
TEST(LoggingVolumeSourceTest, NamesOnlyTheVolumesThatCouldBeTheDeviceAndCountsTheRest) {
  struct Case {
    const char* what;
    Volume volume;
    bool named;
  };
  const Case cases[] = {
      {"a fixed disk", {"/", false, std::string("root")}, false},
      {"a network share without a label", {"/net/anna/", false, std::nullopt}, false},
      {"a fixed disk with the device's label",
       {"/mnt/backup/", false, std::string("VANTEL3")},
       true},
      {"a fixed disk with the device's label in other case",
       {"/mnt/b/", false, std::string("vo3")},
       true},
      {"a fixed disk whose label only starts like it",
       {"/mnt/c/", false, std::string("VO3X")},
       false},
      {"a removable stick", {"/media/anna/HOLIDAY/", true, std::string("HOLIDAY")}, true},
      {"a removable volume without a label", {"/media/anna/X/", true, std::nullopt}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CouldBeDeviceVolume(c.volume), c.named);
    // Each volume is passed twice. A volume that is named gives two verdict lines, while a pair
    // that is not named collapses into one count line. Root and label must then appear in every
    // line, or in none of them.
    const DriveChoice choice = DescribeDriveChoice({c.volume, c.volume});
    ASSERT_EQ(choice.lines.size(), c.named ? 2u : 1u);
    const std::string root = c.volume.root;
    for (const std::string& line : choice.lines) {
      EXPECT_EQ(line.find(root) != std::string::npos, c.named) << line;
      if (c.volume.label) {
        EXPECT_EQ(line.find(*c.volume.label) != std::string::npos, c.named) << line;
      }
    }
    if (!c.named) {
      EXPECT_EQ(choice.lines[0],
                "2 other volumes: passed over: not removable, not labelled as "
                "the device");
    }
  }
}

TEST(RunLogTest, TheHomeFolderIsWrittenAsATilde) {
  struct Case {
    const char* text;
    const char* home;
    const char* expected;
  };
  // The cases show that a Windows home matches whatever the case of its letters, and that an empty
  // home leaves the text as it is.
  const Case cases[] = {
      {"copy /home/anna/data/RU3R.bin -> /media/anna/VANTEL3/RU3R.bin: 10 bytes", "/home/anna",
       "copy ~/data/RU3R.bin -> /media/anna/VANTEL3/RU3R.bin: 10 bytes"},
      {"session: workspace /home/anna, scenario \"/home/anna/x.json\"", "/home/anna",
       "session: workspace ~, scenario \"~/x.json\""},
      // Another user whose name begins with this one's, and a folder of the same name elsewhere.
      {"/home/annabel/x /srv/home/anna/x /home/anna.old", "/home/anna",
       "/home/annabel/x /srv/home/anna/x /home/anna.old"},
      {"package C:\\Users\\Anna\\Downloads\\data", "C:\\Users\\anna", "package ~\\Downloads\\data"},
      {"no home to hide: /home/anna", "", "no home to hide: /home/anna"},
  };
  for (const Case& c : cases) EXPECT_EQ(HideHome(c.text, c.home), c.expected) << c.text;

  // The log applies it to every event, before escaping.
  PlatformTestDir dir;
  VirtualClock clock;
  FixedWallClock wall(kStartUtcMs);
  RunLog log((dir / "log").string(), clock, wall);
  log.HideHomeFolder("/home/anna");
  log.Event("read /home/anna/data/version.bin: FAILED: io_error (Input/output error)");
  // The stamp is 24 characters of time, a space, nine digits and a space: 35 characters in all.
  EXPECT_EQ(Lines(log.path()).back().substr(35),
            "read ~/data/version.bin: FAILED: io_error (Input/output error)");
}

#if defined(__linux__)
// The lambda returns the home for "HOME" and the state value for any other name. A state path that
// is absolute gets the program's folder, with a single separator between them. An empty or
// relative state falls back to .local/state under the home, and with neither value set the result
// is empty.
TEST(SystemLogFolderTest, LinuxUsesTheXdgStateFolderElseTheHomeFolder) {
  struct Case {
    const char* state;
    const char* home;
    const char* folder;
  };
  for (const Case& c : {Case{"/s", "/home/anna", "/s/vantel3-updater/log/"},
                        Case{"/s/", "/home/anna", "/s/vantel3-updater/log/"},
                        Case{"", "/home/anna", "/home/anna/.local/state/vantel3-updater/log/"},
                        Case{"rel", "/home/anna", "/home/anna/.local/state/vantel3-updater/log/"},
                        Case{"", "", ""}}) {
    SCOPED_TRACE(std::string(c.state) + "|" + c.home);
    EXPECT_EQ(LinuxLogFolder([&](const char* name) {
                return std::string(std::string(name) == "HOME" ? c.home : c.state);
              }),
              c.folder);
  }
}

// The user's own run: the log's folders and files are private, whatever the umask, and a log
// is never started through a link left at its name.
TEST(RunLogTest, TheLogIsPrivateAndNeverStartedThroughALink) {
  PlatformTestDir dir;
  const stdfs::path other = dir / "other-file";
  WriteTestFile(other, "kept");
  const stdfs::path folder = dir / "state/log";
  stdfs::create_directories(folder.parent_path());
  VirtualClock clock;
  FixedWallClock wall(kStartUtcMs);
  // A umask of 0277 also removes the owner's write bit, yet the test still expects a 0700 folder
  // and 0600 files.
  const mode_t umask = ::umask(0277);  // even one that takes the owner's own bits
  RunLog first(folder.string(), clock, wall);
  first.Event("one");
  // The second start collides at T, and a link sits at T+1, so it must take T+2 while leaving the
  // linked file untouched.
  stdfs::create_symlink(other, folder / RunLogFileName(kStartUtcMs + 1));
  RunLog second(folder.string(), clock, wall);
  ::umask(umask);
  second.Event("two");
  EXPECT_EQ(second.path(), (folder / RunLogFileName(kStartUtcMs + 2)).string());
  EXPECT_EQ(ReadTestFile(other), "kept");
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  for (const std::string& path : {first.path(), second.path()}) {
    // lstat examines each log path itself rather than anything it might link to.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << path;
  }
}

#endif

}  // namespace
}  // namespace vantel3
