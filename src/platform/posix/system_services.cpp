// Linux: POSIX files, mountinfo + sysfs + udev drives, /proc/self/exe, dlopen, logind.
#include <sys/utsname.h>

#include <cstdlib>

#include "platform/desk_user_home.h"
#include "platform/posix/file_system.h"
#include "platform/posix/volume_source.h"
#include "platform/run_owner.h"
#include "platform/system_services.h"
#include "platform/user_folders.h"

namespace vantel3 {

namespace {

// An unset variable and an empty one both give "", so callers test only empty().
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

class LinuxSystemServices final : public SystemServices {
 public:
  // Members are built in declaration order, and owner_ is declared first, so it is ready before
  // settings_ is built from it.
  LinuxSystemServices()
      : owner_(FindRunOwner(RealOwnerEnvironment())),
        sleepLock_(MakeSystemSleepInhibitor()),
        settings_(MakeOwnerSettingsStore(owner_, Env("XDG_CONFIG_HOME"),
                                         DeskUserHome(ProcessDeskUserEnvironment()))) {}
  FileSystem& fs() override { return markerFs_; }
  VolumeSource& volumes() override { return volumes_; }
  ProgramPath& programPath() override { return programPath_; }
  LibraryLoader& loader() override { return loader_; }
  UsbDeviceSource* usbDevices() override { return &usb_; }
  SleepInhibitor& sleepLock() override { return *sleepLock_; }
  // Both paths are relative, so they depend on the working directory.
  std::string packageDir() const override { return "./data"; }
  std::string packageFile(const std::string& name) const override { return "./data/" + name; }
  std::string logFolder() const override {
    // A run for another user logs where that user's own runs and tools look.
    return owner_.elevated ? OwnerLogFolder(owner_).path() : LinuxLogFolder(Env);
  }
  std::unique_ptr<LogFolder> OpenLogFolder() override {
    if (owner_.elevated) return std::make_unique<OwnerLogFolder>(owner_);
    return std::make_unique<PathLogFolder>(LinuxLogFolder(Env));
  }
  std::string systemDescription() const override {
    utsname name{};
    if (::uname(&name) != 0) return "Linux";
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
  }
  SettingsStore& settings() override { return *settings_; }
  std::string downloadsFolder() override {
    // A run for another user takes that user's folders, never the environment it was given.
    const std::string home =
        owner_.elevated ? owner_.home : DeskUserHome(ProcessDeskUserEnvironment());
    std::string config = owner_.elevated ? std::string() : Env("XDG_CONFIG_HOME");
    // Example: with no absolute XDG_CONFIG_HOME and home "/home/a", the file read is
    // "/home/a/.config/user-dirs.dirs". With an empty home, config stays empty, nothing is read,
    // and DownloadsFromUserDirs gets empty text.
    if (config.empty() || config[0] != '/') config = home.empty() ? home : home + "/.config";
    std::string text;
    // The read is capped at 64 KiB, and its result is ignored, so whatever is in text is parsed.
    if (!config.empty())
      (void)fs_.ReadFile(config + "/user-dirs.dirs", std::size_t{64} * 1024, text);
    return DownloadsFromUserDirs(text, home);
  }

 private:
  RunOwner owner_;
  PosixFileSystem fs_;
  LinuxVolumeSource volumes_;
  StateFolderProgramPath programPath_;
  // markerFs_ is given references to fs_ and programPath_, so it must stay declared after them to
  // receive built members.
  MarkerFolderFileSystem markerFs_{fs_, programPath_};
  DlLibraryLoader loader_;
  SysfsUsbDevices usb_;
  std::unique_ptr<SleepInhibitor> sleepLock_;
  std::unique_ptr<SettingsStore> settings_;
};

}  // namespace

// Example: with XDG_STATE_HOME unset and HOME "/home/a", the result is
// "/home/a/.local/state/vantel3-updater/log/". XDG_STATE_HOME "/s" and "/s/" both give
// "/s/vantel3-updater/log/". A relative or empty HOME gives "".
std::string LinuxLogFolder(const std::function<std::string(const char* name)>& getEnv) {
  // A relative XDG_STATE_HOME is invalid by the XDG rules and is ignored.
  std::string state = getEnv("XDG_STATE_HOME");
  if (state.empty() || state[0] != '/') {
    const std::string home = getEnv("HOME");
    if (home.empty() || home[0] != '/') return {};
    state = home + "/.local/state";
  }
  if (state.back() != '/') state += '/';
  return state + "vantel3-updater/log/";
}

std::unique_ptr<SystemServices> MakeSystemServices() {
  return std::make_unique<LinuxSystemServices>();
}

std::unique_ptr<FileSystem> MakeNativeFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

// Every source folder is prefixed with root, so captured copies can be read: root "/cap" reads
// "/cap/proc", "/cap/sys" and "/cap/run/udev/data".
std::unique_ptr<VolumeSource> MakeCapturedVolumeSource(const std::string& root) {
  return std::make_unique<LinuxVolumeSource>(root + "/proc", root + "/sys",
                                             root + "/run/udev/data");
}

}  // namespace vantel3
