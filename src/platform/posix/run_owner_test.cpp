#include "platform/run_owner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform_test_dir.h"
#include "platform/posix/file_system.h"
#include "platform/program_path.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 65534;  // "nobody": the user at the desk who ran sudo

struct Seen {
  bool exists = false;
  uid_t uid = 0;
  mode_t mode = 0;  // permission bits
  bool link = false;
  std::string content;
};

Seen Look(const fs::path& path) {
  Seen seen;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return seen;
  seen.exists = true;
  seen.uid = status.st_uid;
  seen.mode = status.st_mode & 07777;
  seen.link = S_ISLNK(status.st_mode);
  if (S_ISREG(status.st_mode)) seen.content = ReadTestFile(path);
  return seen;
}

OwnerEnvironment SudoEnvironment(const fs::path& home, bool keepEnvironment) {
  OwnerEnvironment environment;
  const std::string homeText = home.string();
  environment.getEnv = [keepEnvironment, homeText](const char* name) {
    const std::string n = name;
    if (n == "SUDO_UID") return std::to_string(kUser);
    if (n == "SUDO_GID") return std::to_string(kUser);
    if (n == "SUDO_USER") return std::string("nobody");
    // Plain sudo gives root's HOME; sudo -E keeps the user's, and their XDG state folder.
    if (n == "HOME") return keepEnvironment ? homeText : std::string("/root");
    if (n == "XDG_STATE_HOME" && keepEnvironment) return homeText + "/elsewhere";
    return std::string();
  };
  environment.realUid = [] { return uid_t{0}; };
  environment.lookUpUser = [homeText](uid_t uid, std::string& found, gid_t& gid) {
    if (uid != kUser) return false;
    found = homeText;
    gid = kUser;
    return true;
  };
  return environment;
}

// A root run through sudo for "nobody", whose home is a folder of the test's own, beside
// files and folders of root's that the user must not be able to reach through the run.
class SudoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: files must be given to another user";
    ::chmod(dir_.path().c_str(), 0755);
    fs::create_directories(home_);
    ASSERT_EQ(::chown(home_.c_str(), kUser, kUser), 0);
    fs::create_directories(rootFolder_);
    ::chmod(rootFolder_.c_str(), 0700);
    WriteTestFile(rootFolder_ / "kept", "root's");
    WriteTestFile(rootFile_, "root's file");
    ::chmod(rootFile_.c_str(), 0644);
    fs::create_directories(dir_ / "program");
  }

  // Makes `path` (below the home) a folder of the user's, as their own run would have.
  void UserFolder(const fs::path& path) {
    fs::create_directories(path);
    for (fs::path p = path; p != home_; p = p.parent_path()) {
      ASSERT_EQ(::chown(p.c_str(), kUser, kUser), 0);
    }
  }

  void ExpectRootsUntouched() {
    const Seen folder = Look(rootFolder_);
    EXPECT_EQ(folder.uid, 0u);
    EXPECT_EQ(folder.mode, 0700u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(rootFolder_)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    const Seen kept = Look(rootFolder_ / "kept");
    EXPECT_EQ(kept.uid, 0u);
    EXPECT_EQ(kept.content, "root's");
    const Seen file = Look(rootFile_);
    EXPECT_EQ(file.uid, 0u);
    EXPECT_EQ(file.mode, 0644u);
    EXPECT_EQ(file.content, "root's file");
  }

  StateFolderProgramPath MakeProgramPath(bool keepEnvironment = false) {
    const std::string program = (dir_ / "program/vantel3-updater").string();
    return StateFolderProgramPath({[program] { return program; },
                                   SudoEnvironment(home_, keepEnvironment),
                                   [](const std::string&) { return false; }});
  }

  PlatformTestDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path state_ = home_ / ".local/state/vantel3-updater";
  fs::path rootFolder_ = dir_ / "root-folder";
  fs::path rootFile_ = dir_ / "root-file";
};

TEST_F(SudoRunTest, TheOwnerIsTheUserWhoRanSudoWithTheHomeFromTheUserDatabase) {
  for (const bool keep : {false, true}) {
    const RunOwner owner = FindRunOwner(SudoEnvironment(home_, keep));
    EXPECT_TRUE(owner.elevated);
    EXPECT_EQ(owner.uid, kUser);
    EXPECT_EQ(owner.gid, kUser);
    EXPECT_EQ(owner.home, home_.string());
  }
  OwnerEnvironment login = SudoEnvironment(home_, false);
  login.getEnv = [](const char*) { return std::string(); };  // root's own login
  EXPECT_FALSE(FindRunOwner(login).elevated);
  OwnerEnvironment user = SudoEnvironment(home_, false);
  user.realUid = [] { return kUser; };  // SUDO_UID in a user's own shell means nothing
  const RunOwner own = FindRunOwner(user);
  EXPECT_FALSE(own.elevated);
  EXPECT_EQ(own.uid, kUser);
}

// What the run makes for the user is theirs and private, whatever the umask.
TEST_F(SudoRunTest, TheStateFolderTheMarkerAndTheLogAreTheUsersAndPrivate) {
  const mode_t umask = ::umask(0277);  // even one that takes the owner's own bits
  StateFolderProgramPath path = MakeProgramPath(true);
  EXPECT_EQ(path.ExecutablePath(), (state_ / "vantel3-updater").string());
  PosixFileSystem posix;
  MarkerFolderFileSystem files(posix, path);
  const fs::path marker = state_ / "fa.bin";
  EXPECT_FALSE(files.WriteFile(marker, "\x01"));
  EXPECT_FALSE(files.FlushFile(marker));
  OwnerLogFolder log(FindRunOwner(SudoEnvironment(home_, false)));
  EXPECT_EQ(log.path(), (state_ / "log").string() + "/");
  ASSERT_TRUE(log.Create());
  AppendOnlyFile file;
  ASSERT_TRUE(log.Start("run.log", file));
  EXPECT_TRUE(file.Append("line\n"));
  file.Close();
  EXPECT_FALSE(log.Start("run.log", file)) << "an existing log is never started again";
  EXPECT_EQ(log.List(), std::vector<std::string>{"run.log"});
  std::string text;
  EXPECT_TRUE(log.Read("run.log", 1024, text));
  EXPECT_EQ(text, "line\n");
  EXPECT_EQ(log.Size("run.log"), 5);
  ::umask(umask);

  for (const fs::path& folder :
       {home_ / ".local", home_ / ".local/state", state_, state_ / "log"}) {
    SCOPED_TRACE(folder.string());
    const Seen seen = Look(folder);
    EXPECT_EQ(seen.uid, kUser);
    EXPECT_EQ(seen.mode, 0700u);
  }
  const Seen written = Look(marker);
  EXPECT_EQ(written.uid, kUser);
  EXPECT_EQ(written.mode, 0600u);
  EXPECT_EQ(written.content, "\x01");
  const Seen logged = Look(state_ / "log/run.log");
  EXPECT_EQ(logged.uid, kUser);
  EXPECT_EQ(logged.mode, 0600u);
  EXPECT_EQ(logged.content, "line\n");
}

// Each link or foreign folder the user may plant on the run's way: the run never writes,
// gives away or lists what it points to, and the marker falls back beside the program.
TEST_F(SudoRunTest, NoLinkOrFolderThatIsNotTheUsersIsFollowedOrGivenAway) {
  enum class Plant { kLink, kRootFolder };
  struct Case {
    const char* name;
    const char* where;  // below the home
    Plant plant;
    bool markerInState;  // the state folder is still usable
    bool logUsable;
  };
  const Case cases[] = {
      {"~/.local a link", ".local", Plant::kLink, false, false},
      {"~/.local root's", ".local", Plant::kRootFolder, false, false},
      {"~/.local/state a link", ".local/state", Plant::kLink, false, false},
      {"the state folder a link", ".local/state/vantel3-updater", Plant::kLink, false, false},
      {"the state folder root's", ".local/state/vantel3-updater", Plant::kRootFolder, false, false},
      {"the log folder a link", ".local/state/vantel3-updater/log", Plant::kLink, true, false},
      {"the log folder root's", ".local/state/vantel3-updater/log", Plant::kRootFolder, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_ / ".local");
    const fs::path planted = home_ / c.where;
    if (planted.parent_path() != home_) UserFolder(planted.parent_path());
    if (c.plant == Plant::kLink) {
      fs::create_directory_symlink(rootFolder_, planted);
    } else {
      fs::create_directory(planted);
      ::chmod(planted.c_str(), 0755);
    }

    StateFolderProgramPath path = MakeProgramPath();
    const std::string marker =
        c.markerInState ? (state_ / "fa.bin").string() : (dir_ / "program/fa.bin").string();
    EXPECT_EQ(path.ExecutablePath().substr(0, path.ExecutablePath().rfind('/') + 1) + "fa.bin",
              marker);
    PosixFileSystem posix;
    MarkerFolderFileSystem files(posix, path);
    EXPECT_FALSE(files.WriteFile(marker, "\x01"));
    EXPECT_TRUE(files.Exists(marker));
    EXPECT_FALSE(files.RemoveFile(marker));

    OwnerLogFolder reader(FindRunOwner(SudoEnvironment(home_, false)));
    std::string text;
    EXPECT_FALSE(reader.Read("kept", 1024, text)) << "read without following the link";
    OwnerLogFolder log(FindRunOwner(SudoEnvironment(home_, false)));
    EXPECT_EQ(log.Create(), c.logUsable);
    AppendOnlyFile file;
    EXPECT_FALSE(log.Start("run.log", file));
    EXPECT_TRUE(log.List().empty());

    ExpectRootsUntouched();
    const Seen seen = Look(planted);
    EXPECT_EQ(seen.uid, 0u) << "a folder or link of root's is not given to the user";
    if (c.plant == Plant::kRootFolder) {
      EXPECT_TRUE(fs::is_empty(planted));
    }
  }
}

// "fa.bin" planted as a link or a hard link to a file of root's: writing the marker replaces
// the name with a new file of the user's and leaves root's file as it was.
TEST_F(SudoRunTest, TheMarkerIsNeverWrittenThroughALinkOrAHardLink) {
  UserFolder(state_);
  const fs::path marker = state_ / "fa.bin";
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "link");
    fs::remove(marker);
    hard ? fs::create_hard_link(rootFile_, marker) : fs::create_symlink(rootFile_, marker);
    StateFolderProgramPath path = MakeProgramPath();
    ASSERT_EQ(path.ExecutablePath(), (state_ / "vantel3-updater").string());
    PosixFileSystem posix;
    MarkerFolderFileSystem files(posix, path);
    EXPECT_TRUE(files.Exists(marker));
    EXPECT_FALSE(files.WriteFile(marker, "\x01"));
    EXPECT_FALSE(files.FlushFile(marker));
    ExpectRootsUntouched();
    const Seen written = Look(marker);
    EXPECT_FALSE(written.link);
    EXPECT_EQ(written.uid, kUser);
    EXPECT_EQ(written.mode, 0600u);
    EXPECT_EQ(written.content, "\x01");
    // A link planted after the write is removed, not what it points to.
    fs::remove(marker);
    fs::create_symlink(rootFile_, marker);
    EXPECT_FALSE(files.RemoveFile(marker));
    EXPECT_FALSE(Look(marker).exists);
    ExpectRootsUntouched();
  }
}

// A log file name planted as a link is passed over: the log starts under another name.
TEST_F(SudoRunTest, ALogIsNeverStartedThroughALink) {
  UserFolder(state_ / "log");
  fs::create_symlink(rootFile_, state_ / "log/run.log");
  OwnerLogFolder log(FindRunOwner(SudoEnvironment(home_, false)));
  ASSERT_TRUE(log.Create());
  AppendOnlyFile file;
  EXPECT_TRUE(log.Exists("run.log"));
  EXPECT_FALSE(log.Start("run.log", file));
  EXPECT_FALSE(file.Append("line\n"));
  EXPECT_TRUE(log.List().empty()) << "a link is no log";
  // Nor is it read or measured (vantel3-tool log through sudo).
  std::string text = "stale";
  EXPECT_FALSE(log.Read("run.log", 1024, text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(log.Size("run.log"), -1);
  log.Remove("run.log");
  EXPECT_FALSE(Look(state_ / "log/run.log").exists);
  ExpectRootsUntouched();
}

}  // namespace
}  // namespace vantel3
