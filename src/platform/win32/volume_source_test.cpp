/*
 * Checks with injected queries that only removable drives are asked for a label and that every
 * drive is still listed.
 */
#include "platform/win32/volume_source.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace vantel3 {
namespace {

// One drive of every type, each labelled as the device: only the removable one may be asked.
TEST(Win32VolumeSourceTest, ReadsTheLabelOfRemovableDrivesOnly) {
  // std::map keeps the roots in letter order, and logicalDrives returns them unchanged.
  const std::map<std::wstring, unsigned> types = {
      {L"A:\\", DRIVE_REMOVABLE}, {L"C:\\", DRIVE_FIXED},       {L"D:\\", DRIVE_CDROM},
      {L"E:\\", DRIVE_REMOVABLE}, {L"M:\\", DRIVE_REMOTE},      {L"R:\\", DRIVE_RAMDISK},
      {L"U:\\", DRIVE_UNKNOWN},   {L"X:\\", DRIVE_NO_ROOT_DIR},
  };
  std::vector<std::wstring> labelReads;
  DriveQueries queries;
  queries.logicalDrives = [&] {
    std::vector<std::wstring> roots;
    for (const auto& [root, type] : types) roots.push_back(root);
    return roots;
  };
  queries.driveType = [&](const std::wstring& root) { return types.at(root); };
  queries.volumeLabel = [&](const std::wstring& root, std::wstring& label) {
    labelReads.push_back(root);
    if (root == L"A:\\") return false;  // a card reader without a card
    label = L"VANTEL3";
    return true;
  };

  const std::vector<Volume> volumes = Win32VolumeSource(queries).ListVolumes();

  // Exactly A and E, in that order: no fixed, optical, network, RAM, unknown or rootless drive
  // reached the label query.
  EXPECT_EQ(labelReads, (std::vector<std::wstring>{L"A:\\", L"E:\\"}));
  ASSERT_EQ(volumes.size(), types.size());
  for (const Volume& volume : volumes) {
    SCOPED_TRACE(volume.root);
    const bool removable = volume.root == "A:\\" || volume.root == "E:\\";
    EXPECT_EQ(volume.removable, removable);
    // A is removable but its read failed, so only E carries a label.
    EXPECT_EQ(volume.label.has_value(), volume.root == "E:\\");
  }
  // E is the fourth root in letter order, after A, C and D.
  EXPECT_EQ(volumes[3].root, "E:\\");
  EXPECT_EQ(volumes[3].label.value_or(""), "VANTEL3");
}

}  // namespace
}  // namespace vantel3
