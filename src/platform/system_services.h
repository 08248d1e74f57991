// The real machine as a run of the updater meets it: file system, drives, the program's own
// path, the library loader, the sleep lock and the package folder. Each system the program is
// built for has one factory (system_services_linux.cpp, system_services_win32.cpp); front ends
// and the run's composition get everything real from it and never name a system's classes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/library_loader.h"
#include "platform/log_files.h"
#include "platform/program_path.h"
#include "platform/settings_store.h"
#include "platform/sleep_inhibitor.h"
#include "platform/usb_devices.h"
#include "platform/volume_source.h"

namespace vantel3 {

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // The system's own file system (no faults, no simulation).
  virtual FileSystem& fs() = 0;
  // The mounted volumes as the system lists them.
  virtual VolumeSource& volumes() = 0;
  // Where "fa.bin" goes: beside the program, or a user-writable folder when that is read-only.
  virtual ProgramPath& programPath() = 0;
  // Loads the package's firmware-upgrade library.
  virtual LibraryLoader& loader() = 0;
  // The attached USB devices, where a run may go without the firmware-upgrade library (it
  // then only sees the firmware-upgrade device); null where the library is always needed.
  virtual UsbDeviceSource* usbDevices() { return nullptr; }
  // Keeps the computer awake during a run on a real device; holds nothing where the system
  // offers no lock.
  virtual SleepInhibitor& sleepLock() = 0;
  // The package folder of a real run, relative to the current directory.
  virtual std::string packageDir() const = 0;
  // The file `name` inside packageDir(), joined with the system's own separator.
  virtual std::string packageFile(const std::string& name) const = 0;
  // The folder that keeps the logs of the last runs (created by the first log written into
  // it), or empty when the system names none: then no log is written. Linux:
  // $XDG_STATE_HOME/vantel3-updater/log/, else ~/.local/state/vantel3-updater/log/; a run
  // through sudo or pkexec: the invoking user's ~/.local/state/vantel3-updater/log/ (home from
  // the user database). Windows: %LOCALAPPDATA%\Vantel3 Updater\log\.
  virtual std::string logFolder() const = 0;
  // logFolder() to write a run's log into: made private, and for a run through sudo made
  // without following a link of the user's, its files given to the user.
  virtual std::unique_ptr<LogFolder> OpenLogFolder() {
    return std::make_unique<PathLogFolder>(logFolder());
  }
  // The operating system's name, version and machine in one line, for the log.
  virtual std::string systemDescription() const = 0;
  // The owner's settings kept between runs (see settings_store.h); a store that keeps
  // nothing where the system has none.
  virtual SettingsStore& settings() { return unkeptSettings_; }
  // The owner's Downloads folder as their desktop names it (see user_folders.h); empty where
  // it cannot be had.
  virtual std::string downloadsFolder() { return {}; }

 private:
  MemorySettingsStore unkeptSettings_;
};

// Linux's log folder from the environment (see SystemServices::logFolder()).
std::string LinuxLogFolder(const std::function<std::string(const char* name)>& getEnv);

// The services of the system this program was built for.
std::unique_ptr<SystemServices> MakeSystemServices();

// A file system of this system's own kind (POSIX, Win32), for the simulator's workspace and
// for tests, which need the real files without the rest of the services.
std::unique_ptr<FileSystem> MakeNativeFileSystem();

// The volumes of a tree captured on a Linux machine (`root`/proc, `root`/sys,
// `root`/run/udev/data), as vantel3-tool list-drives --root reads them; null where this build
// has no reader for such a tree (Windows).
std::unique_ptr<VolumeSource> MakeCapturedVolumeSource(const std::string& root);

}  // namespace vantel3
