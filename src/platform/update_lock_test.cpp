#include "platform/update_lock.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

// A lock of its own for each test: a folder on Linux, a mutex name on Windows.
std::string PlaceFor(const PlatformTestDir& dir) {
#ifdef _WIN32
  return "Local\\vantel3-test-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(reinterpret_cast<std::uintptr_t>(&dir));
#else
  return dir.path().string();
#endif
}

TEST(UpdateLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  PlatformTestDir dir;
  const std::string place = PlaceFor(dir);
  auto first = std::make_unique<UpdateLock>(place);
  ASSERT_EQ(first->Acquire(), 1);
  EXPECT_EQ(first->Acquire(), 1) << "asking again keeps it";
  UpdateLock second(place);
  EXPECT_EQ(second.Acquire(), 0);
  EXPECT_EQ(second.Acquire(), 0);
  first.reset();
  EXPECT_EQ(second.Acquire(), 1);
  UpdateLock third(place);
  EXPECT_EQ(third.Acquire(), 0);
}

#ifndef _WIN32
TEST(UpdateLockTest, ALockThatCannotBeMadeLetsTheUpdateGoAheadAndSaysWhy) {
  UpdateLock lock("/nonexistent/folder");
  EXPECT_EQ(lock.Acquire(), -1);
  EXPECT_NE(lock.problem().find("/nonexistent/folder"), std::string::npos) << lock.problem();
}
#endif

// The running window gets the request; without a window, nobody is asked.
TEST(UpdateLockTest, ASecondStartAsksTheRunningWindowToComeToTheFront) {
  PlatformTestDir dir;
  const std::string place = PlaceFor(dir);
  const std::string title = "vantel3 lock test " + place;
  UpdateLock first(place);
  ASSERT_EQ(first.Acquire(), 1);
  UpdateLock second(place);
  ASSERT_EQ(second.Acquire(), 0);
  EXPECT_EQ(second.AskHolderToFront(title), 0);
#ifdef _WIN32
  // The window's side is shown by the window tests under Wine (scripts/ci-windows-window).
  EXPECT_EQ(first.ListenForFrontRequests(), -1);
#else
  EXPECT_EQ(second.ListenForFrontRequests(), -1) << "only the holder listens";
  const int listener = first.ListenForFrontRequests();
  ASSERT_GE(listener, 0);
  EXPECT_EQ(second.AskHolderToFront(title), 1);
  const int connection = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  char request[16] = {};
  EXPECT_EQ(::read(connection, request, sizeof(request) - 1),
            static_cast<ssize_t>(std::strlen(kBringToFrontRequest)));
  EXPECT_STREQ(request, kBringToFrontRequest);
  ::close(connection);
  ::close(listener);
#endif
}

#ifndef _WIN32

constexpr uid_t kUser = 65534;      // the user at the desk
constexpr uid_t kStranger = 65533;  // another local user

enum class Start { kByTheUser, kSudo, kSudoKeepingEnvironment };

const char* Name(Start start) {
  switch (start) {
    case Start::kByTheUser:
      return "the user";
    case Start::kSudo:
      return "sudo";
    case Start::kSudoKeepingEnvironment:
      return "sudo -E";
  }
  return "";
}

// Becomes `uid` for good (a child process only).
void BecomeUser(uid_t uid) {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
      ::setresuid(uid, uid, uid) != 0) {
    ::_exit(99);
  }
}

// Runs `body` in a child process and gives back the byte it returns; 255 when the child failed.
template <typename Body>
int InChild(Body body) {
  int result[2];
  if (::pipe(result) != 0) return 255;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(result[0]);
    const unsigned char value = static_cast<unsigned char>(body());
    (void)!::write(result[1], &value, 1);
    ::_exit(0);
  }
  ::close(result[1]);
  unsigned char value = 255;
  if (::read(result[0], &value, 1) != 1) value = 255;
  ::close(result[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return value;
}

// One update at a time for the user at the desk, however they start the updater: on their
// own, through sudo (which drops $XDG_RUNTIME_DIR and $HOME), or sudo -E (which keeps them).
// Every start is a process of its own; the user's runs as the user.
class LockAcrossSudoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the user's starts run as another user";
    ::chmod(dir_.path().c_str(), 0755);
    std::filesystem::create_directories(runtimeRoot_);
    std::filesystem::create_directories(home_);
    ASSERT_EQ(::chown(home_.c_str(), kUser, kUser), 0);
  }

  // The user's own runtime folder, as logind makes it.
  void MakeRuntimeFolder(uid_t owner = kUser, mode_t mode = 0700) {
    std::filesystem::create_directories(runtime_);
    ASSERT_EQ(::chown(runtime_.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(runtime_.c_str(), mode), 0);
  }

  OwnerEnvironment For(Start start) const {
    OwnerEnvironment environment;
    const std::string home = home_.string();
    const std::string runtime = runtime_.string();
    environment.getEnv = [start, home, runtime](const char* name) {
      const std::string n = name;
      const bool sudo = start != Start::kByTheUser;
      const bool userEnvironment = start != Start::kSudo;
      if (sudo && (n == "SUDO_UID" || n == "SUDO_GID")) return std::to_string(kUser);
      if (n == "XDG_RUNTIME_DIR" && userEnvironment) return runtime;
      if (n == "HOME") return userEnvironment ? home : std::string("/root");
      return std::string();
    };
    environment.realUid = [] { return ::getuid(); };
    environment.lookUpUser = [home](uid_t uid, std::string& found, gid_t& gid) {
      if (uid != kUser) return false;
      found = home;
      gid = kUser;
      return true;
    };
    environment.runtimeRoot = runtimeRoot_.string();
    return environment;
  }

  // A start that takes the lock and holds it (listening for front requests) until Release().
  int Hold(Start start) {
    int result[2];
    if (::pipe(result) != 0 || ::pipe(release_) != 0) return 255;
    const OwnerEnvironment environment = For(start);
    holder_ = ::fork();
    if (holder_ == 0) {
      ::close(result[0]);
      ::close(release_[1]);
      if (start == Start::kByTheUser) BecomeUser(kUser);
      UpdateLock lock(environment);
      unsigned char value = static_cast<unsigned char>(lock.Acquire());
      if (value == 1 && lock.ListenForFrontRequests() < 0) value = 254;
      (void)!::write(result[1], &value, 1);
      char ignored;
      (void)!::read(release_[0], &ignored, 1);  // until the test lets go
      ::_exit(0);
    }
    ::close(result[1]);
    ::close(release_[0]);
    unsigned char value = 255;
    if (::read(result[0], &value, 1) != 1) value = 255;
    ::close(result[0]);
    return value == 255 ? -2 : static_cast<signed char>(value);
  }

  void Release() {
    ::close(release_[1]);
    int status = 0;
    ::waitpid(holder_, &status, 0);
  }

  // A second start: what Acquire() gives, and 10 more when it asked the holder's window.
  int TryAgain(Start start) {
    const OwnerEnvironment environment = For(start);
    return InChild([&] {
      if (start == Start::kByTheUser) BecomeUser(kUser);
      UpdateLock lock(environment);
      const int claimed = lock.Acquire();
      return claimed == 0 ? 10 * lock.AskHolderToFront("", 2000) : claimed + 100;
    });
  }

  PlatformTestDir dir_;
  std::filesystem::path runtimeRoot_ = dir_ / "run-user";
  std::filesystem::path runtime_ = runtimeRoot_ / std::to_string(kUser);
  std::filesystem::path home_ = dir_ / "home";
  std::filesystem::path state_ = home_ / ".local/state/vantel3-updater";
  int release_[2] = {-1, -1};
  pid_t holder_ = -1;
};

uid_t OwnerOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : 12345;
}

TEST_F(LockAcrossSudoTest, ASecondStartIsRefusedWhoeverMadeEitherStart) {
  const Start starts[] = {Start::kByTheUser, Start::kSudo, Start::kSudoKeepingEnvironment};
  for (const bool runtime : {true, false}) {
    std::filesystem::remove_all(runtime_);
    std::filesystem::remove_all(home_ / ".local");
    if (runtime) MakeRuntimeFolder();
    const std::filesystem::path place = runtime ? runtime_ : state_;
    for (const Start first : starts) {
      for (const Start second : starts) {
        SCOPED_TRACE(std::string(runtime ? "runtime folder: " : "state folder: ") + Name(first) +
                     " then " + Name(second));
        // Each first start makes the lock file afresh.
        std::filesystem::remove(place / "vantel3-updater.lock");
        ASSERT_EQ(Hold(first), 1);
        // The lock and the socket are the user's, whoever made them.
        EXPECT_EQ(OwnerOf(place / "vantel3-updater.lock"), kUser);
        EXPECT_EQ(OwnerOf(place / "vantel3-updater.socket"), kUser);
        EXPECT_EQ(TryAgain(second), 10) << "refused, and the holder was asked to the front";
        Release();
      }
    }
  }
}

// Another user can neither stop the user's updater by making the lock's folder or file
// first, nor leave it unguarded: the run finds a place of the user's own and holds it.
TEST_F(LockAcrossSudoTest, AnotherUsersFolderOrLockFileNeitherStopsNorUnguardsTheUser) {
  struct Case {
    const char* name;
    uid_t runtimeOwner;
    mode_t runtimeMode;
    bool strangersLockFile;  // held by the stranger, in the runtime folder
    const char* expectedPlace;
  };
  const Case cases[] = {
      {"the runtime folder is the stranger's", kStranger, 0700, false, "state"},
      {"the runtime folder is open to others", kUser, 0777, false, "state"},
      {"the lock file is the stranger's, and held", kUser, 0700, true, "runtime"},
  };
  for (const auto& [c, start] : [&] {
         std::vector<std::pair<Case, Start>> runs;
         for (const Case& c : cases) {
           for (const Start start : {Start::kByTheUser, Start::kSudo}) runs.emplace_back(c, start);
         }
         return runs;
       }()) {
    SCOPED_TRACE(std::string(c.name) + ", " + Name(start));
    std::filesystem::remove_all(runtime_);
    std::filesystem::remove_all(home_ / ".local");
    MakeRuntimeFolder(c.runtimeOwner, c.runtimeMode);
    pid_t stranger = -1;
    int release[2] = {-1, -1};
    if (c.strangersLockFile) {
      const std::string lock = (runtime_ / "vantel3-updater.lock").string();
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::fchown(fd, kStranger, kStranger), 0);
      ASSERT_EQ(::pipe(release), 0);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      stranger = ::fork();
      if (stranger == 0) {
        ::close(release[1]);
        ::close(ready[0]);
        BecomeUser(kStranger);
        const char locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        (void)!::write(ready[1], &locked, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
      }
      ::close(fd);
      ::close(release[0]);
      char locked = 0;
      ASSERT_EQ(::read(ready[0], &locked, 1), 1);
      ASSERT_EQ(locked, 1);
      ::close(ready[0]);
      ::close(ready[1]);
    }
    ASSERT_EQ(Hold(start), 1);
    const std::filesystem::path place = std::string(c.expectedPlace) == "state" ? state_ : runtime_;
    EXPECT_EQ(OwnerOf(place / "vantel3-updater.lock"), kUser);
    Release();
    if (stranger > 0) {
      ::close(release[1]);
      ::waitpid(stranger, nullptr, 0);
    }
  }
}

// Sets up a local socket at `path` that never accepts: a full backlog, or a listener of the
// stranger's.
class Listener {
 public:
  explicit Listener(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    std::strncpy(address_.sun_path, path.c_str(), sizeof(address_.sun_path) - 1);
    address_.sun_family = AF_UNIX;
    bound_ = fd_ >= 0 && ::bind(fd_, Address(), sizeof(address_)) == 0;
  }
  ~Listener() {
    for (const int fd : queued_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] bool bound() const { return bound_; }
  int fd() const { return fd_; }
  const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }
  // Connects until the backlog takes no more; true when it is full.
  bool Fill() {
    for (int i = 0; i < 64; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (::connect(fd, Address(), sizeof(address_)) != 0) {
        const bool full = errno == EAGAIN;
        ::close(fd);
        return full;
      }
      queued_.push_back(fd);
    }
    return false;
  }

 private:
  int fd_;
  sockaddr_un address_{};
  bool bound_ = false;
  std::vector<int> queued_;
};

TEST(UpdateLockTest, AListenerThatNeverAcceptsDoesNotHangASecondStart) {
  PlatformTestDir dir;
  const std::string place = dir.path().string();
  UpdateLock holder(place);
  ASSERT_EQ(holder.Acquire(), 1);
  Listener stuck(place + "/vantel3-updater.socket");
  ASSERT_TRUE(stuck.bound());
  ASSERT_EQ(::listen(stuck.fd(), 0), 0);
  ASSERT_TRUE(stuck.Fill());
  UpdateLock second(place);
  ASSERT_EQ(second.Acquire(), 0);
  // The one real-clock measurement. A connect that blocked would never come back: the ask
  // runs in a child that its alarm ends after 5 s (then the result is 255).
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(InChild([&] {
              ::alarm(5);
              return second.AskHolderToFront("", 100);
            }),
            0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A listener of another user's at the socket's name is told nothing.
TEST(UpdateLockTest, OnlyTheUsersOwnOrRootsListenerIsAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the listener runs as another user";
  PlatformTestDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string place = dir.path().string();
  UpdateLock holder(place);
  ASSERT_EQ(holder.Acquire(), 1);
  for (const uid_t listenerUid : {kStranger, uid_t{0}}) {
    SCOPED_TRACE(listenerUid);
    ::unlink((place + "/vantel3-updater.socket").c_str());
    Listener listener(place + "/vantel3-updater.socket");
    ASSERT_TRUE(listener.bound());
    int ready[2];
    int told[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      // The peer's credentials are those of the process that called listen().
      if (listenerUid != 0) BecomeUser(listenerUid);
      const char ok = ::listen(listener.fd(), 4) == 0 ? 1 : 0;
      (void)!::write(ready[1], &ok, 1);
      char bytes = 0;
      const int connection = ::accept(listener.fd(), nullptr, nullptr);
      if (connection >= 0) {
        char buffer[16];
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        bytes = static_cast<char>(n > 0 ? n : 0);
      }
      (void)!::write(told[1], &bytes, 1);
      ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    UpdateLock second(place);
    ASSERT_EQ(second.Acquire(), 0);
    EXPECT_EQ(second.AskHolderToFront("", 2000), listenerUid == 0 ? 1 : 0);
    char bytes = -1;
    ASSERT_EQ(::read(told[0], &bytes, 1), 1);
    EXPECT_EQ(bytes, listenerUid == 0 ? static_cast<char>(std::strlen(kBringToFrontRequest)) : 0);
    ::waitpid(child, nullptr, 0);
    for (const int fd : {ready[0], ready[1], told[0], told[1]}) ::close(fd);
  }
}

#endif

}  // namespace
}  // namespace vantel3
