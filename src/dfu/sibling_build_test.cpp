/*
 * Runs SiblingProgramPath over a table. Each build's path yields the other build's path, and
 * folder names in any letter case still match while the inserted names come out lowercase. Forward
 * slashes work too. A path outside a bin layout, an x86 build outside x86\bin, a bin at the drive
 * root, a bare file name, an empty path and machine 0 each give an empty string.
 */
#include "dfu/sibling_build.h"

#include <gtest/gtest.h>

#include "dfu/library_machine.h"

namespace vantel3 {
namespace {

TEST(SiblingBuildTest, EachBuildFindsTheOtherInItsFolder) {
  struct Case {
    const char* program;
    uint16_t own;
    const char* sibling;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Vantel3 Updater\\bin\\vantel3-updater.exe", kMachineX64,
       "C:\\Program Files\\Vantel3 Updater\\x86\\bin\\vantel3-updater.exe"},
      {"C:\\Program Files\\Vantel3 Updater\\x86\\bin\\vantel3-updater.exe", kMachineX86,
       "C:\\Program Files\\Vantel3 Updater\\bin\\vantel3-updater.exe"},
      {"D:\\zip\\BIN\\vantel3-updater-text.exe", kMachineX64,
       "D:\\zip\\x86\\bin\\vantel3-updater-text.exe"},
      {"D:\\zip\\X86\\Bin\\vantel3-tool.exe", kMachineX86, "D:\\zip\\bin\\vantel3-tool.exe"},
      {"/opt/v/bin/vantel3-updater", kMachineX64, "/opt/v/x86/bin/vantel3-updater"},
      // Not in a bin folder, or an x86 build outside x86\bin\: no sibling to look for.
      {"C:\\build\\windows\\vantel3-updater.exe", kMachineX64, ""},
      {"C:\\Vantel3 Updater\\bin\\vantel3-updater.exe", kMachineX86, ""},
      {"\\bin\\a.exe", kMachineX86, ""},
      {"vantel3-updater.exe", kMachineX64, ""},
      {"", kMachineX64, ""},
      {"C:\\V\\bin\\vantel3-updater.exe", 0, ""},
  };
  for (const Case& c : cases) {
    // Streaming the path names the failing row.
    EXPECT_EQ(SiblingProgramPath(c.program, c.own), c.sibling) << c.program;
  }
}

}  // namespace
}  // namespace vantel3
