// Windows: wide Win32 files, drive letters, GetModuleFileNameW, LoadLibraryExW,
// SetThreadExecutionState; logs under %LOCALAPPDATA%.
#include <windows.h>

#include "platform/program_path.h"
#include "platform/system_services.h"
#include "platform/user_folders.h"
#include "platform/win32/file_system.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/sleep_inhibitor.h"
#include "platform/win32/text.h"
#include "platform/win32/volume_source.h"

namespace vantel3 {

namespace {

// "Windows 10.0.19045 x64", and Wine's version where it runs under Wine. RtlGetVersion tells
// the truth where GetVersionEx answers what the manifest claims.
std::string DescribeWindows() {
  // When ntdll or RtlGetVersion is missing, or the call fails, the version numbers are skipped and
  // the text is "Windows" plus the architecture.
  std::string text = "Windows";
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtlGetVersion = ntdll == nullptr ? nullptr
                                        : reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
                                              ::GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW version{};
  // The size field must be set before the call, as the structure's contract requires.
  version.dwOSVersionInfoSize = sizeof(version);
  if (rtlGetVersion != nullptr && rtlGetVersion(&version) == 0) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about chained operator+.
    text.append(" ").append(std::to_string(version.dwMajorVersion));
    text.append(".").append(std::to_string(version.dwMinorVersion));
    text.append(".").append(std::to_string(version.dwBuildNumber));
  }
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  // Any architecture other than AMD64 or ARM64 is reported as x86.
  text += info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? " x64"
          : info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? " arm64"
                                                                        : " x86";
  using WineVersionFn = const char*(CDECL*)();
  auto wineVersion = ntdll == nullptr ? nullptr
                                      : reinterpret_cast<WineVersionFn>(reinterpret_cast<void*>(
                                            ::GetProcAddress(ntdll, "wine_get_version")));
  // The Wine suffix is added only when ntdll exports wine_get_version.
  if (wineVersion != nullptr) text.append(" (Wine ").append(wineVersion()).append(")");
  return text;
}

// Owns one instance of each platform service and hands out references, so every caller shares the
// same file system, volume source, program path, loader and sleep lock for the object's lifetime.
class Win32SystemServices final : public SystemServices {
 public:
  FileSystem& fs() override { return fs_; }
  VolumeSource& volumes() override { return volumes_; }
  ProgramPath& programPath() override { return programPath_; }
  LibraryLoader& loader() override { return loader_; }
  SleepInhibitor& sleepLock() override { return sleepLock_; }
  // Both package paths are relative, so they resolve against the process's current directory.
  std::string packageDir() const override { return ".\\data"; }
  std::string packageFile(const std::string& name) const override { return ".\\data\\" + name; }
  std::string logFolder() const override {
    const std::string local = EnvironmentVariable("LOCALAPPDATA");
    // An unset LOCALAPPDATA yields an empty log folder rather than a relative one.
    if (local.empty()) return {};
    const bool separated = local.back() == '\\' || local.back() == '/';
    // A separator is added only when missing, so "D:\Local\" gives "D:\Local\Vantel3
    // Updater\log\".
    return local + (separated ? "" : "\\") + "Vantel3 Updater\\log\\";
  }
  std::string systemDescription() const override { return DescribeWindows(); }
  SettingsStore& settings() override { return *settings_; }
  std::string downloadsFolder() override { return Win32DownloadsFolder(); }

 private:
  // Declared first, so the settings store is made before the other members and destroyed after
  // them.
  std::unique_ptr<SettingsStore> settings_ = MakeRegistrySettingsStore();
  Win32FileSystem fs_;
  Win32VolumeSource volumes_;
  UserWritableProgramPath programPath_;
  Win32LibraryLoader loader_;
  ExecutionStateSleepInhibitor sleepLock_;
};

}  // namespace

// Each call builds a fresh, independent set of services.
std::unique_ptr<SystemServices> MakeSystemServices() {
  return std::make_unique<Win32SystemServices>();
}

std::unique_ptr<FileSystem> MakeNativeFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

// Windows has no captured volume source; any name gives null.
std::unique_ptr<VolumeSource> MakeCapturedVolumeSource(const std::string&) {
  return nullptr;
}

}  // namespace vantel3
