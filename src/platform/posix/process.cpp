/*
 * Wraps POSIX process calls: dropping argv[0], finding the running program through
 * ProcSelfExePath, creating a unique temp folder, starting programs and waiting for them, and
 * killing the current process. RunHelperProgram searches PATH, silences the child's streams and
 * returns its exit code or -1. RunProgramAndWait runs a given path with inherited streams, returns
 * 1 once the program has started and puts the outcome in status.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/process.h"
#include "platform/program_path.h"

extern char** environ;

namespace vantel3 {

std::vector<std::string> StartProgram(int argc, char** argv) {
  // With argc 0 the range is empty; otherwise argv[0], the program name, is dropped.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string RunningProgramPath() {
  return ProcSelfExePath().ExecutablePath();
}

int MakeTempFolder(const std::string& prefix, std::string& folder, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a temp folder from " + pattern + ": " + std::strerror(errno);
    return 0;
  }
  std::error_code ec;
  folder = std::filesystem::absolute(pattern, ec).lexically_normal().string();
  if (ec) folder = pattern;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return 1;
}

int RunHelperProgram(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty()) {
    error = "no program to run";
    return -1;
  }
  // posix_spawnp takes non-const char*, so the pointers go into a local copy that outlives the
  // call.
  std::vector<std::string> store = argv;
  std::vector<char*> args;
  for (std::string& a : store) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns an errno value instead of setting errno, hence strerror(spawned) below.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = argv[0] + ": " + std::strerror(spawned);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = argv[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (!WIFEXITED(status)) {
    error = argv[0] + " did not exit normally";
    return -1;
  }
  if (WEXITSTATUS(status) != 0)
    error = argv[0] + " exited with " + std::to_string(WEXITSTATUS(status));
  // A non-zero exit fills error yet still returns the code, so callers test the returned code, not
  // error, to tell success.
  return WEXITSTATUS(status);
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, int& status,
                      std::string& error) {
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    error = program + ": " + std::strerror(spawned);
    return 0;
  }
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) {
      // Started, so it is not this process's turn to run: a failure, not a success.
      error = program + ": cannot wait for it: " + std::strerror(errno);
      status = kUnknownStatus;
      return 1;
    }
  }
  // A child killed by a signal reports 128 plus the signal number, as shells do: SIGTERM (15)
  // gives 143.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return 1;
}

void KillThisProcess() {
  ::raise(SIGKILL);
  ::_exit(137);  // not reached: SIGKILL cannot be caught
}

}  // namespace vantel3
