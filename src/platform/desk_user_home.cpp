/*
 * Finds the home folder of the user at the desk through a DeskUserEnvironment, any of whose
 * functions may be unset. ProcessDeskUserEnvironment fills them from the process: the home
 * variable, and outside Windows also the password database and, for an elevated run, the owner's
 * home. DeskUserHome tries the elevated owner's home first, then the variable, then the database
 * entry, and returns an absolute path without trailing separators, or an empty string.
 */
#include "platform/desk_user_home.h"

#include <cstdlib>

#ifdef _WIN32
#include "platform/win32/text.h"
#else
#include <pwd.h>
#include <unistd.h>

#include "platform/run_owner.h"
#endif

namespace vantel3 {

namespace {

#ifdef _WIN32
constexpr const char* kHomeVariable = "USERPROFILE";
#else
constexpr const char* kHomeVariable = "HOME";
#endif

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// "/home/anna", "C:\Users\anna", "\\server\home\anna".
bool Absolute(const std::string& path) {
  // This accepts a leading separator, which covers UNC paths, and the "X:\" form; a bare "C:" or a
  // relative path is rejected.
  return (!path.empty() && IsSeparator(path[0])) ||
         (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]));
}

std::string Get(const DeskUserEnvironment& environment, const char* name) {
  return environment.getEnv ? environment.getEnv(name) : std::string();
}

std::string HomeOf(const DeskUserEnvironment& environment, const std::string& user) {
  return environment.homeOf ? environment.homeOf(user) : std::string();
}

// Without trailing separators; empty for a path that is no more than a root.
std::string Trimmed(std::string home) {
  while (!home.empty() && IsSeparator(home.back())) home.pop_back();
  // "C:\\" trims to "C:" and then to empty, and "/" trims straight to empty, so a bare root is
  // never returned as a home.
  const bool driveOnly = home.size() == 2 && home[1] == ':';
  return driveOnly ? std::string() : home;
}

}  // namespace

DeskUserEnvironment ProcessDeskUserEnvironment() {
  DeskUserEnvironment environment;
#ifdef _WIN32
  environment.getEnv = [](const char* name) { return EnvironmentVariable(name); };
#else
  environment.getEnv = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  environment.homeOf = [](const std::string& user) {
    // An empty user name means the entry for the process's real user ID.
    const passwd* entry = user.empty() ? ::getpwuid(::getuid()) : ::getpwnam(user.c_str());
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir)
                                                        : std::string();
  };
  environment.elevatedOwnerHome = []() -> std::optional<std::string> {
    const RunOwner owner = FindRunOwner(RealOwnerEnvironment());
    if (!owner.elevated) return std::nullopt;
    return owner.home;
  };
#endif
  return environment;
}

std::string DeskUserHome(const DeskUserEnvironment& environment) {
  if (environment.elevatedOwnerHome) {
    if (const std::optional<std::string> home = environment.elevatedOwnerHome()) {
      // Once an elevated owner is found, its home alone decides the result: a home that is not
      // absolute gives an empty string, and the variable and the database are not tried.
      return Absolute(*home) ? Trimmed(*home) : std::string();
    }
  }
  std::string home = Get(environment, kHomeVariable);
  // An empty or relative variable falls back to the password entry of the current user.
  if (!Absolute(home)) home = HomeOf(environment, "");
  return Absolute(home) ? Trimmed(home) : std::string();
}

}  // namespace vantel3
