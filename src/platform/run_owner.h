// The user a run works for and the folders it keeps for them (POSIX). A run through sudo or
// pkexec is root working for the user at the desk: it finds that user's folders from the user
// database, walks them one folder at a time without following any link (the user could point
// one anywhere), refuses a folder that is not theirs, and gives them only what it created.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/log_files.h"

namespace vantel3 {

// What a run learns about its user from outside; every part can be replaced for tests.
struct OwnerEnvironment {
  // getenv; "" for a variable that is not set.
  std::function<std::string(const char* name)> getEnv;
  // getuid: the real user id of the process.
  std::function<uid_t()> realUid;
  // The home folder and primary group of `uid` in the user database; 1, or 0 when it has none.
  std::function<int(uid_t uid, std::string& home, gid_t& gid)> lookUpUser;
  // The folder that holds the users' runtime folders, each named by its user's id.
  std::string runtimeRoot = "/run/user";
};

// The process's own environment, getuid, getpwuid_r and "/run/user".
OwnerEnvironment RealOwnerEnvironment();

struct RunOwner {
  uid_t uid = 0;
  gid_t gid = 0;
  // Root working for another user: $SUDO_UID (else $PKEXEC_UID) names a user other than root
  // while the real user id is 0. Then nothing of `uid`'s is followed through a link, and what
  // the run creates for them is given to them.
  bool elevated = false;
  // From the user database (never $HOME, which sudo -E keeps and anyone may set); empty when
  // the database has no home for `uid`.
  std::string home;
};

RunOwner FindRunOwner(const OwnerEnvironment& environment);

// Creates `folder` and its missing parents for the process's own user, each one it creates
// private (0700, whatever the umask); links on the way are followed, as the user's own.
// 1 when `folder` is a folder afterwards, else 0.
[[nodiscard]] int CreatePrivateFolders(const std::string& folder);

// The names below the home of the program's state folder, and its log folder's name in it.
inline const std::vector<std::string> kStateFolderNames = {".local", "state", "vantel3-updater"};
inline constexpr const char* kLogFolderName = "log";

// An open folder (O_PATH is not used: the descriptor is good for *at calls and fchown),
// closed when the object goes.
class HeldFolder {
 public:
  HeldFolder() = default;
  explicit HeldFolder(int fd) : fd_(fd) {}
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept : fd_(other.Release()) {}
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  [[nodiscard]] int fd() const { return fd_; }
  int Release();

 private:
  int fd_ = -1;
};

// Opens `names` one inside the other from the folder `base`; each must be a folder owned by
// `owner.uid`. A run for another user (the process is not the owner) opens each with
// O_NOFOLLOW, so that no link of the owner's leads it; the owner's own run follows the
// owner's links (a ~/.config kept elsewhere and linked in), as every other program does. With
// `create` a missing one is made private (0700, whatever the umask) and, when the process is not
// the owner, given to the owner; a folder that was there keeps its owner and mode. Invalid (with
// `why`) when any step fails.
HeldFolder OpenOwnerFolders(int base, const std::vector<std::string>& names, const RunOwner& owner,
                            bool create, std::string& why);

// The owner's state folder ("~/.local/state/vantel3-updater" from the user database's home),
// opened as OpenOwnerFolders does; with `log`, its log folder.
HeldFolder OpenOwnerStateFolder(const RunOwner& owner, bool log, bool create, std::string& why);

// Creates the file `name` in `folder` afresh, private to the owner (0600, given to the owner
// when the process is not the owner) and open for writing with `extraFlags` added. With
// `replace` anything at `name` before (a link, a hard link to another file, a file) is
// removed first, never written through; without, an existing name fails with EEXIST.
// -1 with errno on failure.
int CreateOwnerFile(int folder, const std::string& name, const RunOwner& owner, bool replace,
                    int extraFlags = 0);

// The log folder of a run for another user: the owner's state folder's "log", made and held
// by OpenOwnerStateFolder, its files made by CreateOwnerFile (never over an existing name) and
// read without following a link. path() is the folder where the owner's own `vantel3-tool log`
// finds the logs.
class OwnerLogFolder final : public LogFolder {
 public:
  explicit OwnerLogFolder(RunOwner owner);
  std::string path() const override { return path_; }
  int Create() override;
  std::vector<std::string> List() override;
  bool Exists(const std::string& name) override;
  void Remove(const std::string& name) override;
  int Start(const std::string& name, AppendOnlyFile& file) override;
  int Read(const std::string& name, std::size_t maxBytes, std::string& out) override;
  int64_t Size(const std::string& name) override;
  // Why the folder could not be made or opened.
  [[nodiscard]] const std::string& problem() const { return problem_; }

 private:
  // The folder as it is, without creating it (for reading); 1, or 0 when it cannot be opened.
  int OpenExisting();

  RunOwner owner_;
  std::string path_;
  HeldFolder held_;
  std::string problem_;
};

}  // namespace vantel3
