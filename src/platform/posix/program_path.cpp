/*
 * Decides where the updater's marker file lives and lets file access reach it through a held
 * folder descriptor. StateFolderProgramPath resolves on its first ExecutablePath call. It reads
 * the program's path, finds the run owner and picks a state folder: the owner's home state folders
 * for an elevated run, else XDG_STATE_HOME or HOME. If that fails, it falls back to the program's
 * own folder. MarkerFolderFileSystem asks MarkerFolder for that descriptor, serves the marker
 * through it and passes other paths to its target.
 */
#include "platform/program_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace vantel3 {

std::string ProcSelfExePath::ExecutablePath() {
  const std::string link = procRoot_ + "/self/exe";
  std::array<char, 4096> buffer;
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // A result as long as the buffer may be a truncated target, so it is rejected along with errors
  // and empty results; readlink adds no terminator, hence the explicit length.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

StateFolderProgramPath::StateFolderProgramPath()
    : environment_{
          [] { return ProcSelfExePath().ExecutablePath(); },
          RealOwnerEnvironment(),
          [](const std::string& folder) { return CreatePrivateFolders(folder); },
      } {}

namespace {

bool Absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

std::string Get(const OwnerEnvironment& environment, const char* name) {
  return environment.getEnv ? environment.getEnv(name) : std::string();
}

// The folder of `path` (up to its last "/"), opened as the process's own user would.
HeldFolder OpenFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/a/b/c" gives "/a/b/"; a name with no slash gives the current folder ".".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  return HeldFolder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

std::string StateFolderProgramPath::StateFolder(const RunOwner& owner) {
  if (owner.elevated) {
    // Root's own folder is one the user's runs never look in; theirs is walked without
    // following any link they may have put there.
    if (owner.home.empty()) {
      problem_ = "the user database names no home for user " + std::to_string(owner.uid);
      return {};
    }
    held_ = OpenOwnerStateFolder(owner, false, true, problem_);
    if (!held_.valid()) return {};
    std::string folder = owner.home;
    if (folder.back() != '/') folder += '/';
    for (const std::string& name : kStateFolderNames) folder += name + "/";
    return folder;
  }
  std::string folder;
  // Only an absolute XDG_STATE_HOME or HOME is used: XDG_STATE_HOME=/s gives /s/vantel3-updater/,
  // and a relative HOME falls back to the home in the user database.
  const std::string state = Get(environment_.owner, "XDG_STATE_HOME");
  if (Absolute(state)) {
    folder = state + "/vantel3-updater/";
  } else {
    std::string home = Get(environment_.owner, "HOME");
    if (!Absolute(home)) home = owner.home;
    if (!Absolute(home)) {
      problem_ = "no home folder";
      return {};
    }
    folder = home + "/.local/state/vantel3-updater/";
  }
  if (!environment_.createFolders || !environment_.createFolders(folder)) {
    problem_ = "cannot create " + folder;
    return {};
  }
  // Held for "fa.bin" to be made private; where it cannot be opened, the path serves.
  held_ = OpenFolderOf(folder);
  return folder;
}

std::string StateFolderProgramPath::ExecutablePath() {
  // Resolves once; later calls return the cached path, fallback included.
  if (resolved_) return path_;
  resolved_ = true;
  program_ = environment_.executablePath();
  path_ = program_;
  owner_ = FindRunOwner(environment_.owner);
  const std::size_t slash = program_.rfind('/');
  const std::string name = slash == std::string::npos ? program_ : program_.substr(slash + 1);
  folder_ = StateFolder(owner_);
  if (folder_.empty()) {
    // Nowhere better: the program's own folder, where the marker is root's in a run for
    // another user (their next run reads it there and removes it only if it can).
    folder_ = slash == std::string::npos ? std::string() : program_.substr(0, slash + 1);
    held_ = OpenFolderOf(program_);
    // The fallback folder is opened as this process, so the owner becomes the effective user and
    // is no longer elevated.
    owner_.uid = ::geteuid();
    owner_.gid = ::getegid();
    owner_.elevated = false;
    return path_;
  }
  // For example, the program /opt/v/vantel3-updater with the state folder /s/vantel3-updater/
  // gives /s/vantel3-updater/vantel3-updater.
  path_ = folder_ + (name.empty() ? std::string("vantel3-updater") : name);
  return path_;
}

std::vector<std::string> StateFolderProgramPath::EarlierMarkerPlaces() {
  (void)ExecutablePath();
  // There is nothing earlier to read when the program path is unknown or the marker already sits
  // beside the program.
  if (program_.empty() || program_ == path_) return {};
  return {program_};
}

int StateFolderProgramPath::MarkerFolder(std::string& path, int& fd, RunOwner& owner) {
  // Fails until ExecutablePath has resolved and a folder descriptor is held; the descriptor stays
  // owned by held_.
  if (!resolved_ || !held_.valid()) return 0;
  path = folder_;
  fd = held_.fd();
  owner = owner_;
  return 1;
}

int MarkerFolderFileSystem::IsMarker(const Path& path, int& folder, RunOwner& owner) {
  std::string held;
  if (!programPath_.MarkerFolder(held, folder, owner) || held.empty()) return 0;
  if (path.filename().string() != kMarkerFileName) return 0;
  std::string parent = path.parent_path().string();
  if (parent.empty() || parent.back() != '/') parent += '/';
  // A path is the marker only when its name is kMarkerFileName and its parent, ending in one
  // slash, equals the held folder text exactly. A different spelling of the same folder goes to
  // the target.
  return parent == held;
}

namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

}  // namespace

bool MarkerFolderFileSystem::Exists(const Path& path) {
  int folder = -1;
  RunOwner owner;
  if (!IsMarker(path, folder, owner)) return target().Exists(path);
  struct stat status {};
  // With AT_SYMLINK_NOFOLLOW, a link in the marker's place counts as existing, whatever it points
  // to.
  return ::fstatat(folder, kMarkerFileName, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::error_code MarkerFolderFileSystem::Status(const Path& path, EntryType& type) {
  int folder = -1;
  RunOwner owner;
  if (!IsMarker(path, folder, owner)) return target().Status(path, type);
  struct stat status {};
  if (::fstatat(folder, kMarkerFileName, &status, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  type = S_ISREG(status.st_mode)   ? EntryType::kFile
         : S_ISDIR(status.st_mode) ? EntryType::kDirectory
         : S_ISLNK(status.st_mode) ? EntryType::kSymlink
                                   : EntryType::kOther;
  return {};
}

std::error_code MarkerFolderFileSystem::RemoveFile(const Path& path) {
  int folder = -1;
  RunOwner owner;
  if (!IsMarker(path, folder, owner)) return target().RemoveFile(path);
  if (::unlinkat(folder, kMarkerFileName, 0) != 0) return LastError();
  return {};
}

std::error_code MarkerFolderFileSystem::WriteFile(const Path& path, std::string_view data) {
  int folder = -1;
  RunOwner owner;
  if (!IsMarker(path, folder, owner)) return target().WriteFile(path, data);
  // Removes any existing entry, then creates the file for the run owner with mode 0600.
  const int fd = CreateOwnerFile(folder, kMarkerFileName, owner, true);
  if (fd < 0) return LastError();
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it is reported as an I/O error.
    if (n <= 0) {
      const std::error_code ec = n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
      ::close(fd);
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  // A failing close can be the first report of a lost write, so it is an error too.
  if (::close(fd) != 0) return LastError();
  return {};
}

std::error_code MarkerFolderFileSystem::FlushFile(const Path& path) {
  int folder = -1;
  RunOwner owner;
  if (!IsMarker(path, folder, owner)) return target().FlushFile(path);
  const int fd = ::openat(folder, kMarkerFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code ec;
  if (::fsync(fd) != 0) ec = LastError();
  ::close(fd);
  return ec;
}

}  // namespace vantel3
