// The home folder of the person at the desk, which the run log writes as "~" so that a log
// sent to support does not carry the user's name in every path.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantel3 {

struct DeskUserEnvironment {
  std::function<std::string(const char* name)> getEnv;
  // The home folder of `user` in the user database; "" names the user running the process.
  // May be empty where there is no such database (Windows).
  std::function<std::string(const std::string& user)> homeOf;
  // For a run of root working for another user (sudo, pkexec: the rule of FindRunOwner), that
  // user's home from the user database ("" when it has none); nullopt for any other run and on
  // Windows.
  std::function<std::optional<std::string>()> elevatedOwnerHome;
};

// The environment of this process: getenv, getpw*, getuid on Linux; %USERPROFILE% on Windows.
DeskUserEnvironment ProcessDeskUserEnvironment();

// The desk user's home without a trailing separator, or empty when it cannot be had. Under
// sudo or pkexec it is the invoking user's home from the user database, as for the state folder;
// otherwise $HOME (Windows: %USERPROFILE%) when it is absolute, else the running user's home
// in the database. A root folder ("/", "C:\") is no home: it would hide every path.
std::string DeskUserHome(const DeskUserEnvironment& environment);

}  // namespace vantel3
