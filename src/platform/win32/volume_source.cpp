/*
 * Lists every logical drive through three replaceable queries: SystemDriveQueries supplies the
 * real Win32 calls, and ListVolumes turns each root into a Volume while critical-error boxes are
 * switched off.
 */
#include "platform/win32/volume_source.h"

#include <windows.h>

#include <string>

#include "platform/win32/text.h"

namespace vantel3 {

DriveQueries SystemDriveQueries() {
  DriveQueries queries;
  queries.logicalDrives = [] {
    std::vector<std::wstring> roots;
    std::wstring buffer(512, L'\0');
    DWORD n = ::GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    // A result larger than the buffer is the size needed; the list is fetched once more at that
    // size, and if it grew again the list comes back empty.
    if (n > buffer.size()) {
      buffer.resize(n);
      n = ::GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n > buffer.size()) return roots;
    // The buffer holds null-terminated roots one after another, ended by an empty string.
    for (const wchar_t* root = buffer.c_str(); *root != L'\0'; root += ::wcslen(root) + 1) {
      roots.emplace_back(root);
    }
    return roots;
  };
  queries.driveType = [](const std::wstring& root) { return ::GetDriveTypeW(root.c_str()); };
  queries.volumeLabel = [](const std::wstring& root, std::wstring& label) {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(root.c_str(), buffer, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                 nullptr, 0)) {
      return false;
    }
    label = buffer;
    return true;
  };
  return queries;
}

std::vector<Volume> Win32VolumeSource::ListVolumes() {
  std::vector<Volume> volumes;
  // Asking an empty drive for its label must not pop up "There is no disk in the drive".
  const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  for (const std::wstring& root : queries_.logicalDrives()) {
    Volume volume;
    volume.root = Narrow(root);
    volume.removable = queries_.driveType(root) == DRIVE_REMOVABLE;
    std::wstring label;
    // A read that succeeds on a volume without a name stores an empty label, which is still a
    // label.
    if (volume.removable && queries_.volumeLabel(root, label)) volume.label = Narrow(label);
    volumes.push_back(std::move(volume));
  }
  ::SetErrorMode(oldMode);
  return volumes;
}

}  // namespace vantel3
