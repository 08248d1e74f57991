// Windows: the owner's settings in the registry (HKCU\Software\Vantel3 Updater) and their
// Downloads folder as the Known Folder FOLDERID_Downloads (which the owner may have moved).
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/user_folders.h"
#include "platform/win32/text.h"

namespace vantel3 {

namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Vantel3 Updater";

class RegistrySettingsStore final : public SettingsStore {
 public:
  // Reads a string value in two calls: the first gets its byte size including the terminator, the
  // second fills a buffer of that many wide characters.
  std::string Read(const std::string& key) override {
    const std::wstring name = Widen(key);
    DWORD bytes = 0;
    // RRF_RT_REG_SZ makes a value of any other type fail, which reads as empty, as does a missing
    // key or value.
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes < sizeof(wchar_t)) {
      return {};
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &bytes) != ERROR_SUCCESS) {
      return {};
    }
    // Cuts the string at its first null, dropping the terminator that the byte count included.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return Narrow(value);
  }
  int Write(const std::string& key, const std::string& value) override {
    const std::wstring name = Widen(key);
    const std::wstring wide = Widen(value);
    // The byte count includes the terminating null; success returns 1, anything else 0.
    return RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), REG_SZ, wide.c_str(),
                           static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
  }
};

}  // namespace

std::unique_ptr<SettingsStore> MakeRegistrySettingsStore() {
  return std::make_unique<RegistrySettingsStore>();
}

std::string Win32DownloadsFolder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path))) {
    folder = Narrow(path);
  }
  // Freed whether or not the lookup succeeded; CoTaskMemFree accepts a null pointer.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace vantel3
