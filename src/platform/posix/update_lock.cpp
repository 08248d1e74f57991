#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/update_lock.h"

namespace vantel3 {

namespace {

constexpr const char* kLockName = "vantel3-updater.lock";
constexpr const char* kSocketName = "vantel3-updater.socket";

// A folder that only `uid` (and root) may change: theirs, and no one else may write in it.
bool Guarded(const struct stat& status, uid_t uid, mode_t othersMay) {
  return S_ISDIR(status.st_mode) && status.st_uid == uid && (status.st_mode & othersMay) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  if (path.size() >= sizeof(address.sun_path)) return false;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

UpdateLock::UpdateLock(std::string place)
    : environment_(RealOwnerEnvironment()), place_(std::move(place)) {}

UpdateLock::UpdateLock(OwnerEnvironment environment) : environment_(std::move(environment)) {}

UpdateLock::~UpdateLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int UpdateLock::OpenPlace() {
  if (placeTried_) return folder_.valid();
  placeTried_ = true;
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!place_.empty()) {
    // A folder of the caller's choice (tests), used as it is.
    owner_.uid = ::geteuid();
    owner_.gid = ::getegid();
    folder_ = HeldFolder(::open(place_.c_str(), kFolderFlags));
    if (!folder_.valid()) problem_ = "cannot open " + place_ + ": " + std::strerror(errno);
    return folder_.valid();
  }
  owner_ = FindRunOwner(environment_);
  // The runtime folder is computed from the user's id, never taken from $XDG_RUNTIME_DIR,
  // which plain sudo drops and sudo -E keeps: both must find the same lock as the user.
  // Tests that start the programs move the root of runtime folders; a run for another user
  // ignores that, so the user's environment never chooses where root works.
  std::string root = environment_.runtimeRoot;
  const std::string testRoot =
      environment_.getEnv ? environment_.getEnv(kRuntimeRootVariable) : std::string();
  if (!owner_.elevated && !testRoot.empty() && testRoot[0] == '/') root = testRoot;
  const std::string runtime = root + "/" + std::to_string(owner_.uid);
  struct stat seen {};
  if (::lstat(runtime.c_str(), &seen) == 0 && Guarded(seen, owner_.uid, 077)) {
    HeldFolder folder(::open(runtime.c_str(), kFolderFlags | O_NOFOLLOW));
    struct stat opened {};
    if (folder.valid() && ::fstat(folder.fd(), &opened) == 0 && opened.st_dev == seen.st_dev &&
        opened.st_ino == seen.st_ino && Guarded(opened, owner_.uid, 077)) {
      folder_ = std::move(folder);
      place_ = runtime;
      return 1;
    }
  }
  // Else the state folder of the same user, from the user database's home, so that a run
  // through sudo and the user's own agree on it.
  std::string why;
  HeldFolder state;
  if (owner_.elevated) {
    state = OpenOwnerStateFolder(owner_, false, true, why);
  } else if (!owner_.home.empty()) {
    std::string path = owner_.home;
    for (const std::string& name : kStateFolderNames) path += "/" + name;
    if (CreatePrivateFolders(path)) {
      state = HeldFolder(::open(path.c_str(), kFolderFlags));
    }
    if (!state.valid()) why = "cannot make " + path;
  } else {
    why = "no home for user " + std::to_string(owner_.uid);
  }
  struct stat status {};
  if (state.valid() && (::fstat(state.fd(), &status) != 0 || !Guarded(status, owner_.uid, 022))) {
    why = "the state folder is not the user's alone";
    state = HeldFolder();
  }
  if (!state.valid()) {
    problem_ =
        runtime + " is not a private folder of user " + std::to_string(owner_.uid) + ", and " + why;
    return 0;
  }
  folder_ = std::move(state);
  place_ = owner_.home;
  for (const std::string& name : kStateFolderNames) place_ += "/" + name;
  return 1;
}

int UpdateLock::Acquire() {
  if (handle_ >= 0) return 1;
  if (!OpenPlace()) return -1;
  const bool forOther = ::geteuid() != owner_.uid;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::openat(folder_.fd(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
        (status.st_uid == owner_.uid || status.st_uid == 0)) {
      // Made by root for the user: theirs, so that their own runs can open it.
      if (forOther && status.st_uid == 0 && ::fchown(fd, owner_.uid, owner_.gid) != 0) {
        ::close(fd);
        fd = -1;
        break;
      }
      break;
    }
    // Something else by that name (another user's file, a link, an old root-owned file that
    // the user cannot open): it is no lock of ours. The folder is the user's, so it goes.
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (::unlinkat(folder_.fd(), kLockName, 0) != 0 && errno != ENOENT) break;
  }
  if (fd < 0) {
    problem_ = "cannot make the lock file in " + place_ + ": " + std::strerror(errno);
    return -1;
  }
  // The lock belongs to this open file: it goes when the process ends, even by a kill.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return 0;
    problem_ = "cannot lock " + place_ + "/" + kLockName + ": " + std::strerror(error);
    return -1;
  }
  handle_ = fd;
  return 1;
}

std::string UpdateLock::SocketAddress() const {
  // Through the held folder: no link on the way to it is followed between the check and the
  // bind or connect.
  const std::string viaProc = "/proc/self/fd/" + std::to_string(folder_.fd());
  struct stat status {};
  if (::stat(viaProc.c_str(), &status) == 0) return viaProc + "/" + kSocketName;
  return place_ + "/" + kSocketName;
}

int UpdateLock::ListenForFrontRequests() {
  if (handle_ < 0 || !folder_.valid()) return -1;
  sockaddr_un address{};
  if (!FillAddress(SocketAddress(), address)) return -1;
  // Only the holder of the lock listens: a socket left by a killed updater is stale.
  (void)::unlinkat(folder_.fd(), kSocketName, 0);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 8) != 0 ||
      (::geteuid() != owner_.uid &&
       ::fchownat(folder_.fd(), kSocketName, owner_.uid, owner_.gid, AT_SYMLINK_NOFOLLOW) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int UpdateLock::AskHolderToFront(const std::string&, int timeoutMs) {
  if (!OpenPlace()) return 0;
  sockaddr_un address{};
  if (!FillAddress(SocketAddress(), address)) return 0;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  int asked = 0;
  // A listener that never accepts (its backlog full) refuses at once (EAGAIN) or within the
  // timeout: a second start never hangs on it.
  int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (connected != 0 && errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof(error);
    if (::poll(&wait, 1, timeoutMs) == 1 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      connected = 0;
    }
  }
  ucred peer{};
  socklen_t length = sizeof(peer);
  // Only the user's own updater, or one run for them by root, is told anything.
  if (connected == 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
      (peer.uid == owner_.uid || peer.uid == 0)) {
    const std::size_t size = std::strlen(kBringToFrontRequest);
    asked = ::send(fd, kBringToFrontRequest, size, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                    static_cast<ssize_t>(size)
                ? 1
                : 0;
  }
  ::close(fd);
  return asked;
}

}  // namespace vantel3
