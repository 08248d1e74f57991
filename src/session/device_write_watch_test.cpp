/*
 * Tests DeviceWriteWatch in two ways. First, a table of single operations runs through the watch
 * over the real file system, each one twice: with an empty root, then with the drive root. After
 * that, Watch must clear the flag. Second, a whole simulated session runs from a scenario file,
 * and deviceWritten is checked before and after RunOnce.
 */
#include "session/device_write_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../tests/support/recording_step_ui.h"
#include "formats/device_drive.h"
#include "platform/platform_test_dir.h"
#include "platform/system_services.h"
#include "session/run_session.h"

namespace vantel3 {
namespace {

TEST(DeviceWriteWatchTest, CountsEveryChangeOnTheDeviceDriveButTheWriteProbe) {
  PlatformTestDir dir;
  std::unique_ptr<SystemServices> system = MakeSystemServices();
  // Ends in "/" so that the prefix test in Note stops at a separator.
  const std::string drive = PathToUtf8(dir / "drive") + "/";
  const std::string program = PathToUtf8(dir / "program") + "/";
  WriteTestFile(dir / "drive" / "vo3_ver2", "v");
  WriteTestFile(dir / "program" / "fa.bin", "\x01");
  WriteTestFile(dir / "package" / "RU3R.bin", "image");
  const std::string packageImage = PathToUtf8(dir / "package" / "RU3R.bin");

  using Op = std::function<void(FileSystem&)>;
  struct Case {
    const char* name;
    Op op;
    bool written;
  };
  // Results are thrown away: a call counts whether or not it succeeds.
  const Case cases[] = {
      {"marker written", [&](FileSystem& fs) { (void)fs.WriteFile(drive + "update_go", "\x07"); },
       true},
      {"image copied there", [&](FileSystem& fs) { (void)fs.CopyFile(packageImage, drive + "x"); },
       true},
      {"folder made", [&](FileSystem& fs) { (void)fs.CreateDirectory(drive + "Music_tmp"); }, true},
      {"file removed", [&](FileSystem& fs) { (void)fs.RemoveFile(drive + "vo3_ver2"); }, true},
      {"renamed", [&](FileSystem& fs) { (void)fs.Rename(drive + "vo3_ver2", drive + "v"); }, true},
      {"a failing write still counts",
       [&](FileSystem& fs) { (void)fs.WriteFile(drive + "no/such/folder/f", "x"); }, true},
      {"write probe made and removed",
       [&](FileSystem& fs) {
         (void)fs.CreateDirectory(drive + kWriteProbeFolderName);
         (void)fs.RemoveDirectory(drive + kWriteProbeFolderName);
       },
       false},
      {"only read",
       [&](FileSystem& fs) {
         std::string content;
         (void)fs.ReadFile(drive + "vo3_ver2", 100, content);
         (void)fs.FlushFile(drive + "vo3_ver2");
       },
       false},
      {"marker beside the program",
       [&](FileSystem& fs) {
         (void)fs.WriteFile(program + "fa.bin", "\x01");
         (void)fs.RemoveFile(program + "fa.bin");
       },
       false},
  };
  // Cases share one folder tree, so a later case may find a file gone. The rename case, for
  // example, may find vo3_ver2 already removed, and it still counts because Note runs before
  // forwarding.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh watch per case, so a hit in one case cannot leak into the next.
    DeviceWriteWatch watch(system->fs());
    std::string deviceRoot;
    // The watch keeps the pointer, so assigning deviceRoot below changes what is watched without
    // calling Watch again.
    watch.Watch(&deviceRoot);
    // With an empty root the operation really happens on disk yet is not counted.
    c.op(watch);
    EXPECT_FALSE(watch.written()) << "no drive found yet: nothing is the device's";
    deviceRoot = drive;
    // The second run may fail where the first succeeded, as with a removal, and must still count.
    c.op(watch);
    EXPECT_EQ(watch.written(), c.written);
    // Watching the same root again clears the flag.
    watch.Watch(&deviceRoot);
    EXPECT_FALSE(watch.written()) << "a new run starts unwritten";
  }
}

// The session watches each run's own drive: an update writes it; a run that never finds the
// device writes nothing.
TEST(DeviceWriteWatchTest, ASessionKnowsWhetherItsRunWroteTheDevice) {
  struct Case {
    const char* name;
    const char* scenario;
    bool written;
  };
  const Case cases[] = {
      {"whole update", "{}", true},
      {"no drive", R"({"device": {"sd0AppearsAtMs": null}, "user": {"nextAfterMs": 1500}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTestDir dir;
    std::unique_ptr<SystemServices> system = MakeSystemServices();
    WriteTestFile(dir / "s.json", c.scenario);
    SessionOptions options;
    options.scenarioPath = PathToUtf8(dir / "s.json");
    // The recording UI below runs on the session's virtual clock.
    options.virtualClock = true;
    int status = 0;
    std::string error;
    auto session = RunSession::Create(options, *system, error, status);
    ASSERT_NE(session, nullptr) << error;
    UpdateContext context;
    std::string warning;
    // The library must bind (1) before RunOnce can run the update.
    ASSERT_EQ(session->BindLibrary(context.dfuApi, warning), 1);
    testing::RecordingStepUi ui(*session->virtualClock(), context);
    EXPECT_FALSE(session->deviceWritten());
    (void)session->RunOnce(context, ui);
    EXPECT_EQ(session->deviceWritten(), c.written);
  }
}

}  // namespace
}  // namespace vantel3
