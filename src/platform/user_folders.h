// The owner's own folders and settings as their desktop names them: the Downloads folder
// (Linux: XDG_DOWNLOAD_DIR of ~/.config/user-dirs.dirs, as `xdg-user-dir DOWNLOAD` answers;
// Windows: the Known Folder FOLDERID_Downloads) and the settings store of the updater. Under
// sudo or pkexec these are the invoking user's, never root's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace vantel3 {

// The Downloads folder named by the text of a user-dirs.dirs file (XDG_DOWNLOAD_DIR="$HOME/x"
// or an absolute path), with "$HOME" read as `home`; `home` + "/Downloads" when the file names
// none. Empty when `home` is empty and the file names no absolute folder.
std::string DownloadsFromUserDirs(std::string_view userDirsText, const std::string& home);

#ifdef _WIN32
// The owner's settings under HKCU\Software\Vantel3 Updater, one string value per key.
std::unique_ptr<SettingsStore> MakeRegistrySettingsStore();
// The Known Folder FOLDERID_Downloads; empty when the system names none.
std::string Win32DownloadsFolder();
#else
struct RunOwner;

// The settings file of the updater in the owner's config folder, the one QSettings(IniFormat,
// UserScope, "vantel3-updater", "vantel3-updater") reads: $XDG_CONFIG_HOME (when absolute and
// the run is the owner's own) or `home`/.config (a run for another user: the owner's home in
// the user database), then vantel3-updater/vantel3-updater.conf.
// Its folders are opened without following links and must be the owner's; what it creates is
// private and given to the owner.
std::unique_ptr<SettingsStore> MakeOwnerSettingsStore(const RunOwner& owner,
                                                      const std::string& xdgConfigHome,
                                                      const std::string& home);
#endif

}  // namespace vantel3
