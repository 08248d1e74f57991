#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/update_lock.h"

namespace vantel3 {

namespace {

// The user's runtime folder (only they can write it, and it goes at log-out), else /tmp.
std::string Folder(const std::string& place) {
  if (!place.empty()) return place;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return "/tmp";
}

// The names carry the user's id where the folder is shared by all users.
std::string Name(const std::string& place, const char* suffix) {
  const std::string folder = Folder(place);
  std::string name = folder;
  name.append("/vantel3-updater");
  if (place.empty() && folder == "/tmp") {
    name.push_back('-');
    name.append(std::to_string(::getuid()));
  }
  name.append(suffix);
  return name;
}

}  // namespace

UpdateLock::UpdateLock(std::string place) : place_(std::move(place)) {}

UpdateLock::~UpdateLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int UpdateLock::Acquire() {
  if (handle_ >= 0) return 1;
  const std::string path = Name(place_, ".lock");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // The lock belongs to this open file: it goes when the process ends, even by a kill.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? 0 : -1;
  }
  handle_ = fd;
  return 1;
}

std::string BringToFrontSocketPath(const std::string& place) {
  return Name(place, ".socket");
}

int BringRunningUpdaterToFront(const std::string&, const std::string& place) {
  const std::string path = BringToFrontSocketPath(place);
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return 0;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int asked = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    const std::size_t length = std::strlen(kBringToFrontRequest);
    asked = ::send(fd, kBringToFrontRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length)
                ? 1
                : 0;
  }
  ::close(fd);
  return asked;
}

}  // namespace vantel3
