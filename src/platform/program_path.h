// The path of the program's own executable file, beside which "fa.bin" lives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#ifndef _WIN32
#include "platform/run_owner.h"
#endif

namespace vantel3 {

// The marker that remembers a failed Bluetooth upgrade, in the folder ProgramPath names.
inline constexpr const char* kMarkerFileName = "fa.bin";

class ProgramPath {
 public:
  virtual ~ProgramPath() = default;
  // Absolute path of the running program; empty when it cannot be had.
  virtual std::string ExecutablePath() = 0;
  // Further paths whose folders may hold "fa.bin" from an earlier run (a place an earlier
  // version or another rule wrote it); the marker is read and removed there too. None here.
  virtual std::vector<std::string> EarlierMarkerPlaces() { return {}; }
};

// Reads /proc/self/exe (the link target; the proc root is injectable for tests).
class ProcSelfExePath final : public ProgramPath {
 public:
  explicit ProcSelfExePath(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
  std::string ExecutablePath() override;

 private:
  std::string procRoot_;
};

#ifdef _WIN32
// The program's path where its folder accepts files (as a program unpacked by the user does);
// for a program installed where the user cannot write ("Program Files"), the same file name
// in the user's "%LOCALAPPDATA%\Vantel3 Updater\", which it creates. So "fa.bin" is always
// written somewhere the next run finds it, instead of being lost silently.
class UserWritableProgramPath final : public ProgramPath {
 public:
  struct Environment {
    std::function<std::string()> executablePath;
    std::function<bool(const std::string& folder)> isWritable;
    std::function<std::string(const char* name)> getEnv;
    std::function<int(const std::string& folder)> createFolders;
  };
  UserWritableProgramPath();  // GetModuleFileNameW, a probe file, the environment, folders made
  explicit UserWritableProgramPath(Environment environment)
      : environment_(std::move(environment)) {}
  // Resolved once: the marker must not move between the write and the next read.
  std::string ExecutablePath() override;

 private:
  Environment environment_;
  bool resolved_ = false;
  std::string path_;
};

#else
// "fa.bin" lives by one rule, whoever runs the program and from where: in the state folder of
// the user at the desk ($XDG_STATE_HOME, else ~/.local/state, + "/vantel3-updater/", absolute
// only; a relative $HOME gives way to the home in the user database), created private
// (0700). A run through sudo or pkexec uses the invoking user's folder (their home in the user
// database), walked without following a link of theirs (OpenOwnerStateFolder), and gives what
// it creates there to that user, so their own next run finds the marker and can remove it.
// Only when no such folder can be had does the marker stay beside the program. The program's
// own folder, where earlier versions wrote it, is read too.
class StateFolderProgramPath final : public ProgramPath {
 public:
  struct Environment {
    std::function<std::string()> executablePath;
    // Who the run is for, the environment and the user database.
    OwnerEnvironment owner;
    // Creates `folder` and its parents for the process's own user; 1 when it is a folder
    // afterwards, else 0. Not used for a run for another user.
    std::function<int(const std::string& folder)> createFolders;
  };
  StateFolderProgramPath();  // the real /proc/self/exe, environment, user database, mkdir
  explicit StateFolderProgramPath(Environment environment) : environment_(std::move(environment)) {}
  // Resolved once: the marker must not move between the write and the next read.
  std::string ExecutablePath() override;
  std::vector<std::string> EarlierMarkerPlaces() override;

  // The marker's folder as resolved (with its trailing "/"), held open since, and the user
  // "fa.bin" is made for; 1, or 0 before ExecutablePath() or when no folder could be held.
  [[nodiscard]] int MarkerFolder(std::string& path, int& fd, RunOwner& owner);
  // Why the state folder was not used (for the log); empty when it was.
  [[nodiscard]] const std::string& problem() const { return problem_; }

 private:
  std::string StateFolder(const RunOwner& owner);

  Environment environment_;
  bool resolved_ = false;
  std::string program_;
  std::string path_;
  std::string folder_;
  HeldFolder held_;
  RunOwner owner_;
  std::string problem_;
};

// The real file system, except that "fa.bin" in the marker's folder of `programPath` is
// written, tested and removed on the folder held open, never through a link: a write removes
// whatever has the name (a link, a hard link) and creates a new private file (0600) for the
// run's owner. Linux's system services hand this to every run.
class MarkerFolderFileSystem final : public ForwardingFileSystem {
 public:
  MarkerFolderFileSystem(FileSystem& target, StateFolderProgramPath& programPath)
      : ForwardingFileSystem(target), programPath_(programPath) {}
  bool Exists(const Path& path) override;
  std::error_code Status(const Path& path, EntryType& type) override;
  std::error_code RemoveFile(const Path& path) override;
  std::error_code WriteFile(const Path& path, std::string_view data) override;
  std::error_code FlushFile(const Path& path) override;

 private:
  // True when `path` is the marker in the held folder: that folder's descriptor and its owner.
  int IsMarker(const Path& path, int& folder, RunOwner& owner);

  StateFolderProgramPath& programPath_;
};

#endif

// A fixed path, for tests and the simulated device's workspace.
class FixedProgramPath final : public ProgramPath {
 public:
  explicit FixedProgramPath(std::string path) : path_(std::move(path)) {}
  std::string ExecutablePath() override { return path_; }

 private:
  std::string path_;
};

}  // namespace vantel3
