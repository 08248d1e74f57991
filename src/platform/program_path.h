// The path of the program's own executable file, beside which "fa.bin" lives.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantel3 {

class ProgramPath {
 public:
  virtual ~ProgramPath() = default;
  // Absolute path of the running program; empty when it cannot be had.
  virtual std::string ExecutablePath() = 0;
  // Further paths whose folders may hold "fa.bin" from an earlier run (a place an earlier
  // version or another rule wrote it); the marker is read and removed there too. None here.
  virtual std::vector<std::string> EarlierMarkerPlaces() { return {}; }
  // Told after "fa.bin" was written at `path`; nothing to do here.
  virtual void MarkerWritten(const std::string& /*path*/) {}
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
// for a program installed where the user cannot write (/usr/bin), the same file name in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state, + "/vantel3-updater/"), which it
// creates. So "fa.bin" is always written somewhere the next run finds it, instead of being
// lost silently.
class UserWritableProgramPath final : public ProgramPath {
 public:
  struct Environment {
    std::function<std::string()> executablePath;
    std::function<bool(const std::string& folder)> isWritable;
    std::function<std::string(const char* name)> getEnv;
    std::function<bool(const std::string& folder)> createFolders;
  };
  UserWritableProgramPath();  // the real /proc/self/exe, access(2), getenv, mkdir -p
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
// only; a relative $HOME gives way to the home in the user database). A run through sudo uses
// the invoking user's folder ($SUDO_USER's home) and gives what it writes there to that user,
// so the user's own next run finds the marker and can remove it. Only when no such folder can
// be had does the marker stay beside the program. The program's own folder, where earlier
// versions wrote it, is read too.
class UserWritableProgramPath final : public ProgramPath {
 public:
  struct Environment {
    std::function<std::string()> executablePath;
    std::function<std::string(const char* name)> getEnv;
    std::function<bool(const std::string& folder)> createFolders;
    // The home folder of `user` in the user database; "" names the user running the process.
    std::function<std::string(const std::string& user)> homeOf;
    std::function<bool()> runsAsRoot;
    // Makes `path` belong to the user who ran sudo ($SUDO_UID, $SUDO_GID).
    std::function<void(const std::string& path)> giveToSudoUser;
  };
  UserWritableProgramPath();  // the real /proc/self/exe, getenv, mkdir -p, getpw*, chown
  explicit UserWritableProgramPath(Environment environment)
      : environment_(std::move(environment)) {}
  // Resolved once: the marker must not move between the write and the next read.
  std::string ExecutablePath() override;
  std::vector<std::string> EarlierMarkerPlaces() override;
  void MarkerWritten(const std::string& path) override;

 private:
  // The state folder with its trailing "/", or empty; sets sudo_.
  std::string StateFolder();

  Environment environment_;
  bool resolved_ = false;
  bool sudo_ = false;
  std::string program_;
  std::string path_;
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
