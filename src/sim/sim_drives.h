// The simulated device's two drives, SD0 and SD1: folders under the workspace that move between
// their home (<root>/device/sd0 and sd1: not shown) and their mount point (<root>/media/<label>/:
// shown), so that a closed drive's mount point is really gone; on exFAT, file systems that are
// unmounted at one place and mounted at the other.
#pragma once

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.h"
#include "platform/volume_source.h"
#include "sim/scenario.h"
#include "sim/sim_exfat.h"

namespace vantel3 {

class SimDrives {
 public:
  // Takes one line for the device's event log.
  using Log = std::function<void(const std::string& what)>;

  // `device` (labels, mount points, first files, extra volumes) must outlive this object. `fs`
  // is the plain file system; `root` the workspace, without a trailing "/".
  SimDrives(const DeviceScenario& device, FileSystem& fs, std::string root, Log log);
  // Unmounts the drives' exFAT file systems (their folders stay, empty).
  ~SimDrives();
  SimDrives(const SimDrives&) = delete;
  SimDrives& operator=(const SimDrives&) = delete;

  // Before Create or Recover: puts SD0 and SD1 on these exFAT block devices.
  void UseExfatDevices(const SimExfatDevices& devices) { exfat_ = devices; }

  // Creates <root>/media and <root>/device, both drives closed at their homes with their first
  // files (on exFAT: their file systems mounted there), and the extra volumes' folders. Returns
  // 1, or 0 with `error` (what is on disk then is unspecified).
  [[nodiscard]] int Create(std::string& error);
  // For drive folders an earlier process left: finds each at its home or its mount point,
  // then closes SD1 and shows SD0, as a restarted device does. Returns 1, or 0 with `error`
  // (when a drive's folder is nowhere, nothing is moved).
  [[nodiscard]] int Recover(std::string& error);

  // Shows or closes a drive by moving its folder; 1, or 0 when it cannot be moved (logged).
  // Showing a shown drive or closing a closed one does nothing and returns 1.
  int Mount(SimDrive drive);
  int Unmount(SimDrive drive);

  bool IsMounted(SimDrive drive) const { return mounted_[Index(drive)]; }
  // The drive's mount point with a trailing "/" (whether mounted now or not).
  std::string MountRoot(SimDrive drive) const;
  // Where the drive is not shown: <root>/device/sd0 or sd1.
  std::string HomeFolder(SimDrive drive) const;
  // Where the drive's folder is now (its mount point without the "/", or its home).
  std::string Folder(SimDrive drive) const;
  // `name` in the drive's folder, wherever that is now.
  std::string PathOnDrive(SimDrive drive, const std::string& name) const;
  // True when `path` (any separators, relative to the current folder or absolute) lies at or
  // under the drive's mount point.
  bool Holds(SimDrive drive, const Path& path) const;
  // The extra volumes, then the shown drives, as removable (per scenario) volumes with their
  // labels.
  std::vector<Volume> Volumes() const;

  static int Index(SimDrive drive) { return drive == SimDrive::kSd0 ? 0 : 1; }
  static const char* Name(SimDrive drive) { return drive == SimDrive::kSd0 ? "SD0" : "SD1"; }

 private:
  // Moves the drive's folder (plain folders: a rename; exFAT: unmount, mount elsewhere).
  std::error_code MoveDrive(SimDrive drive, const std::string& from, const std::string& to);

  const DeviceScenario& device_;
  FileSystem& fs_;
  const std::string root_;
  const Log log_;
  SimExfatDevices exfat_;
  bool exfatMounted_ = false;
  bool mounted_[2] = {false, false};
};

}  // namespace vantel3
