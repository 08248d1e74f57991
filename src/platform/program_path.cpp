/*
 * Works out where the updater keeps its own program copy and markers on a POSIX system.
 * ProcSelfExePath reads the running program's path from the proc "self/exe" link.
 * UserWritableProgramPath moves that copy into a per-user state folder, taking each outside effect
 * (environment reads, folder creation, home lookup, root check, ownership change) from the
 * functions in environment_. ExecutablePath resolves once and caches its result.
 * EarlierMarkerPlaces and MarkerWritten depend on what it found, and under sudo the folders and
 * markers are handed to the invoking user.
 */
#include "platform/program_path.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantel3 {

std::string ProcSelfExePath::ExecutablePath() {
  const std::string link = procRoot_ + "/self/exe";
  std::array<char, 4096> buffer;
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // A full buffer may hold a cut path, since readlink adds no terminator, so that case also
  // returns empty.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

UserWritableProgramPath::UserWritableProgramPath()
    : environment_{
          [] { return ProcSelfExePath().ExecutablePath(); },
          [](const char* name) {
            const char* value = std::getenv(name);
            return value != nullptr ? std::string(value) : std::string();
          },
          [](const std::string& folder) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            // An existing folder also counts as success.
            return !ec && std::filesystem::is_directory(folder, ec);
          },
          [](const std::string& user) {
            // An empty user means the account of the current uid.
            const passwd* entry = user.empty() ? ::getpwuid(::getuid()) : ::getpwnam(user.c_str());
            return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir)
                                                                : std::string();
          },
          [] { return ::getuid() == 0; },
          [](const std::string& path) {
            const char* uid = std::getenv("SUDO_UID");
            const char* gid = std::getenv("SUDO_GID");
            // Without both SUDO_UID and SUDO_GID nothing is changed.
            if (uid == nullptr || gid == nullptr) return;
            // Best effort: a marker left owned by root is still read by the user's next run,
            // which then finds it in its own folder and can at worst not remove it.
            if (::chown(path.c_str(), static_cast<uid_t>(std::strtoul(uid, nullptr, 10)),
                        static_cast<gid_t>(std::strtoul(gid, nullptr, 10))) != 0) {
              return;
            }
          },
      } {}

namespace {

bool Absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

std::string Get(const std::function<std::string(const char*)>& getEnv, const char* name) {
  return getEnv ? getEnv(name) : std::string();
}

}  // namespace

// Returns the folder with a trailing slash, or empty when no absolute home can be found.
std::string UserWritableProgramPath::StateFolder() {
  const std::string sudoUser = Get(environment_.getEnv, "SUDO_USER");
  // Taken only when running as root for a SUDO_USER other than root; it sets sudo_ for the
  // ownership handover.
  if (environment_.runsAsRoot && environment_.runsAsRoot() && !sudoUser.empty() &&
      sudoUser != "root") {
    // Root's own folder is one the user's runs never look in.
    const std::string home = environment_.homeOf ? environment_.homeOf(sudoUser) : std::string();
    if (!Absolute(home)) return {};
    sudo_ = true;
    return home + "/.local/state/vantel3-updater/";
  }
  const std::string state = Get(environment_.getEnv, "XDG_STATE_HOME");
  if (Absolute(state)) return state + "/vantel3-updater/";
  std::string home = Get(environment_.getEnv, "HOME");
  if (!Absolute(home) && environment_.homeOf) home = environment_.homeOf("");
  if (!Absolute(home)) return {};
  return home + "/.local/state/vantel3-updater/";
}

std::string UserWritableProgramPath::ExecutablePath() {
  // Resolved only once: later calls return the cached path, even when the first one fell back to
  // the program's own file.
  if (resolved_) return path_;
  resolved_ = true;
  program_ = environment_.executablePath();
  path_ = program_;
  const std::size_t slash = program_.rfind('/');
  const std::string name = slash == std::string::npos ? program_ : program_.substr(slash + 1);
  const std::string folder = StateFolder();
  if (folder.empty() || !environment_.createFolders(folder)) {
    // Cleared so that MarkerWritten hands nothing over.
    sudo_ = false;
    return path_;  // nowhere better: the program's own folder
  }
  if (sudo_ && environment_.giveToSudoUser) {
    // The folders made here under the user's home ("~/.local", "~/.local/state", ours).
    std::string part = folder.substr(0, folder.size() - 1);
    for (int i = 0; i < 3; ++i) {
      environment_.giveToSudoUser(part);
      part = part.substr(0, part.rfind('/'));
    }
  }
  // Keeps the running program's file name, or uses "vantel3-updater" when that name is empty.
  path_ = folder + (name.empty() ? std::string("vantel3-updater") : name);
  return path_;
}

std::vector<std::string> UserWritableProgramPath::EarlierMarkerPlaces() {
  (void)ExecutablePath();
  // The program's own path is an earlier place only when a state folder was chosen instead.
  if (program_.empty() || program_ == path_) return {};
  return {program_};
}

void UserWritableProgramPath::MarkerWritten(const std::string& path) {
  // Under sudo, a marker written in the user's folder is handed to that user as well.
  if (sudo_ && environment_.giveToSudoUser) environment_.giveToSudoUser(path);
}

}  // namespace vantel3
