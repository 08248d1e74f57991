/*
 * Keeps the simulated device's SD0 and SD1 as folders that move between a home under <root>/device
 * and a mount point under <root>/media, with mounted_ recording which side each is on. Create
 * builds the workspace and first files, or Recover reads back where an earlier process left the
 * folders. After that, Mount and Unmount move a folder through MoveDrive, which renames plain
 * folders or, with exFAT devices set by UseExfatDevices, unmounts and remounts the file system.
 * Folder, PathOnDrive, Holds and Volumes read mounted_ and the scenario's labels to answer where a
 * drive is now.
 */
#include "sim/sim_drives.h"

#include <filesystem>
#include <utility>

namespace vantel3 {

namespace {

// Strips trailing slashes but keeps a lone "/": "/ws/media/CAM/" becomes "/ws/media/CAM", and "/"
// stays "/".
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

SimDrives::SimDrives(const DeviceScenario& device, FileSystem& fs, std::string root, Log log)
    : device_(device), fs_(fs), root_(std::move(root)), log_(std::move(log)) {}

// Only exFAT file systems need undoing; plain folders stay where they are. Folder gives each
// drive's current place, so a shown drive is unmounted at its mount point. Errors are dropped, as
// a destructor cannot report them.
SimDrives::~SimDrives() {
  if (!exfatMounted_) return;
  for (SimDrive drive : {SimDrive::kSd0, SimDrive::kSd1}) {
    std::string error;
    (void)UnmountExfat(Folder(drive), error);
  }
}

int SimDrives::Create(std::string& error) {
  // An existing directory counts as success, so Create can run over a workspace that already has
  // some of these folders; any other error goes into error and stops Create.
  auto make = [&](const std::string& path) {
    if (std::error_code ec = fs_.CreateDirectory(path); ec && ec != std::errc::file_exists) {
      error = path + ": " + ec.message();
      return false;
    }
    return true;
  };
  // Short-circuiting means the first folder that fails is the one named in error, and no later
  // folder is created.
  if (!make(root_ + "/media") || !make(root_ + "/device") || !make(HomeFolder(SimDrive::kSd0)) ||
      !make(HomeFolder(SimDrive::kSd1))) {
    return 0;
  }
  for (const ExtraVolume& volume : device_.extraVolumes) {
    if (!make(root_ + "/media/" + volume.name)) return 0;
  }
  // Mounting comes before the first files are written, so on exFAT those files land inside the
  // mounted file systems rather than in the plain folders beneath them.
  if (exfat_.enabled()) {
    for (SimDrive drive : {SimDrive::kSd0, SimDrive::kSd1}) {
      if (!MountExfat(drive == SimDrive::kSd0 ? exfat_.sd0 : exfat_.sd1, HomeFolder(drive),
                      error)) {
        return 0;
      }
    }
    // Tells the destructor and Recover's callers that there are exFAT file systems to unmount.
    exfatMounted_ = true;
  }
  auto writeFiles = [&](SimDrive drive, const std::map<std::string, std::string>& files) {
    for (const auto& [relative, content] : files) {
      const std::string base = HomeFolder(drive);
      // Parent folders first, one level at a time.
      for (std::size_t slash = relative.find('/'); slash != std::string::npos;
           slash = relative.find('/', slash + 1)) {
        if (!make(base + "/" + relative.substr(0, slash))) return false;
      }
      if (std::error_code ec = fs_.WriteFile(base + "/" + relative, content)) {
        error = base + "/" + relative + ": " + ec.message();
        return false;
      }
    }
    return true;
  };
  if (!writeFiles(SimDrive::kSd0, device_.sd0Files) ||
      !writeFiles(SimDrive::kSd1, device_.sd1Files)) {
    return 0;
  }
  return 1;
}

int SimDrives::Recover(std::string& error) {
  // Where each drive's folder is now: its home when closed, else its mount point.
  auto present = [&](const std::string& path) { return fs_.Exists(path); };
  const bool sd0Home = present(HomeFolder(SimDrive::kSd0));
  const bool sd1Home = present(HomeFolder(SimDrive::kSd1));
  // A drive counts as shown only when its home is absent, so a folder found at both places is
  // taken as closed.
  const bool sd0Mounted = !sd0Home && present(WithoutSlash(MountRoot(SimDrive::kSd0)));
  const bool sd1Mounted = !sd1Home && present(WithoutSlash(MountRoot(SimDrive::kSd1)));
  // When both folders are missing, the message names SD0, since it is tested first. Nothing has
  // moved yet at this point.
  if ((!sd0Home && !sd0Mounted) || (!sd1Home && !sd1Mounted)) {
    error = std::string("the folder of ") + (!sd0Home && !sd0Mounted ? "SD0" : "SD1") +
            " is neither at " +
            HomeFolder(!sd0Home && !sd0Mounted ? SimDrive::kSd0 : SimDrive::kSd1) +
            " nor at its mount point";
    return 0;
  }
  // The flags must match the disk before Unmount and Mount run, as both skip a drive whose flag
  // already says it is in place.
  mounted_[0] = sd0Mounted;
  mounted_[1] = sd1Mounted;
  // The file systems of an exFAT workspace stay mounted when the process that used it dies.
  exfatMounted_ = exfat_.enabled();
  // SD1 first: with a shared mount point it has to make room for SD0.
  if (!Unmount(SimDrive::kSd1) || !Mount(SimDrive::kSd0)) {
    error = "the drives cannot be moved for the restart";
    return 0;
  }
  return 1;
}

// On exFAT, the file system at from is unmounted, the empty folder removed (its error ignored), to
// created and the same block device mounted there. A failed unmount maps to
// device_or_resource_busy; a failed mount is logged with its own message and maps to io_error.
std::error_code SimDrives::MoveDrive(SimDrive drive, const std::string& from,
                                     const std::string& to) {
  if (!exfat_.enabled()) return fs_.Rename(from, to);
  std::string error;
  if (!UnmountExfat(from, error)) return std::make_error_code(std::errc::device_or_resource_busy);
  (void)fs_.RemoveDirectory(from);
  if (std::error_code ec = fs_.CreateDirectory(to); ec && ec != std::errc::file_exists) return ec;
  if (!MountExfat(drive == SimDrive::kSd0 ? exfat_.sd0 : exfat_.sd1, to, error)) {
    log_(error);
    return std::make_error_code(std::errc::io_error);
  }
  return {};
}

int SimDrives::Mount(SimDrive drive) {
  const int i = Index(drive);
  // A shown drive is left alone and 1 returned, so Recover's Mount of an already shown SD0 changes
  // nothing.
  if (mounted_[i]) return 1;
  if (std::error_code ec = MoveDrive(drive, HomeFolder(drive), WithoutSlash(MountRoot(drive)))) {
    log_(std::string(Name(drive)) + " cannot be mounted: " + ec.message());
    return 0;
  }
  // The flag changes only after a successful move, so a failed move leaves it matching the
  // folder's old place.
  mounted_[i] = true;
  log_(std::string(Name(drive)) + " mounted at " + MountRoot(drive));
  return 1;
}

int SimDrives::Unmount(SimDrive drive) {
  const int i = Index(drive);
  if (!mounted_[i]) return 1;
  if (std::error_code ec = MoveDrive(drive, WithoutSlash(MountRoot(drive)), HomeFolder(drive))) {
    log_(std::string(Name(drive)) + " cannot be unmounted: " + ec.message());
    return 0;
  }
  mounted_[i] = false;
  log_(std::string(Name(drive)) + " gone");
  return 1;
}

std::string SimDrives::HomeFolder(SimDrive drive) const {
  return root_ + (drive == SimDrive::kSd0 ? "/device/sd0" : "/device/sd1");
}

std::string SimDrives::MountRoot(SimDrive drive) const {
  // With sameRoot both drives share <root>/media/<label>/; otherwise SD1 takes sd1Label, or SD0's
  // label, with "1" appended: label "CAM" gives <root>/media/CAM1/.
  if (drive == SimDrive::kSd0 || device_.sameRoot) return root_ + "/media/" + device_.label + "/";
  return root_ + "/media/" + device_.sd1Label.value_or(device_.label) + "1/";
}

std::string SimDrives::Folder(SimDrive drive) const {
  return mounted_[Index(drive)] ? WithoutSlash(MountRoot(drive)) : HomeFolder(drive);
}

std::string SimDrives::PathOnDrive(SimDrive drive, const std::string& name) const {
  return Folder(drive) + "/" + name;
}

bool SimDrives::Holds(SimDrive drive, const Path& path) const {
  // Both sides in the generic form ("/" between names), whatever separators built them.
  std::error_code ec;
  // The path is made absolute against the current folder, normalized and written with "/"
  // separators; if absolute fails, Holds answers false.
  const std::string normal = std::filesystem::absolute(PathFromUtf8(PathToUtf8(path)), ec)
                                 .lexically_normal()
                                 .generic_string();
  if (ec) return false;
  const std::string root = PathFromUtf8(MountRoot(drive)).lexically_normal().generic_string();
  // The trailing "/" in root keeps siblings out: for root "/ws/media/CAM/", "/ws/media/CAM/a.txt"
  // and "/ws/media/CAM" match, but "/ws/media/CAM1/x" does not.
  return normal.rfind(root, 0) == 0 || normal == WithoutSlash(root);
}

std::vector<Volume> SimDrives::Volumes() const {
  std::vector<Volume> volumes;
  for (const ExtraVolume& extra : device_.extraVolumes) {
    // Extra volumes are listed first, whether or not a drive is shown; a closed drive is left out.
    volumes.push_back({root_ + "/media/" + extra.name + "/", extra.removable, extra.label});
  }
  if (mounted_[0]) volumes.push_back({MountRoot(SimDrive::kSd0), device_.removable, device_.label});
  if (mounted_[1]) {
    volumes.push_back(
        {MountRoot(SimDrive::kSd1), device_.removable, device_.sd1Label.value_or(device_.label)});
  }
  return volumes;
}

}  // namespace vantel3
