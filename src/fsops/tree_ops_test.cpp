/*
 * Runs DeleteTree, CopyTree and InstallStagedFolder on real folders in a per-test temporary
 * directory. Access goes through FaultInjectingFileSystem over PosixFileSystem, and a VirtualClock
 * counts the pauses, so refusals can be scripted and timed without waiting. Each test builds
 * entries with MakeFile or MakeDir, runs one operation, and checks a snapshot of the tree, the
 * logged calls and the elapsed milliseconds. Parameterised suites cover retry schedules, stray
 * files or links where a folder belongs, user-folder names and rename errors. Small wrapper file
 * systems hide entry types or report everything as existing, to single out one branch.
 */
#include "fsops/tree_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../tests/support/fs_call_log.h"
#include "../../tests/support/test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/posix/file_system.h"
#include "sim/fault_injecting_file_system.h"

namespace vantel3 {
namespace {

namespace stdfs = std::filesystem;
using ::testing::IsEmpty;

// Real folders in a temp dir, seen through the fault-injecting wrapper, on a virtual clock.
class TreeOpsTest : public ::testing::Test {
 protected:
  // The process id and the test name keep concurrent runs and separate tests from sharing a
  // folder. The folder is removed first in case an interrupted run left it behind.
  void SetUp() override {
    root_ = (stdfs::temp_directory_path() /
             ("vantel3_tree_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    // Parameterised tests carry a "/" in their name.
    for (std::size_t i = stdfs::temp_directory_path().string().size() + 1; i < root_.size(); ++i) {
      if (root_[i] == '/') root_[i] = '_';
    }
    stdfs::remove_all(root_);
    stdfs::create_directories(root_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }

  std::string At(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeDir(const std::string& relative) { stdfs::create_directories(At(relative)); }
  // The default content is what snapshots later show as "=content".
  void MakeFile(const std::string& relative, const std::string& content = "content") {
    stdfs::create_directories(stdfs::path(At(relative)).parent_path());
    std::ofstream(At(relative), std::ios::binary) << content;
  }
  bool Exists(const std::string& relative) const {
    // symlink_status makes a dangling link count as existing and keeps a link from being followed.
    return stdfs::exists(stdfs::symlink_status(At(relative)));
  }

  // Every entry under `relative`: "name/" for folders, "name -> target" for links, else
  // "name=content". Links are not followed.
  std::map<std::string, std::string> Tree(const std::string& relative) const {
    return testing::SnapshotTree(At(relative));
  }

  // Counts only the calls that change the drive, so a refused operation can be shown to have
  // touched nothing.
  std::size_t MutatingCalls() {
    std::size_t count = 0;
    for (FsOp op : {FsOp::kCreateDirectory, FsOp::kRemoveDirectory, FsOp::kRemoveFile,
                    FsOp::kRename, FsOp::kCopyFile, FsOp::kWriteFile}) {
      count += testing::CountCalls(fs_.Calls(), op);
    }
    return count;
  }

  std::string root_;
  PosixFileSystem posix_;
  // Declared after posix_, because members are built in order and the wrapper needs its target to
  // exist first.
  FaultInjectingFileSystem fs_{posix_};
  VirtualClock clock_;
};

// --- DeleteTree ------------------------------------------------------------------------------

TEST_F(TreeOpsTest, DeleteTreeRemovesEverythingAndRemovesLinksWithoutFollowingThem) {
  // Links inside "d" point at this folder, and its content must survive the delete.
  MakeFile("outside/keep.txt", "user data");
  MakeFile("d/a.txt");
  MakeFile("d/.hidden");
  MakeFile("d/sub/.hiddendir/deep.bin");
  MakeDir("d/sub/empty");
  stdfs::create_directory_symlink(At("outside"), At("d/sub/to_outside"));
  stdfs::create_symlink(At("outside/keep.txt"), At("d/file_link"));
  stdfs::create_symlink(At("nowhere"), At("d/dangling"));
  // A link back to the folder being deleted. Following it would make the deletion recurse into
  // itself.
  stdfs::create_directory_symlink(At("d"), At("d/sub/loop"));
  // A FIFO stands for a special file, which must be removed as a plain directory entry.
  ASSERT_EQ(::mkfifo(At("d/pipe").c_str(), 0600), 0);

  EXPECT_EQ(DeleteTree(fs_, At("d")), 1);
  EXPECT_FALSE(Exists("d"));
  EXPECT_EQ(Tree("outside"), (std::map<std::string, std::string>{{"keep.txt", "=user data"}}));
  // Nothing was refused, so no pause was taken.
  EXPECT_EQ(clock_.ElapsedMs(), 0u);
}

TEST_F(TreeOpsTest, DeleteTreeRefusesWhatIsNotAFolderAndLeavesItInPlace) {
  MakeDir("empty");
  MakeFile("plain.txt");
  MakeFile("target/keep.txt");
  stdfs::create_directory_symlink(At("target"), At("link"));
  struct Case {
    std::string path;
    int result;
  };
  const Case cases[] = {
      {"", 0},
      {At("missing"), 0},
      {At("plain.txt"), 0},
      {At("link"), 0},
      {At("link/"), 0},  // the trailing "/" must not resolve the link into its
                         // target
      {At("empty"), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteTree(fs_, c.path), c.result) << c.path;
  }
  EXPECT_FALSE(Exists("empty"));
  EXPECT_TRUE(Exists("plain.txt"));
  EXPECT_TRUE(Exists("link"));
  EXPECT_TRUE(Exists("target/keep.txt"));
}

TEST_F(TreeOpsTest, DeleteTreeStopsAtARefusedEntryKeepingItAndEverythingAfterIt) {
  for (int i = 0; i < 6; ++i) MakeFile("d/f" + std::to_string(i));
  // DeleteTree follows the file system's enumeration order, not name order, so the expected
  // survivors are taken from the real listing.
  std::vector<DirEntry> order;
  ASSERT_EQ(posix_.ListDirectory(At("d"), order), std::error_code{});
  const std::size_t refused = 3;
  // What a read-only file does on the device's drive.
  fs_.AddFault(FsOp::kRemoveFile, "*/d/" + order[refused].name, std::errc::permission_denied);

  EXPECT_EQ(DeleteTree(fs_, At("d")), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(Exists("d/" + order[i].name), i >= refused) << order[i].name;
  }
  // The folder still holds entries, and the walk stops at the first failure, so the folder is
  // never removed.
  EXPECT_EQ(testing::CountCalls(fs_.Calls(), FsOp::kRemoveDirectory), 0u);
}

// --- CopyTree --------------------------------------------------------------------------------

TEST_F(TreeOpsTest, CopyTreeReproducesADeepTreeWithHiddenEntriesOverAnOldDestination) {
  MakeFile("src/top.txt", "1");
  MakeFile("src/.hidden_top", "2");
  MakeFile("src/a/b/c/deep.txt", "3");
  MakeFile("src/a/.hidden_dir/x", "4");
  MakeFile("src/a/b/.hidden", "5");
  MakeFile("src/a/empty_file", "");
  MakeDir("src/a/b/empty_dir");
  MakeFile("dst/stale.txt", "old");
  MakeFile("dst/a/b/stale_deep.txt", "old");

  EXPECT_EQ(CopyTree(fs_, clock_, At("src"), At("dst")), 1);
  EXPECT_EQ(Tree("dst"), Tree("src"));
  // The eleven entries are top.txt, .hidden_top, a, a/b, a/b/c, a/b/c/deep.txt, a/.hidden_dir,
  // a/.hidden_dir/x, a/b/.hidden, a/empty_file and a/b/empty_dir. The stale files are not among
  // them.
  EXPECT_EQ(Tree("dst").size(), 11u);
  EXPECT_EQ(clock_.ElapsedMs(), 0u);
  // The enumeration tells files from folders; only the old destination itself is examined.
  EXPECT_EQ(testing::CountCalls(fs_.Calls(), FsOp::kStatus), 1u);
}

// A file system that does not report entry types in its listing (as some FUSE mounts do).
class UntypedListing : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Keeps the target's error and entries and only sets every type to kOther, so that each entry's
  // type must be asked for on its own.
  std::error_code ListDirectory(const Path& path, std::vector<DirEntry>& entries) override {
    const std::error_code ec = target().ListDirectory(path, entries);
    for (DirEntry& entry : entries) entry.type = EntryType::kOther;
    return ec;
  }
};

TEST_F(TreeOpsTest, EntriesOfUnknownTypeAreExaminedOnTheirOwn) {
  UntypedListing untyped(posix_);
  MakeFile("src/a.txt", "a");
  MakeFile("src/sub/b.txt", "b");
  stdfs::create_symlink(At("src/a.txt"), At("src/link"));
  ASSERT_EQ(::mkfifo(At("src/pipe").c_str(), 0600), 0);

  // The link and the pipe are still skipped when their type comes from a separate lookup instead
  // of the listing.
  EXPECT_EQ(CopyTree(untyped, clock_, At("src"), At("dst")), 1);
  EXPECT_EQ(Tree("dst"), (std::map<std::string, std::string>{
                             {"a.txt", "=a"}, {"sub", "/"}, {"sub/b.txt", "=b"}}));
  // Exercises the same per-entry lookup in the delete walk.
  EXPECT_EQ(DeleteTree(untyped, At("src")), 1);
  EXPECT_FALSE(Exists("src"));
}

// A missing source cannot be listed and an empty one has nothing in it. Either way the old
// destination goes and an empty one is created, with result 1.
TEST_F(TreeOpsTest, CopyTreeFromAMissingOrEmptySourceLeavesAnEmptyFreshDestination) {
  MakeDir("empty_src");
  for (const char* source : {"missing_src", "empty_src"}) {
    // The destination is refilled on each pass, so both kinds of source are shown to clear old
    // content.
    MakeFile("dst/one.txt");
    MakeFile("dst/sub/two.txt");
    EXPECT_EQ(CopyTree(fs_, clock_, At(source), At("dst")), 1) << source;
    EXPECT_TRUE(stdfs::is_directory(At("dst")));
    EXPECT_THAT(Tree("dst"), IsEmpty()) << source;
  }
}

TEST_F(TreeOpsTest, CopyTreeRefusesAMissingArgument) {
  MakeFile("src/a.txt");
  EXPECT_EQ(CopyTree(fs_, clock_, "", At("dst")), 0);
  EXPECT_EQ(CopyTree(fs_, clock_, At("src"), ""), 0);
  // Both empty arguments are rejected before any file-system call.
  EXPECT_EQ(fs_.CallCount(), 0u);
}

TEST_F(TreeOpsTest, CopyTreeSkipsLinksAndSpecialFilesSoLoopsEndAndOutsideContentStaysOut) {
  MakeFile("secret/password.txt", "secret");
  MakeFile("src/real.txt", "r");
  MakeFile("src/dir/inner.txt", "i");
  stdfs::create_directory_symlink(At("src"), At("src/dir/loop"));  // a loop back to the top
  // A relative link to the parent of "dir", which is "src" itself: a second loop.
  stdfs::create_directory_symlink("..", At("src/dir/up"));
  stdfs::create_symlink(At("secret/password.txt"), At("src/leak.txt"));
  stdfs::create_directory_symlink(At("secret"), At("src/leak_dir"));
  ASSERT_EQ(::mkfifo(At("src/pipe").c_str(), 0600), 0);  // opening it would block

  EXPECT_EQ(CopyTree(fs_, clock_, At("src"), At("dst")), 1);
  EXPECT_EQ(Tree("dst"), (std::map<std::string, std::string>{
                             {"real.txt", "=r"}, {"dir", "/"}, {"dir/inner.txt", "=i"}}));
}

TEST_F(TreeOpsTest, CopyTreeStopsAtTheFirstFailedCopyKeepingWhatWasCopied) {
  MakeFile("src/only/bad.bin", "x");
  MakeFile("src/good.txt", "g");
  // The copy into "dst/only" is refused, after that folder has already been created.
  fs_.AddFault(FsOp::kCopyFile, "*/dst/only/bad.bin", std::errc::no_space_on_device);
  EXPECT_EQ(CopyTree(fs_, clock_, At("src"), At("dst")), 0);
  EXPECT_FALSE(Exists("dst/only/bad.bin"));
  // The created folder stays. Whether good.txt got copied depends on listing order, so it is not
  // checked.
  EXPECT_TRUE(Exists("dst/only"));
}

// Every retried removal and creation of CopyTree and InstallStagedFolder: the drive refuses
// `op` on paths matching `target` `refusals` times (0: no rule, kAlways: every time); a
// 200 ms pause follows each failed attempt, the last one included. The whole tree afterwards
// shows what the operation changed.
using TreeMap = std::map<std::string, std::string>;

struct RetryCase {
  const char* name;
  FsOp op;
  const char* target;
  int refusals;
  const char* stands;  // at "dst" before a copy: "folder" (holding locked.txt), "file", "" none
  const char* destination;  // of the copy; nullptr: install "locale_temp/" as "locale"
  int result;
  std::size_t attempts;  // calls of `op` on `target`
  // 200 ms per failed attempt, the last one included. "OldDestinationGoesAtTheFifthAttempt" gives
  // 4 refusals × 200 = 800 ms over 5 attempts. "OldDestinationNeverGoes" gives 10 × 200 = 2000 ms.
  uint64_t elapsedMs;
  TreeMap after;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
  *os << c.name;
}

class TreeRetryTest : public TreeOpsTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(TreeRetryTest, RetriesWithAPauseAfterEachFailedAttempt) {
  const RetryCase& c = GetParam();
  int result = -1;
  if (c.destination != nullptr) {
    MakeFile("src/new.txt", "new");
    if (std::string(c.stands) == "folder") MakeFile("dst/locked.txt", "old");
    if (std::string(c.stands) == "file") MakeFile("dst", "stray");
    // Copy cases are refused with permission_denied and install cases with
    // device_or_resource_busy, both of which count as refusals to retry.
    if (c.refusals != 0) fs_.AddFault(c.op, c.target, std::errc::permission_denied, c.refusals);
    result = CopyTree(fs_, clock_, At("src"), At(c.destination));
  } else {
    MakeFile("locale/locked.txt", "old");
    MakeFile("locale_temp/new.txt", "new");
    fs_.AddFault(c.op, c.target, std::errc::device_or_resource_busy, c.refusals);
    result = InstallStagedFolder(fs_, clock_, At("locale_temp/"), "locale");
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(testing::CountCalls(fs_.Calls(), c.op, c.target), c.attempts);
  EXPECT_EQ(clock_.ElapsedMs(), c.elapsedMs);
  // No case gets as far as a rename: the copies never rename, and the install case stops when the
  // old folder cannot be removed.
  EXPECT_EQ(testing::CountCalls(fs_.Calls(), FsOp::kRename), 0u);
  // The snapshot of the whole root shows everything the operation changed, including what it left
  // behind.
  EXPECT_EQ(Tree(""), c.after);
}

// The refusal rule never runs out, so every attempt fails.
constexpr int kAlways = FaultInjectingFileSystem::kAlways;
// The expected tree when the old destination was removed but no new folder could be created.
const TreeMap kSourceOnly{{"src", "/"}, {"src/new.txt", "=new"}};
// The expected tree after a successful copy: the old locked.txt is gone and only the package file
// is present.
const TreeMap kCopied{{"src", "/"}, {"src/new.txt", "=new"}, {"dst", "/"}, {"dst/new.txt", "=new"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeRetryTest,
    ::testing::Values(
        RetryCase{
            "OldDestinationNeverGoes", FsOp::kRemoveFile, "*/dst/locked.txt", kAlways, "folder",
            "dst", 0, 10, 2000,
            TreeMap{
                {"src", "/"}, {"src/new.txt", "=new"}, {"dst", "/"}, {"dst/locked.txt", "=old"}}},
        RetryCase{"OldDestinationGoesAtTheFifthAttempt", FsOp::kRemoveFile, "*/dst/locked.txt", 4,
                  "folder", "dst", 1, 5, 800, kCopied},
        RetryCase{"StrayFileNeverGoes", FsOp::kRemoveFile, "*/dst", kAlways, "file", "dst", 0, 10,
                  2000, TreeMap{{"src", "/"}, {"src/new.txt", "=new"}, {"dst", "=stray"}}},
        RetryCase{"CreationRefusedTenTimes", FsOp::kCreateDirectory, "*/dst", kAlways, "folder",
                  "dst", 0, 10, 2000, kSourceOnly},
        RetryCase{"CreationWorksAtTheTenthAttempt", FsOp::kCreateDirectory, "*/dst", 9, "folder",
                  "dst", 1, 10, 1800, kCopied},
        // Nothing refuses: the parent is missing, so every creation fails on its own.
        RetryCase{"CreationIntoAMissingParent", FsOp::kCreateDirectory, "*/no_parent/dst", 0, "",
                  "no_parent/dst", 0, 10, 2000, kSourceOnly},
        RetryCase{"OldFolderStaysThroughFiveInstallAttempts", FsOp::kRemoveFile,
                  "*/locale/locked.txt", kAlways, "", nullptr, 0, 5, 1000,
                  TreeMap{{"locale", "/"},
                          {"locale/locked.txt", "=old"},
                          {"locale_temp", "/"},
                          {"locale_temp/new.txt", "=new"}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TreeOpsTest, CopyTreeAcceptsAnExistingFolderOnCreationAndReplacesWhatStandsInIt) {
  MakeFile("src/a.txt", "package");
  MakeFile("outside/victim.txt", "user data");
  // The folder shows up between the removal and the creation (a slow earlier attempt of the
  // drive), holding a link where a file is to be copied.
  fs_.SetHook([this](FsOp op, const Path& path) {
    // Creating the folder inside the hook makes the real creation find it already there, which
    // counts as success, so no retry or pause follows.
    if (op == FsOp::kCreateDirectory && path == At("dst")) {
      stdfs::create_directory(At("dst"));
      // A link stands where a.txt is to go. It must be removed before the copy, or the copy would
      // write into the user's file outside.
      stdfs::create_symlink(At("outside/victim.txt"), At("dst/a.txt"));
    }
  });
  EXPECT_EQ(CopyTree(fs_, clock_, At("src"), At("dst")), 1);
  EXPECT_EQ(Tree("dst"), Tree("src"));  // a regular file now, not the link
  EXPECT_EQ(Tree("outside"), (std::map<std::string, std::string>{{"victim.txt", "=user data"}}));
  EXPECT_EQ(clock_.ElapsedMs(), 0u);
}

// What a stray file or link can leave where a folder is to go: removed itself (a link is
// never followed), so that the copy and the install go on instead of failing on every run.
struct StrayEntry {
  // Only used as the label of the parameter.
  const char* name;
  // Builds the stray entry at `at`; `outside` is the folder that the links point into.
  std::function<void(const std::string& at, const std::string& outside)> make;
};

void PrintTo(const StrayEntry& c, std::ostream* os) {
  *os << c.name;
}

const StrayEntry kStrayEntries[] = {
    {"PlainFile", [](const std::string& at, const std::string&) { std::ofstream(at) << "x"; }},
    {"EmptyFile", [](const std::string& at, const std::string&) { std::ofstream{at}; }},
    {"LinkToAFolder",
     [](const std::string& at, const std::string& outside) {
       // A link to a folder, which must be removed itself and not emptied through.
       stdfs::create_directory_symlink(outside, at);
     }},
    {"LinkToAFile",
     [](const std::string& at, const std::string& outside) {
       stdfs::create_symlink(outside + "/keep.txt", at);
     }},
    {"DanglingLink",
     [](const std::string& at, const std::string& outside) {
       // A dangling link, which only a status check that does not follow links can see.
       stdfs::create_symlink(outside + "/nowhere", at);
     }},
    {"Pipe", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0600); }},
};

class StrayEntryTest : public TreeOpsTest, public ::testing::WithParamInterface<StrayEntry> {
 protected:
  void SetUp() override {
    TreeOpsTest::SetUp();
    // The file that the links point at, which every case checks is unchanged.
    MakeFile("outside/keep.txt", "user data");
    MakeFile("src/a.txt", "a");
  }
  void Stray(const std::string& relative) { GetParam().make(At(relative), At("outside")); }
  std::map<std::string, std::string> Outside() const { return Tree("outside"); }
  const std::map<std::string, std::string> outsideBefore_{{"keep.txt", "=user data"}};
};

TEST_P(StrayEntryTest, CopyTreeRemovesItFromTheDestination) {
  Stray("dst");
  ASSERT_TRUE(Exists("dst"));
  // The second pass names the destination with a trailing "/". CopyTree strips it, so the stray
  // entry itself is examined, not a linked target.
  for (const std::string& destination : {At("dst"), At("dst") + "/"}) {
    EXPECT_EQ(CopyTree(fs_, clock_, At("src"), destination), 1) << destination;
    // symlink_status makes sure "dst" became a real folder and not a link that still points to
    // one.
    EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(At("dst"))));
    EXPECT_EQ(Tree("dst"), Tree("src"));
    EXPECT_EQ(Outside(), outsideBefore_);
    stdfs::remove_all(At("dst"));
    Stray("dst");  // once more, named with a trailing separator
  }
  EXPECT_EQ(clock_.ElapsedMs(), 0u);
}

TEST_P(StrayEntryTest, InstallStagedFolderReplacesItEvenUnderAUserFolderName) {
  // "Music" and "help" are user-folder names, but only a real folder can hold the user's files, so
  // a stray entry under those names is replaced as it is for "locale".
  for (const char* folder : {"locale", "Music", "help"}) {
    const std::string name = folder;
    MakeFile(name + "_temp/new.txt", "new");
    Stray(name);
    EXPECT_EQ(InstallStagedFolder(fs_, clock_, At(name + "_temp/"), name), 1) << name;
    EXPECT_EQ(Tree(name), (std::map<std::string, std::string>{{"new.txt", "=new"}})) << name;
    EXPECT_FALSE(Exists(name + "_temp")) << name;
    EXPECT_EQ(Outside(), outsideBefore_) << name;
  }
  EXPECT_EQ(clock_.ElapsedMs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StrayEntryTest, ::testing::ValuesIn(kStrayEntries),
                         [](const auto& test) { return std::string(test.param.name); });

class UserFolderTest : public TreeOpsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UserFolderTest, ANonEmptyUserFolderStaysAndTheStagedCopyGoes) {
  const std::string name = GetParam();
  MakeFile(name + "/song.mp3", "mine");
  // The staged folder is always "Music_temp". Each final name in any letter case matches a user
  // folder that holds a file, so the user's folder is kept, the staged copy is deleted and the
  // result is still 1.
  MakeFile("Music_temp/package_song.mp3", "package");

  EXPECT_EQ(InstallStagedFolder(fs_, clock_, At("Music_temp/"), name), 1);
  EXPECT_EQ(Tree(name), (std::map<std::string, std::string>{{"song.mp3", "=mine"}}));
  EXPECT_FALSE(Exists("Music_temp"));
}

INSTANTIATE_TEST_SUITE_P(Names, UserFolderTest,
                         ::testing::Values("Music", "music", "MUSIC", "Help", "hElP"));

// A user folder that cannot be looked at may hold the user's files: it is kept as a non-empty
// one is, whether the look fails once (the drive busy for a moment) or every time, and whatever
// the error. Before, a failed listing read as an empty folder, which was then deleted.
TEST_F(TreeOpsTest, AUserFolderThatCannotBeLookedAtIsKept) {
  struct Case {
    FsOp op;
    std::errc error;
    int count;
  };
  const Case cases[] = {
      {FsOp::kListDirectory, std::errc::device_or_resource_busy, 1},
      {FsOp::kListDirectory, std::errc::io_error, 1},
      {FsOp::kListDirectory, std::errc::permission_denied, FaultInjectingFileSystem::kAlways},
      {FsOp::kListDirectory, std::errc::io_error, FaultInjectingFileSystem::kAlways},
      {FsOp::kStatus, std::errc::io_error, 1},
      {FsOp::kStatus, std::errc::permission_denied, FaultInjectingFileSystem::kAlways},
  };
  for (const Case& c : cases) {
    // A label naming the refused operation, the error and its count, attached to each expectation.
    const std::string where = std::string(FsOpName(c.op)) + " " +
                              std::make_error_code(c.error).message() + " x" +
                              std::to_string(c.count);
    MakeFile("Music/my_recording.mp3", "mine");
    MakeFile("Music_temp/package_song.mp3", "package");
    fs_.ClearFaults();
    // The fault is on the exact path of the user folder. A count of 1 already keeps it, because
    // the folder is looked at only once.
    fs_.AddFault(c.op, At("Music"), c.error, c.count);

    EXPECT_EQ(InstallStagedFolder(fs_, clock_, At("Music_temp/"), "Music"), 1) << where;
    EXPECT_EQ(Tree("Music"), (std::map<std::string, std::string>{{"my_recording.mp3", "=mine"}}))
        << where;
    EXPECT_FALSE(Exists("Music_temp")) << where;
    fs_.ClearFaults();
    // Clears any leftover staged copy so that the next case starts from the same state.
    stdfs::remove_all(At("Music_temp"));
  }
}

TEST_F(TreeOpsTest, InstallStagedFolderReplacesOtherFoldersAndEmptyUserFolders) {
  struct Case {
    std::string name;
    bool oldExists;
    bool oldFull;
  };
  const Case cases[] = {
      {"Music", true, false},  // an empty user folder is replaced like any other
      {"locale", true, true},
      {"brl", false, false},
  };
  for (const Case& c : cases) {
    if (c.oldExists) MakeDir(c.name);
    if (c.oldFull) MakeFile(c.name + "/old/stale.txt", "old");
    MakeFile(c.name + "_temp/new.txt", "new");

    // The staged path ends in a separator, which the install strips before looking for the parent.
    EXPECT_EQ(InstallStagedFolder(fs_, clock_, At(c.name + "_temp") + "/", c.name), 1) << c.name;
    EXPECT_EQ(Tree(c.name), (std::map<std::string, std::string>{{"new.txt", "=new"}})) << c.name;
    EXPECT_FALSE(Exists(c.name + "_temp")) << c.name;
  }
  EXPECT_EQ(clock_.ElapsedMs(), 0u);
}

// Reports everything as existing, so that a staged path is examined for its shape alone.
class EverythingExists : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Existence always reads as true, so a case can only fail on the shape of its path or name, not
  // because the staged folder is missing.
  bool Exists(const Path&) override { return true; }
};

TEST_F(TreeOpsTest, InstallStagedFolderRefusesBadPathsAndNamesChangingNothing) {
  EverythingExists everything(posix_);
  // The fault wrapper is there only to log the calls that the end of this test checks.
  FaultInjectingFileSystem fs(everything);
  MakeFile("Music_temp/a.txt");
  MakeFile("Music/b.txt");
  struct Case {
    std::string staged;
    std::string name;
  };
  // Trailing separators are stripped first. "Music_temp\\" is then left with no separator,
  // "\\Music_temp/" has its only separator at index 0, and "///" becomes empty.
  const Case cases[] = {
      {"Music_temp", "Music"},    // no separator
      {"Music_temp\\", "Music"},  // only a trailing one
      {"/Music_temp", "Music"},   // the only separator is the first character
      {"\\Music_temp/", "Music"},
      {"", "Music"},
      {"///", "Music"},
      {At("Music_temp"), ""},  // would name the parent folder itself
      {At("Music_temp"), "."},
      {At("Music_temp"), ".."},
      {At("Music_temp"), "../Music"},
      {At("Music_temp"), "sub\\Music"},
      {At("Music_temp"), "Music_temp"},  // the staged folder itself
      {At("Music_temp/"), "MUSIC_TEMP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallStagedFolder(fs, clock_, c.staged, c.name), 0) << c.staged << " " << c.name;
  }
  // Only existence checks may appear in the log, which shows that every refused case changed
  // nothing.
  for (const FsCall& call : fs.Calls()) {
    EXPECT_EQ(call.op, FsOp::kExists) << FsOpName(call.op) << " " << call.path;
  }
  EXPECT_EQ(Tree(""), (std::map<std::string, std::string>{{"Music_temp", "/"},
                                                          {"Music_temp/a.txt", "=content"},
                                                          {"Music", "/"},
                                                          {"Music/b.txt", "=content"}}));
}

TEST_F(TreeOpsTest, InstallStagedFolderWithAMissingStagedFolderChangesNothing) {
  MakeFile("locale/a.txt");
  EXPECT_EQ(InstallStagedFolder(fs_, clock_, At("locale_temp/"), "locale"), 0);
  EXPECT_TRUE(Exists("locale/a.txt"));
  // A missing staged folder is refused before anything is removed, created, renamed or copied.
  EXPECT_EQ(MutatingCalls(), 0u);
}

struct RenameCase {
  const char* name;
  std::errc error;
  int refusals;
  int result;
  // Counts rename calls, not just refusals. "BusyTwiceThenMoved" makes 3 calls: two refused ones,
  // each paused for 200 ms (400 ms in total), and a third that succeeds.
  std::size_t attempts;
  // "AccessDeniedThreeTimes" pauses after each of its 3 refusals, the last included, for 600 ms.
  // "PathNotFound" and "InputOutputError" are not retried, so they make 1 call with no pause.
  uint64_t elapsedMs;
};

void PrintTo(const RenameCase& c, std::ostream* os) {
  *os << c.name;
}

class RenameRetryTest : public TreeOpsTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameRetryTest, RetriesOnlyBusyDeniedAndExistsErrors) {
  const RenameCase& c = GetParam();
  MakeFile("brl_temp/new.txt", "new");
  fs_.AddFault(FsOp::kRename, "*/brl_temp", c.error, c.refusals);

  EXPECT_EQ(InstallStagedFolder(fs_, clock_, At("brl_temp/"), "brl"), c.result);
  EXPECT_EQ(testing::CountCalls(fs_.Calls(), FsOp::kRename), c.attempts);
  EXPECT_EQ(clock_.ElapsedMs(), c.elapsedMs);
  // A successful rename moves the file to the final name, while a failed one leaves the staged
  // folder untouched.
  EXPECT_EQ(Exists("brl/new.txt"), c.result == 1);
  EXPECT_EQ(Exists("brl_temp/new.txt"), c.result == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameRetryTest,
    ::testing::Values(
        RenameCase{"AccessDeniedThreeTimes", std::errc::permission_denied, 3, 0, 3, 600},
        RenameCase{"NotPermittedThreeTimes", std::errc::operation_not_permitted, 3, 0, 3, 600},
        RenameCase{"BusyTwiceThenMoved", std::errc::device_or_resource_busy, 2, 1, 3, 400},
        RenameCase{"AlreadyExistsOnceThenMoved", std::errc::file_exists, 1, 1, 2, 200},
        RenameCase{"PathNotFound", std::errc::no_such_file_or_directory, 1, 0, 1, 0},
        RenameCase{"InputOutputError", std::errc::io_error, 1, 0, 1, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Path limit --------------------------------------------------------------------------------

TEST_F(TreeOpsTest, APathBeyondTheLimitFailsTheOperationAndNothingIsTruncated) {
  // At(longFolder) is root_.size() + 1 + (209 − root_.size()) = 210 characters, and adding "/"
  // plus the 60-character name gives 271, past the 259-character limit.
  const std::string longFolder(209 - root_.size(), 'd');  // At(longFolder) has 210 characters
  const std::string longName(60, 'n');                    // and one more level has 271

  MakeFile(longFolder + "/" + longName);
  // Joining the child path fails, so nothing is removed and the file stays.
  EXPECT_EQ(DeleteTree(fs_, At(longFolder)), 0);
  EXPECT_TRUE(Exists(longFolder + "/" + longName));
  stdfs::remove_all(At(longFolder));

  MakeFile("src/" + longName, "x");
  // The 210-character destination folder can still be created, but the 271-character path of the
  // file fails before any CopyFile.
  EXPECT_EQ(CopyTree(fs_, clock_, At("src"), At(longFolder)), 0);
  EXPECT_THAT(Tree(longFolder), IsEmpty());
  EXPECT_EQ(testing::CountCalls(fs_.Calls(), FsOp::kCopyFile), 0u);

  MakeFile(longFolder + "/s/new.txt");
  // The final folder path would be 271 characters, so the install fails before any rename and the
  // staged folder stays.
  EXPECT_EQ(InstallStagedFolder(fs_, clock_, At(longFolder + "/s"), longName), 0);
  EXPECT_TRUE(Exists(longFolder + "/s/new.txt"));
  EXPECT_EQ(testing::CountCalls(fs_.Calls(), FsOp::kRename), 0u);
}

}  // namespace
}  // namespace vantel3
