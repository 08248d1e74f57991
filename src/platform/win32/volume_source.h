// The drives of a Windows machine as the updater sees them: every logical drive in letter
// order (GetLogicalDriveStringsW), removable when GetDriveTypeW says DRIVE_REMOVABLE; only a
// removable drive is asked for its label (GetVolumeInformationW). Roots are "E:\". Windows
// only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/volume_source.h"

namespace vantel3 {

// The three questions the drive list asks the system, replaceable in tests.
struct DriveQueries {
  // The logical drive roots ("C:\", "E:\"), in the system's order; empty when none.
  std::function<std::vector<std::wstring>()> logicalDrives;
  // GetDriveTypeW of a root.
  std::function<unsigned(const std::wstring& root)> driveType;
  // The volume label of a root; false when it cannot be read.
  std::function<bool(const std::wstring& root, std::wstring& label)> volumeLabel;
};

// The system's own answers.
[[nodiscard]] DriveQueries SystemDriveQueries();

class Win32VolumeSource final : public VolumeSource {
 public:
  explicit Win32VolumeSource(DriveQueries queries = SystemDriveQueries())
      : queries_(std::move(queries)) {}
  // A fixed, network, optical or RAM drive is listed without a label and never touched
  // beyond its type: an offline network drive can hold a label read for seconds, and the
  // device is always removable. A drive without a medium (an empty card reader) has no
  // label; no error box is shown.
  std::vector<Volume> ListVolumes() override;

 private:
  DriveQueries queries_;
};

}  // namespace vantel3
