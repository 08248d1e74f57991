// The connection, recovery and upgrade steps on a virtual clock, a temp-folder drive and a
// fake firmware-upgrade library. Whole runs on the simulated device are in tests/.
#include <gtest/gtest.h>

#include "../../tests/support/test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../tests/support/fake_dfu.h"
#include "../../tests/support/recording_step_ui.h"
#include "platform/native_file_system.h"
#include "workflow/connect_device.h"
#include "workflow/main_update.h"
#include "workflow/messages.h"
#include "workflow/predicates.h"
#include "workflow/recovery.h"
#include "workflow/step_support.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;
using testing::FakeDfu;
using testing::RecordingStepUi;

// Creates the parent folders first, so a case can write a file deep into the package or drive
// without preparing them; binary mode keeps "\r\n" exactly as written.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

using testing::ReadText;

// Each test gets its own temp folder named from the process id and the test's name: drive/ is the
// device drive, program/ the updater's folder, data/ the package.
class StepsTest : public ::testing::Test {
 public:
  // services_ and ui_ are built from members declared above them, and members are initialized in
  // declaration order, so those members already exist when passed; the declaration order must
  // stay.
  StepsTest()
      : dir_(fs::temp_directory_path() /
             ("vantel3-steps-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        programPath_((dir_ / "program" / "vantel3-updater").string()),
        services_{clock_, fs_, volumes_, programPath_, (dir_ / "data").string()},
        ui_(clock_, context_) {
    // Clears whatever an earlier run of the same test left before building the tree afresh.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "drive");
    fs::create_directories(dir_ / "program");
    // firmware.dfu is the image RunDfuUpgrade hands to the library; the failure cases below delete
    // RU3R.bin or VO3Sboot.bin to reach their messages.
    for (const char* file : {"RU3R.bin", "VO3Sboot.bin", "firmware.dfu"}) {
      WriteText(dir_ / "data" / file, "image");
    }
    for (const char* folder : {"locale", "brl", "Daisy", "Music"}) {
      WriteText(dir_ / "data" / folder / "a.txt", folder);
    }
    // The context's library calls go to the fake, so connects, disconnects and polls can be
    // counted; tests that replace dfu_ bind it again.
    context_.dfuApi = dfu_.Bind();
  }
  ~StepsTest() override { fs::remove_all(dir_); }

  // Ends with the separator, as the predicates expect and as ConnectDevice stores deviceRoot.
  std::string DriveRoot() const { return (dir_ / "drive").string() + "/"; }
  // The true flag is what the "fixed disk only" case turns off to make the same folder go
  // unrecognized.
  void AttachDrive() { volumes_.Set({{DriveRoot(), true, "VANTEL3"}}); }

  fs::path dir_;
  VirtualClock clock_;
  NativeFileSystem fs_;
  StaticVolumeSource volumes_;
  FixedProgramPath programPath_;
  UpdateServices services_;
  UpdateContext context_;
  RecordingStepUi ui_;
  FakeDfu dfu_;
};

// The expected values fit 60 + 40 * k / ticks with the fraction dropped: tick 2 of 3 gives 86.67,
// shown as 86, and 187 of 188 gives 99.79, shown as 99, so only the last tick reaches 100.
TEST(TimedWaitProgressTest, RisesFromSixtyAndEndsAtExactlyOneHundred) {
  EXPECT_EQ(TimedWaitProgress(1, 108), 60);
  EXPECT_EQ(TimedWaitProgress(3, 108), 61);
  EXPECT_EQ(TimedWaitProgress(54, 108), 80);
  EXPECT_EQ(TimedWaitProgress(108, 108), 100);
  EXPECT_EQ(TimedWaitProgress(560, 560), 100);
  EXPECT_EQ(TimedWaitProgress(187, 188), 99);
  // Whole waits of a few ticks, written out.
  const struct {
    int ticks;
    std::vector<int> bar;
  } waits[] = {
      {1, {100}},
      {3, {73, 86, 100}},
      {7, {65, 71, 77, 82, 88, 94, 100}},
  };
  for (const auto& w : waits) {
    std::vector<int> bar;
    for (int k = 1; k <= w.ticks; ++k) bar.push_back(TimedWaitProgress(k, w.ticks));
    EXPECT_EQ(bar, w.bar) << w.ticks << " ticks";
  }
}

// The elapsed bounds pin the single look to just over one second of the virtual clock, and nothing
// reaches the screen before the -2.
TEST_F(StepsTest, FirmwareUpgradeDeviceAtStartReturnsAfterOneLookBeforeAnyText) {
  dfu_.present = true;
  EXPECT_EQ(ConnectDevice(context_, services_, ui_), -2);
  EXPECT_EQ(dfu_.connects, 1);
  EXPECT_TRUE(ui_.events().empty());
  EXPECT_GT(clock_.ElapsedMs(), 1000u);
  EXPECT_LT(clock_.ElapsedMs(), 1100u);
}

TEST_F(StepsTest, ConnectionReadsTheDeviceOnceNextIsClickedAndTheDriveIsThere) {
  // ru3r_ver2 yields model 2 and generation 2, and its bt leaves btUpdateNeeded at 0.
  WriteText(dir_ / "drive" / "ru3r_ver2",
            "{\"bt\":\"vt-bt-030108-002-251124-114355\",\"df\":\"usb\"}\r\n");
  AttachDrive();
  ui_.nextAfterMs = 5000;
  ASSERT_EQ(ConnectDevice(context_, services_, ui_), 0);
  EXPECT_EQ(context_.deviceRoot, DriveRoot());
  EXPECT_EQ(context_.model, 2);
  EXPECT_EQ(context_.generation, 2);
  EXPECT_EQ(context_.btUpdateNeeded, 0);
  EXPECT_EQ(context_.targetVersion, "3.5.2");  // no version.bin: the default
  EXPECT_FALSE(ui_.nextVisible);
  EXPECT_FALSE(ui_.nextEnabled);
  const auto texts = ui_.Lines("[text main]");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], std::string("[text main] ") + msg::kSwitchToUpdateMode);
  // The click at ~6.5 s is seen at the next 200 ms poll; then the drive at the first poll,
  // the 3 s pause and the drive-or-device check a second later.
  EXPECT_GT(clock_.ElapsedMs(), 1500u + 5000u + 200u + 3000u + 1000u);
  // The upper bound adds one more 200 ms poll and 50 ms of slack to the lower one: 10700 ms
  // against 10950 ms.
  EXPECT_LT(clock_.ElapsedMs(), 1500u + 5000u + 200u + 200u + 3000u + 1000u + 50u);
}

TEST_F(StepsTest, ADeviceBackInFirmwareUpgradeModeAfterThePackageCheckEndsTheStepWithMinusTwo) {
  WriteText(dir_ / "drive" / "ru3r_ver2", "{\"df\":\"usb\"}\r\n");
  AttachDrive();
  ui_.nextAfterMs = 1000;
  // The drive is found after Next; during the 3 s pause that follows it goes, and the device
  // answers as a firmware-upgrade device instead.
  clock_.ScheduleAt(4000, [this] {
    volumes_.Set({});
    dfu_.present = true;
  });
  // Generation and model start at 9, so finding them unchanged afterwards shows ConnectDevice
  // never read the version file.
  context_.generation = 9;
  context_.model = 9;
  EXPECT_EQ(ConnectDevice(context_, services_, ui_), -2);
  EXPECT_TRUE(ui_.Errors().empty());
  EXPECT_EQ(context_.deviceRoot, "");  // the recovery uses the open connection, not a drive
  // The version file was never read.
  EXPECT_EQ(context_.generation, 9);
  EXPECT_EQ(context_.model, 9);
  // One look at the start, then one poll of the unbounded wait: drive gone, the previous
  // connection closed, the device connected.
  EXPECT_EQ(dfu_.connects, 2);
  EXPECT_EQ(dfu_.disconnects, 1);
}

// Each predicate takes its context as a pointer and returns 1 or 0; root starts as "stale" to show
// which calls write it.
TEST(PredicateTest, EachHoldsExactlyWhenItsConditionDoesAndFillsItsContext) {
  VirtualClock clock;
  StaticVolumeSource volumes;
  FakeDfu dfu;
  const DfuApi api = dfu.Bind();
  const Volume device{"/media/VANTEL3/", true, "VANTEL3"};
  const Volume other{"/media/OTHER/", true, "OTHER"};

  std::string root = "stale";
  volumes.Set({other});
  EXPECT_EQ(IsDrivePresent(volumes)(&root), 0);
  EXPECT_EQ(IsDriveAbsent(volumes)(&root), 1);
  volumes.Set({other, device});
  EXPECT_EQ(IsDrivePresent(volumes)(&root), 1);
  EXPECT_EQ(root, device.root);
  root = "stale";
  EXPECT_EQ(IsDriveAbsent(volumes)(&root), 0);
  EXPECT_EQ(root, device.root);  // rewritten while the drive is there

  // Drive or firmware-upgrade device: the drive wins without a library call; without it the
  // old connection is closed and a new one tried.
  auto either = IsDriveOrDfuDevicePresent(volumes, api);
  root = "stale";
  EXPECT_EQ(either(&root), 1);
  EXPECT_EQ(root, device.root);
  // With the drive found, the library is not called at all.
  EXPECT_EQ(dfu.connects + dfu.disconnects, 0);
  volumes.Set({other});
  // Without the drive the string is cleared first, then the old connection is closed and one
  // connect tried, which the absent device refuses.
  EXPECT_EQ(either(&root), 0);
  EXPECT_EQ(root, "");
  EXPECT_EQ(dfu.disconnects, 1);
  EXPECT_EQ(dfu.connects, 1);
  // Once the device answers, the predicate holds with root left empty, which is how callers tell
  // firmware-upgrade mode from a drive.
  dfu.present = true;
  EXPECT_EQ(either(&root), 1);
  EXPECT_EQ(root, "");
  EXPECT_EQ(IsDfuDevicePresent(api)(nullptr), 1);
  dfu.present = false;
  EXPECT_EQ(IsDfuDevicePresent(api)(nullptr), 0);
  EXPECT_EQ(IsDfuDevicePresent(DfuApi{})(nullptr), 0);  // no library bound

  UpdateContext context;
  // The predicate reads nextPressed on each call, so a predicate built once sees later changes;
  // both kNextClicked and kNextNeverAnswered end the wait.
  auto next = IsNextPressed(context);
  EXPECT_EQ(next(nullptr), 0);
  context.nextPressed = kNextClicked;
  EXPECT_EQ(next(nullptr), 1);
  context.nextPressed = kNextNeverAnswered;
  EXPECT_EQ(next(nullptr), 1);

  // The folder carries the process id so concurrent test processes do not collide.
  const fs::path dir = fs::temp_directory_path() / ("vantel3-pred-" + std::to_string(::getpid()));
  WriteText(dir / "there", "x");
  NativeFileSystem files;
  auto missing = IsPathMissing(files);
  std::string there = (dir / "there").string();
  std::string gone = (dir / "gone").string();
  // A null path counts as missing.
  EXPECT_EQ(missing(nullptr), 1);
  EXPECT_EQ(missing(&gone), 1);
  EXPECT_EQ(missing(&there), 0);
  fs::remove_all(dir);
}

// Keeps every event, for the log's own tests.
class RecordingEventLog final : public EventLog {
 public:
  // Both kinds go to the same list, so the expected lines do not tell Event from Notice.
  void Event(std::string_view text) override { lines.emplace_back(text); }
  void Notice(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

TEST(PolledCallLogTest, ALongWaitLeavesOneLineForEachChangeOfTheLibrarysAnswer) {
  StaticVolumeSource volumes;
  FakeDfu dfu;
  const DfuApi api = dfu.Bind();
  RecordingEventLog log;
  auto either = IsDriveOrDfuDevicePresent(volumes, api, log);
  std::string root;
  // Each of the 1000 looks disconnects and connects; the disconnect always answers 0, so it is
  // logged once and never again.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(either(&root), 0);
  dfu.present = true;
  EXPECT_EQ(either(&root), 1);
  const std::string connect = "library " + DfuConnectCallText();
  // The first connect is logged, its 999 repeats are counted silently, and the 1001st call,
  // answering 0, prints that count.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "library hidDfuDisconnect() = 0",
                           connect + " = 1",
                           connect + " = 0 (the 999 calls before answered 1)",
                       }));

  // A result that changes back and forth is logged at each change, with the count of the run
  // it ends; the first call of a fresh wait is logged again.
  log.lines.clear();
  dfu.present = false;
  auto look = IsDfuDevicePresent(api, log);
  // Two 1s (one repeat), one 0 (no repeat), then three 1s: the count appears only when the run
  // that ended had repeats, so the single 0 is followed by a plain "= 1".
  for (bool present : {false, false, true, false, false, false}) {
    dfu.present = present;
    (void)look(nullptr);
  }
  (void)IsDfuDevicePresent(api, log)(nullptr);
  // The last two 1s of the loop are never printed; the fresh predicate's own first call gives the
  // final line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           connect + " = 1",
                           connect + " = 0 (the 1 calls before answered 1)",
                           connect + " = 1",
                           connect + " = 1",
                       }));
}

// Every case runs with no version file on the drive, so a package message showing instead of
// kNoVersionFile means the package is checked before the version file is read.
TEST_F(StepsTest, ConnectionFailuresShowTheirMessage) {
  struct Case {
    const char* name;
    std::function<void(StepsTest&)> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"never clicked", [](StepsTest& t) { t.ui_.nextAfterMs.reset(); }, msg::kNextNotPressed},
      {"no drive", [](StepsTest& t) { t.volumes_.Set({}); }, msg::kNoDriveAfterNext},
      {"fixed disk only",
       [](StepsTest& t) {
         // Same folder and label as AttachDrive, only with the flag false.
         t.volumes_.Set({{t.DriveRoot(), false, "VANTEL3"}});
       },
       msg::kNoDriveAfterNext},
      {"no firmware", [](StepsTest& t) { fs::remove(t.dir_ / "data" / "RU3R.bin"); },
       "There is no FW."},
      {"no boot loader", [](StepsTest& t) { fs::remove(t.dir_ / "data" / "VO3Sboot.bin"); },
       "There is no BL."},
      {"no locale", [](StepsTest& t) { fs::remove_all(t.dir_ / "data" / "locale"); },
       "LOCALE is missing."},
      {"no brl", [](StepsTest& t) { fs::remove_all(t.dir_ / "data" / "brl"); }, "There is no BRL."},
      {"no Daisy", [](StepsTest& t) { fs::remove_all(t.dir_ / "data" / "Daisy"); },
       "DAISY is missing."},
      {"no version file", [](StepsTest&) {}, msg::kNoVersionFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's click stays in the shared context and would otherwise satisfy the Next
    // wait at once.
    context_.nextPressed = 0;
    ui_.Reset();
    ui_.nextAfterMs = 1000;
    AttachDrive();
    c.arrange(*this);
    EXPECT_EQ(ConnectDevice(context_, services_, ui_), -1);
    EXPECT_EQ(ui_.Errors(), std::vector<std::string>{c.message});
    // restore what the case removed
    for (const char* file : {"RU3R.bin", "VO3Sboot.bin"}) WriteText(dir_ / "data" / file, "image");
    for (const char* folder : {"locale", "brl", "Daisy"}) {
      WriteText(dir_ / "data" / folder / "a.txt", folder);
    }
  }
}

TEST_F(StepsTest, MissingMusicInThePackageDoesNotStopTheConnection) {
  fs::remove_all(dir_ / "data" / "Music");
  // An empty vo3_ver is enough for model 1 and generation 1; of the four package folders, only
  // Music may be missing.
  WriteText(dir_ / "drive" / "vo3_ver", "");
  AttachDrive();
  EXPECT_EQ(ConnectDevice(context_, services_, ui_), 0);
  EXPECT_EQ(context_.generation, 1);
  EXPECT_EQ(context_.model, 1);
}

TEST_F(StepsTest, DfuUpgradePollsUntilOneHundredThenChecksResultAndDisconnects) {
  struct Case {
    std::vector<int32_t> progress;
    std::vector<uint8_t> reported;
  };
  for (const Case& c :
       {Case{{100}, {100}}, Case{{0, 37, 0x5A64}, {0, 37, 100}}, Case{{10, 250}, {10, 250}}}) {
    // A fresh fake per case zeroes its counters; it is bound again before the run.
    dfu_ = FakeDfu();
    dfu_.progress = c.progress;
    context_.dfuApi = dfu_.Bind();
    std::vector<uint8_t> reported;
    const uint64_t before = clock_.ElapsedMs();
    EXPECT_EQ(RunDfuUpgrade(context_.dfuApi, services_, [&](uint8_t p) { reported.push_back(p); }),
              1);
    EXPECT_EQ(reported, c.reported);
    // Each poll costs one 1000 ms sleep, the last included; 250 ends the loop just as 100 does,
    // since only ">= 100" is checked.
    EXPECT_EQ(clock_.ElapsedMs() - before, 1000u * c.reported.size());
    EXPECT_EQ(dfu_.results, 1);
    EXPECT_EQ(dfu_.disconnects, 1);
    // The image path is the package folder joined with "/" and firmware.dfu.
    EXPECT_EQ(dfu_.imagePath, services_.packageDir + "/firmware.dfu");
  }
}

// None of these paths reaches the disconnect: a refused start stops before any poll, a nonzero
// result right after it.
TEST_F(StepsTest, DfuUpgradeFailsWithoutDisconnectWhenStartOrResultFailsOrProgressStalls) {
  struct Case {
    const char* name;
    int32_t upgradeResult;
    int32_t result;
    std::vector<int32_t> progress;
    int progressPolls;  // -1: not checked
    int results;
    uint64_t elapsedMs;
  };
  // For the stuck case: polls at 0, 1000 and 2000 ms bring 5, 20 and 40, the last change at 2000
  // ms; the value then stops changing, so the stall fires at 2000 + 120000 = 122000 ms.
  const Case cases[] = {
      {"start refused", 3, 0, {100}, 0, 0, 0},
      {"result refused", 0, 1, {100}, 1, 1, 1000},
      {"progress stuck at 40", 0, 0, {5, 20, 40}, -1, 0, 2000u + kDfuProgressStallMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dfu_ = FakeDfu();
    dfu_.upgradeResult = c.upgradeResult;
    dfu_.result = c.result;
    dfu_.progress = c.progress;
    context_.dfuApi = dfu_.Bind();
    const uint64_t before = clock_.ElapsedMs();
    EXPECT_EQ(RunDfuUpgrade(context_.dfuApi, services_, [](uint8_t) {}), 0);
    EXPECT_EQ(dfu_.disconnects, 0);
    EXPECT_EQ(dfu_.results, c.results);
    if (c.progressPolls >= 0) {
      EXPECT_EQ(dfu_.progressPolls, c.progressPolls);
    }
    EXPECT_EQ(clock_.ElapsedMs() - before, c.elapsedMs);
  }
}

TEST_F(StepsTest, RestoreShowsTheLibraryPercentageUnscaled) {
  dfu_.progress = {37, 100};
  EXPECT_EQ(RestoreInterruptedDfu(context_, services_, ui_), 0);
  // The first 0 is the bar's reset before the run; 37 and 100 arrive exactly as the library gave
  // them.
  EXPECT_EQ(ui_.Progress(), (std::vector<int>{0, 37, 100}));
  EXPECT_EQ(ui_.Lines("[text restore]").size(), 1u);

  // A refused start leaves only the initial 0 on the bar and shows kRestoreFailed.
  dfu_.upgradeResult = 1;
  ui_.Reset();
  EXPECT_EQ(RestoreInterruptedDfu(context_, services_, ui_), -1);
  EXPECT_EQ(ui_.Progress(), std::vector<int>{0});
  EXPECT_EQ(ui_.Errors(), std::vector<std::string>{msg::kRestoreFailed});
}

// Counts reads, to show that without the marker the version file is never opened.
class CountingFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Only ReadFile is counted, so comparing counts before and after a call shows whether any
  // version file was opened.
  std::error_code ReadFile(const Path& path, std::size_t maxBytes, std::string& out) override {
    ++reads;
    return ForwardingFileSystem::ReadFile(path, maxBytes, out);
  }
  int reads = 0;
};

TEST_F(StepsTest, UartFallbackRewritesOnlyWithTheMarkerAndThenRemovesIt) {
  const fs::path marker = dir_ / "program" / "fa.bin";
  const fs::path ru3r = dir_ / "drive" / "ru3r_ver2";
  const fs::path vo3 = dir_ / "drive" / "vo3_ver2";
  // The "\n" between the fields shows how the rewrite treats line ends.
  WriteText(ru3r, "{\"bt\":\"x\",\n\"df\":\"usb\"}");
  WriteText(vo3, "{\"df\":\"usb\"}\n");
  context_.deviceRoot = DriveRoot();
  CountingFileSystem counting(fs_);
  UpdateServices services{clock_, counting, volumes_, programPath_, services_.packageDir};

  // No marker and no usbWithoutLibrary: the call returns before any read, and the file keeps its
  // text.
  ApplyUartFallback(context_, services);
  EXPECT_EQ(counting.reads, 0);
  EXPECT_EQ(ReadText(ru3r), "{\"bt\":\"x\",\n\"df\":\"usb\"}");

  // fa.bin beside the program is where this fixture's FixedProgramPath leads the marker lookup.
  WriteText(marker, "\x01");
  ApplyUartFallback(context_, services);
  // The rewrite turns "\n" into "\r\n", ends the file with "\r\n", and changes only the value of
  // "df".
  EXPECT_EQ(ReadText(ru3r), "{\"bt\":\"x\",\r\n\"df\":\"uart\"}\r\n");
  EXPECT_EQ(ReadText(vo3), "{\"df\":\"usb\"}\n");  // only the first choice is rewritten
  EXPECT_FALSE(fs::exists(marker));
  // With the marker consumed, a second call returns before reading anything.
  const int reads = counting.reads;
  ApplyUartFallback(context_, services);
  EXPECT_EQ(counting.reads, reads);

  // A drive with only a first-generation file keeps the marker for the next run.
  fs::remove(ru3r);
  fs::remove(vo3);
  WriteText(dir_ / "drive" / "vt_ver", "");
  WriteText(marker, "\x01");
  // With no second-generation file the rewrite returns 0, so the function stops before the removal
  // loop and the marker survives.
  ApplyUartFallback(context_, services);
  EXPECT_TRUE(fs::exists(marker));
}

// Without the library the firmware-upgrade device is only seen among the USB devices, and a
// Bluetooth update goes to the device ("df" rewritten to "uart") whenever one is needed.
TEST_F(StepsTest, WithoutLibraryTheFirmwareUpgradeDeviceIsSeenButNeverOpened) {
  // With usbWithoutLibrary set, an attached USB device is the only sign of the firmware-upgrade
  // device.
  StaticUsbDevices usb;
  usb.attached = true;
  services_.usbWithoutLibrary = &usb;
  // The start look finds it among the USB devices, and the fake library is never asked to connect.
  EXPECT_EQ(ConnectDevice(context_, services_, ui_), -2);
  EXPECT_EQ(dfu_.connects, 0);
  EXPECT_TRUE(ui_.events().empty());

  usb.attached = false;
  AttachDrive();
  WriteText(dir_ / "drive" / "ru3r_ver2", "{\"bt\":\"vt-bt-old\",\"df\":\"usb\"}");
  EXPECT_EQ(ConnectDevice(context_, services_, ui_), 0);
  EXPECT_EQ(dfu_.connects, 0);
  // The old bt differs from the package's, so "df" became "uart" before the file was read, and the
  // device reports no USB update.
  EXPECT_EQ(context_.btUpdateOverUsb, 0);  // rewritten before the file was read
}

TEST_F(StepsTest, WithoutLibraryDfIsRewrittenOnlyWhenTheBluetoothVersionsDiffer) {
  struct Case {
    const char* name;
    const char* file;
    bool withoutLibrary;
    const char* after;  // nullptr: unchanged
  };
  // Kept as a std::string so the pointer its c_str gives the case stays valid throughout the loop.
  const std::string same = "{\"bt\":\"vt-bt-030108-002-251124-114355\",\"df\":\"usb\"}";
  const Case cases[] = {
      {"versions differ", "{\"bt\":\"vt-bt-old\",\"df\":\"usb\"}", true,
       "{\"bt\":\"vt-bt-old\",\"df\":\"uart\"}\r\n"},
      {"versions equal", same.c_str(), true, nullptr},
      {"already uart", "{\"bt\":\"vt-bt-old\",\"df\":\"UART\"}", true, nullptr},
      {"with the library", "{\"bt\":\"vt-bt-old\",\"df\":\"usb\"}", false, nullptr},
  };
  StaticUsbDevices usb;
  // The file's bt carries a "vt-bt-" prefix that btVersion lacks; the "versions equal" case
  // expects the two to count as the same.
  context_.btVersion = "030108-002-251124-114355";
  context_.deviceRoot = DriveRoot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "drive" / "vo3_ver2";
    WriteText(file, c.file);
    services_.usbWithoutLibrary = c.withoutLibrary ? &usb : nullptr;
    // With no marker present, only the without-library path can rewrite; a null after means the
    // file must come back byte for byte.
    ApplyUartFallback(context_, services_);
    EXPECT_EQ(ReadText(file), c.after != nullptr ? c.after : c.file);
  }
}

TEST_F(StepsTest, WithoutLibraryABluetoothUpdateThatMustGoOverUsbWritesNothing) {
  StaticUsbDevices usb;
  services_.usbWithoutLibrary = &usb;
  context_.dfuApi = DfuApi{};
  context_.deviceRoot = DriveRoot();
  context_.model = 2;
  context_.generation = 2;
  context_.btUpdateNeeded = 1;
  // With no library bound and no "df" that could be rewritten, the Bluetooth update has no way
  // onto the device.
  context_.btUpdateOverUsb = 1;  // a version file without "df": it could not be rewritten
  EXPECT_EQ(RunMainUpdate(context_, services_, ui_), -1);
  EXPECT_EQ(ui_.Lines("[error]"),
            std::vector<std::string>{std::string("[error] ") + msg::kBluetoothNeedsLibrary});
  // The drive stays empty and no fa.bin is left beside the program: the run stops before its first
  // write.
  EXPECT_TRUE(fs::is_empty(dir_ / "drive"));
  EXPECT_FALSE(fs::exists(dir_ / "program" / "fa.bin"));
}

// A marker left in any place (a run through sudo, an earlier version's folder) is consumed,
// and consumed from every place, so no later run repeats the fallback.
TEST_F(StepsTest, UartFallbackConsumesTheMarkerFromEveryPlaceItMayBe) {
  // The executable sits in state/ and the earlier place is program/; the cases expect an fa.bin
  // beside either path to be found.
  class TwoPlaces final : public ProgramPath {
   public:
    explicit TwoPlaces(fs::path dir) : dir_(std::move(dir)) {}
    std::string ExecutablePath() override { return (dir_ / "state" / "vantel3-updater").string(); }
    std::vector<std::string> EarlierMarkerPlaces() override {
      return {(dir_ / "program" / "vantel3-updater").string()};
    }

   private:
    fs::path dir_;
  };
  struct Case {
    const char* name;
    bool inState;
    bool besideProgram;
  };
  TwoPlaces places(dir_);
  UpdateServices services{clock_, fs_, volumes_, places, services_.packageDir};
  context_.deviceRoot = DriveRoot();
  const fs::path file = dir_ / "drive" / "ru3r_ver2";
  for (const Case& c : {Case{"state folder", true, false}, Case{"beside the program", false, true},
                        Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    WriteText(file, "{\"df\":\"usb\"}");
    if (c.inState) WriteText(dir_ / "state" / "fa.bin", "\x01");
    if (c.besideProgram) WriteText(dir_ / "program" / "fa.bin", "\x01");
    // After one call no marker remains in either place, whichever of them held one.
    ApplyUartFallback(context_, services);
    EXPECT_EQ(ReadText(file), "{\"df\":\"uart\"}\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "state" / "fa.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "program" / "fa.bin"));
  }
}

}  // namespace
}  // namespace vantel3
