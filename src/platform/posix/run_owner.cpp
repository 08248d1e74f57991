/*
 * Works out which user a run belongs to, then creates or opens that user's state and log folders
 * and files so they are owned by that user and private. FindRunOwner takes the real uid and swaps
 * in SUDO_UID or PKEXEC_UID for a root run, then reads the home and group from the user database.
 * OpenOwnerFolders walks folder names one openat at a time from a base descriptor. It does not
 * follow links when acting for another user and refuses folders owned by anyone else.
 * OwnerLogFolder holds the log folder's descriptor and does all its listing, reading and creating
 * relative to it.
 */
#include "platform/run_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantel3 {

OwnerEnvironment RealOwnerEnvironment() {
  OwnerEnvironment environment;
  environment.getEnv = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  environment.realUid = [] { return ::getuid(); };
  environment.lookUpUser = [](uid_t uid, std::string& home, gid_t& gid) {
    passwd entry{};
    passwd* found = nullptr;
    // A fixed 16 KiB buffer; an entry that needs more makes getpwuid_r fail, which is read as no
    // user.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        entry.pw_dir == nullptr) {
      return false;
    }
    home = entry.pw_dir;
    gid = entry.pw_gid;
    return true;
  };
  return environment;
}

namespace {

// A user id written as decimal digits only; false for anything else.
bool ParseUid(const std::string& text, uid_t& uid) {
  // Ten digits cover every 32-bit value: "4294967295" passes the length check but is refused
  // below.
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFEull) return false;  // (uid_t)-1 means "no user"
  uid = static_cast<uid_t>(value);
  return true;
}

std::string Describe(const char* what, const std::string& name, int error) {
  return std::string(what) + " \"" + name + "\": " + std::strerror(error);
}

}  // namespace

RunOwner FindRunOwner(const OwnerEnvironment& environment) {
  RunOwner owner;
  owner.uid = environment.realUid ? environment.realUid() : ::getuid();
  // Only a real root run looks at these variables; a zero or unparsable value is skipped, and
  // SUDO_UID wins when both are set.
  if (owner.uid == 0 && environment.getEnv) {
    // sudo and pkexec set these for the program they start; a root login sets neither.
    for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
      uid_t uid = 0;
      if (ParseUid(environment.getEnv(variable), uid) && uid != 0) {
        owner.uid = uid;
        owner.elevated = true;
        break;
      }
    }
  }
  std::string home;
  gid_t gid = 0;
  if (environment.lookUpUser && environment.lookUpUser(owner.uid, home, gid) && !home.empty() &&
      home[0] == '/') {
    owner.home = home;
    owner.gid = gid;
  } else {
    owner.gid = owner.elevated ? static_cast<gid_t>(owner.uid) : ::getgid();
  }
  return owner;
}

int CreatePrivateFolders(const std::string& folder) {
  if (folder.empty()) return 0;
  struct stat status {};
  // An existing path succeeds only if it is a folder, and it is left as it is.
  if (::stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
  std::string parent = folder;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const std::size_t slash = parent.rfind('/');
  // Parents are made first, recursively: "/a/b/" trims to "/a/b" and recurses on "/a", stopping at
  // the root.
  if (slash != std::string::npos && slash > 0 && !CreatePrivateFolders(parent.substr(0, slash))) {
    return 0;
  }
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // Only the folder made here is changed; the umask may have taken the owner's bits.
    return ::chmod(folder.c_str(), 0700) == 0;
  }
  // If another process made the folder in the meantime, that still counts as success when it is a
  // folder.
  return errno == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Takes the other object's descriptor and leaves it empty, so that only one destructor closes
    // it.
    fd_ = other.Release();
  }
  return *this;
}

int HeldFolder::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

HeldFolder OpenOwnerFolders(int base, const std::vector<std::string>& names, const RunOwner& owner,
                            bool create, std::string& why) {
  // When acting for another user, for example root under sudo, links are not followed and new
  // folders are handed to the owner.
  const bool forOther = ::geteuid() != owner.uid;
  const int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (forOther ? O_NOFOLLOW : 0);
  HeldFolder current;
  int parent = base;
  for (const std::string& name : names) {
    // Each name must be a single component, so the walk goes down exactly one level per name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      why = "not a folder name: \"" + name + "\"";
      return {};
    }
    bool made = false;
    int fd = ::openat(parent, name.c_str(), kFlags);
    // A folder that another process makes between the failed open and mkdirat is accepted and
    // opened again.
    if (fd < 0 && errno == ENOENT && create) {
      if (::mkdirat(parent, name.c_str(), 0700) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        why = Describe("cannot create", name, errno);
        return {};
      }
      fd = ::openat(parent, name.c_str(), kFlags);
    }
    if (fd < 0) {
      // ELOOP or ENOTDIR: a link or a file where the folder should be.
      why = Describe("cannot open the folder", name, errno);
      return {};
    }
    // Held at once so that every early return below closes it.
    HeldFolder next(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
      why = "\"" + name + "\" is not a folder";
      return {};
    }
    if (made && status.st_uid == ::geteuid()) {
      // Made here: private, whatever the umask; the owner's own, so their runs can use it.
      if (::fchmod(fd, 0700) != 0 || (forOther && ::fchown(fd, owner.uid, owner.gid) != 0)) {
        why = Describe("cannot make private the new folder", name, errno);
        return {};
      }
    } else if (status.st_uid != owner.uid) {
      why = "the folder \"" + name + "\" belongs to user " + std::to_string(status.st_uid) +
            ", not to user " + std::to_string(owner.uid);
      return {};
    }
    current = std::move(next);
    parent = current.fd();
  }
  if (!current.valid()) {
    // No names: the base itself, on a descriptor of its own.
    const int fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) why = std::string("cannot hold the folder: ") + std::strerror(errno);
    return HeldFolder(fd);
  }
  return current;
}

HeldFolder OpenOwnerStateFolder(const RunOwner& owner, bool log, bool create, std::string& why) {
  if (owner.home.empty()) {
    why = "the user database names no home for user " + std::to_string(owner.uid);
    return {};
  }
  // The home itself comes from the user database, which the user cannot change.
  const int home = ::open(owner.home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0) {
    why = Describe("cannot open the home", owner.home, errno);
    return {};
  }
  HeldFolder held(home);
  std::vector<std::string> names = kStateFolderNames;
  if (log) names.emplace_back(kLogFolderName);
  return OpenOwnerFolders(home, names, owner, create, why);
}

int CreateOwnerFile(int folder, const std::string& name, const RunOwner& owner, bool replace,
                    int extraFlags) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | extraFlags;
  int fd = -1;
  // A name that comes back between the removal and the creation is removed again; a few
  // times, then the other side wins and nothing is written.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    // With replace, any existing entry is unlinked first; O_EXCL with O_NOFOLLOW then only ever
    // creates a new file.
    if (replace && ::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
    fd = ::openat(folder, name.c_str(), flags, 0600);
    if (fd < 0 && (errno != EEXIST || !replace)) return -1;
  }
  if (fd < 0) return -1;
  // fchmod sets 0600 whatever the umask, and a file made for another user is handed to them. On
  // failure the file is removed and errno is kept.
  if (::fchmod(fd, 0600) != 0 ||
      (::geteuid() != owner.uid && ::fchown(fd, owner.uid, owner.gid) != 0)) {
    const int error = errno;
    ::close(fd);
    ::unlinkat(folder, name.c_str(), 0);
    errno = error;
    return -1;
  }
  return fd;
}

OwnerLogFolder::OwnerLogFolder(RunOwner owner) : owner_(std::move(owner)) {
  if (owner_.home.empty()) return;
  path_ = owner_.home;
  // The text form of the held folder: the home, then each state folder name, then the log folder,
  // each ending in a slash.
  if (path_.back() != '/') path_ += '/';
  for (const std::string& name : kStateFolderNames) path_ += name + "/";
  path_ += std::string(kLogFolderName) + "/";
}

int OwnerLogFolder::Create() {
  // Opens lazily; once held, the descriptor is reused, and problem_ keeps the last failure.
  if (!held_.valid()) held_ = OpenOwnerStateFolder(owner_, true, true, problem_);
  return held_.valid();
}

int OwnerLogFolder::OpenExisting() {
  if (!held_.valid()) held_ = OpenOwnerStateFolder(owner_, true, false, problem_);
  return held_.valid();
}

std::vector<std::string> OwnerLogFolder::List() {
  std::vector<std::string> names;
  if (!OpenExisting()) return names;
  // The listing reads a descriptor of its own; the held one stays at the folder's start.
  const int fd = ::openat(held_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(folder)) {
    struct stat status {};
    // Only regular files are listed; links, folders, "." and ".." fail the fstatat check.
    if (::fstatat(held_.fd(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(folder);
  return names;
}

bool OwnerLogFolder::Exists(const std::string& name) {
  struct stat status {};
  return OpenExisting() && ::fstatat(held_.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

void OwnerLogFolder::Remove(const std::string& name) {
  // Does nothing unless the folder is already held, and ignores failures.
  if (held_.valid()) (void)::unlinkat(held_.fd(), name.c_str(), 0);
}

int OwnerLogFolder::Start(const std::string& name, AppendOnlyFile& file) {
  if (!held_.valid()) return 0;
  // Never replaces: an existing name fails, and O_APPEND keeps every write at the end.
  const int fd = CreateOwnerFile(held_.fd(), name, owner_, false, O_APPEND);
  if (fd < 0) return 0;
  file.Adopt(fd);
  return 1;
}

namespace {

// Up to `maxBytes` of the regular file open at `fd`.
bool ReadRegularFile(int fd, std::size_t maxBytes, std::string& out) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Reads at most maxBytes and stops early at end of file: a 100-byte file with maxBytes 64 gives
  // its first 64 bytes.
  out.resize(maxBytes);
  std::size_t done = 0;
  while (done < maxBytes) {
    const ssize_t n = ::read(fd, out.data() + done, maxBytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

}  // namespace

int OwnerLogFolder::Read(const std::string& name, std::size_t maxBytes, std::string& out) {
  out.clear();
  if (!OpenExisting()) return 0;
  const int fd = ::openat(held_.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  const bool read = ReadRegularFile(fd, maxBytes, out);
  ::close(fd);
  if (!read) out.clear();
  return read;
}

int64_t OwnerLogFolder::Size(const std::string& name) {
  struct stat status {};
  // A missing name, a non-regular entry or an unopenable folder all give -1; a link is not
  // followed.
  if (!OpenExisting() || ::fstatat(held_.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode)) {
    return -1;
  }
  return static_cast<int64_t>(status.st_size);
}

}  // namespace vantel3
