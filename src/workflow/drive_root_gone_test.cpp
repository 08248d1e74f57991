// When the device's first drive counts as closed: over a fixture mount table, whether or not
// the mount point's folder stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/native_file_system.h"
#include "platform/platform_test_dir.h"
#include "platform/posix/volume_source.h"
#include "workflow/predicates.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

TEST(DriveRootGoneTest, TheDriveIsGoneWhenNothingIsMountedAtItsRootAnyMore) {
  constexpr const char* kSystemRoot = "27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n";
  struct Case {
    const char* name;
    bool folderStays;
    const char* mountInfo;  // nullptr: the table cannot be read
    int gone;
  };
  const Case cases[] = {
      {"still mounted", true, "62 27 8:17 / /mnt/vantel rw - vfat /dev/sdb1 rw\n", 0},
      {"unmounted, fstab mount point stays", true, "", 1},
      {"unmounted, folder removed (udisks)", false, "", 1},
      {"only a sub-folder bound there", true,
       "65 27 8:17 /Music /mnt/vantel rw - vfat /dev/sdb1 rw\n", 1},
      {"mount table unreadable", true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTestDir dir;
    if (c.mountInfo != nullptr) {
      std::string table = std::string(kSystemRoot) + c.mountInfo;
      // The fixture's mount point is the test's own folder.
      const std::size_t at = table.find("/mnt/vantel");
      if (at != std::string::npos) table.replace(at, 11, (dir / "mnt/vantel").string());
      WriteTestFile(dir / "proc/self/mountinfo", table);
    }
    if (c.folderStays) fs::create_directories(dir / "mnt/vantel");
    NativeFileSystem files;
    LinuxVolumeSource volumes((dir / "proc").string(), (dir / "sys").string(),
                              (dir / "udev").string());
    std::string root = (dir / "mnt/vantel").string() + "/";
    EXPECT_EQ(IsDriveRootGone(files, volumes)(&root), c.gone);
  }
}

}  // namespace
}  // namespace vantel3
