/*
 * Tests Recover on the folder layouts an earlier process could leave. The fixture clears the
 * workspace with Reset, places each drive's folder at its home, its mount point or nowhere with
 * Leave, and tells which drive stands at a folder through a marker file read by At. One test
 * checks that each accepted layout ends with SD0 shown and SD1 closed. The other checks that a
 * missing folder fails without moving the other drive or logging anything.
 */
#include "sim/sim_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/formats_test_support.h"
#include "platform/native_file_system.h"

namespace vantel3 {
namespace {

namespace stdfs = std::filesystem;

enum class Place { kHome, kMountPoint, kNowhere };

// The drives' folders as an earlier process left them, each holding a file that names it, so
// that a test sees the folder itself move.
class SimDrivesTest : public ::testing::Test {
 protected:
  std::string Root() const { return dir_.Path("ws").string(); }
  // A workspace as Create leaves it, without the drives.
  void Reset() {
    // The cases of a test run in one loop on one fixture, so the previous case's folders must go
    // first.
    stdfs::remove_all(Root());
    stdfs::create_directories(Root() + "/media");
    stdfs::create_directories(Root() + "/device");
  }

  void Leave(SimDrives& drives, SimDrive drive, Place place) {
    const char* name = SimDrives::Name(drive);
    // Nothing is created, so Recover finds this drive at neither its home nor its mount point.
    if (place == Place::kNowhere) return;
    const std::string folder =
        place == Place::kHome ? drives.HomeFolder(drive) : drives.MountRoot(drive);
    stdfs::create_directories(folder);
    // The marker holds the drive's own name, so after Recover moves the folder, At shows which
    // drive arrived where.
    testing::WriteBytes(stdfs::path(folder) / "name.txt", name);
  }
  // Which drive's folder stands at `folder` ("SD0", "SD1"), or "" when none.
  std::string At(const std::string& folder) const {
    return testing::ReadBytes(stdfs::path(folder) / "name.txt");
  }

  testing::TempDir dir_;
  NativeFileSystem fs_;
  std::vector<std::string> log_;
};

TEST_F(SimDrivesTest, RecoverClosesSd1AndShowsSd0WhereverAnEarlierRunLeftThem) {
  struct Case {
    const char* name;
    Place sd0;
    Place sd1;
    bool sameRoot;
  };
  // The third case uses sameRoot, so SD1 holds the very mount point SD0 must take, and Recover has
  // to send SD1 home first.
  const Case cases[] = {
      {"both closed", Place::kHome, Place::kHome, false},
      {"both shown", Place::kMountPoint, Place::kMountPoint, false},
      {"SD1 shown at the mount point it shares with SD0", Place::kHome, Place::kMountPoint, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    DeviceScenario device;
    device.sameRoot = c.sameRoot;
    // Every case logs into the same log_, which the second test checks only after its loop.
    SimDrives drives(device, fs_, Root(),
                     [this](const std::string& what) { log_.push_back(what); });
    Leave(drives, SimDrive::kSd0, c.sd0);
    Leave(drives, SimDrive::kSd1, c.sd1);

    std::string error;
    ASSERT_EQ(drives.Recover(error), 1) << error;
    EXPECT_TRUE(drives.IsMounted(SimDrive::kSd0));
    EXPECT_FALSE(drives.IsMounted(SimDrive::kSd1));
    EXPECT_EQ(At(drives.MountRoot(SimDrive::kSd0)), "SD0");
    EXPECT_EQ(At(drives.HomeFolder(SimDrive::kSd1)), "SD1");
    // Folder gives the mount point without the trailing "/" that MountRoot carries.
    EXPECT_EQ(drives.Folder(SimDrive::kSd0) + "/", drives.MountRoot(SimDrive::kSd0));
    // The default scenario adds no extra volumes here and only SD0 is shown, so exactly one volume
    // is expected.
    ASSERT_EQ(drives.Volumes().size(), 1u);
    EXPECT_EQ(drives.Volumes()[0].root, drives.MountRoot(SimDrive::kSd0));
  }
}

TEST_F(SimDrivesTest, RecoverMovesNothingWhenADrivesFolderIsNowhere) {
  struct Case {
    Place sd0;
    Place sd1;
    const char* missing;
  };
  const Case cases[] = {
      {Place::kNowhere, Place::kMountPoint, "SD0"},
      {Place::kMountPoint, Place::kNowhere, "SD1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    Reset();
    DeviceScenario device;
    SimDrives drives(device, fs_, Root(),
                     [this](const std::string& what) { log_.push_back(what); });
    Leave(drives, SimDrive::kSd0, c.sd0);
    Leave(drives, SimDrive::kSd1, c.sd1);

    std::string error;
    EXPECT_EQ(drives.Recover(error), 0);
    const SimDrive missing = std::string(c.missing) == "SD0" ? SimDrive::kSd0 : SimDrive::kSd1;
    EXPECT_EQ(error, std::string("the folder of ") + c.missing + " is neither at " +
                         drives.HomeFolder(missing) + " nor at its mount point");
    // The drive that was there stays at its mount point.
    const SimDrive present = missing == SimDrive::kSd0 ? SimDrive::kSd1 : SimDrive::kSd0;
    EXPECT_EQ(At(drives.MountRoot(present)), SimDrives::Name(present));
  }
  // Only Mount and Unmount write to the log, so an empty log shows that no move was even tried in
  // any case.
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace vantel3
