/*
 * Runs PosixFileSystem against a real folder tree rebuilt by the fixture for each test, and
 * against /proc, /dev/null and the page cache where the behaviour depends on them. Plain calls are
 * checked for their results, and a table of failing calls is checked for the exact std::errc each
 * gives. Each failing case must also leave the tree as it was. The reader tests look at the page
 * cache through mincore and at access times through stat. Buffer sharing is tested by keeping two
 * readers open at once.
 */
#include "platform/posix/file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

using NamedType = std::pair<std::string, EntryType>;

// Pairs name and type so UnorderedElementsAre can compare both at once, since readdir gives
// entries in no fixed order.
std::vector<NamedType> NamedTypes(const std::vector<DirEntry>& entries) {
  std::vector<NamedType> result;
  for (const DirEntry& entry : entries) result.emplace_back(entry.name, entry.type);
  return result;
}

// A small tree in a temp folder:
//   file.txt ("hello"), empty/, full/inner.txt, link-to-dir -> full, dangling -> nowhere
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestFile(dir_ / "file.txt", "hello");
    fs::create_directory(dir_ / "empty");
    WriteTestFile(dir_ / "full/inner.txt", "inner");
    // The link target is relative, so it resolves to the sibling "full"; "nowhere" never exists,
    // which lets the tests tell lstat-based calls from ones that follow links.
    fs::create_directory_symlink("full", dir_ / "link-to-dir");
    fs::create_symlink("nowhere", dir_ / "dangling");
  }
  Path P(std::string_view name) const { return dir_ / name; }

  PlatformTestDir dir_;
  PosixFileSystem files_;
};

// Exists and Status use lstat, so a dangling link exists and a link to a folder is a symlink, not
// a directory.
TEST_F(PosixFileSystemTest, ExistsAndStatusSeeLinksThemselves) {
  EXPECT_TRUE(files_.Exists(P("file.txt")));
  EXPECT_TRUE(files_.Exists(P("dangling")));
  EXPECT_FALSE(files_.Exists(P("missing")));
  struct Case {
    const char* name;
    EntryType type;
  };
  for (const Case& c :
       {Case{"file.txt", EntryType::kFile}, Case{"empty", EntryType::kDirectory},
        Case{"link-to-dir", EntryType::kSymlink}, Case{"dangling", EntryType::kSymlink}}) {
    EntryType type = EntryType::kOther;
    EXPECT_FALSE(files_.Status(P(c.name), type)) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  EntryType type = EntryType::kOther;
  EXPECT_EQ(files_.Status(P("missing"), type), std::errc::no_such_file_or_directory);
  // Starts as kFile so the check proves Status overwrote it; a character device maps to kOther in
  // TypeOf.
  EntryType device = EntryType::kFile;
  EXPECT_FALSE(files_.Status("/dev/null", device));
  EXPECT_EQ(device, EntryType::kOther);
}

// The listing must leave out "." and "..", and link-to-dir must come back as a symlink even though
// it points to a folder.
TEST_F(PosixFileSystemTest, ListDirectoryGivesEveryEntryWithItsOwnType) {
  std::vector<DirEntry> entries;
  ASSERT_FALSE(files_.ListDirectory(dir_.path(), entries));
  EXPECT_THAT(NamedTypes(entries),
              UnorderedElementsAre(NamedType{"file.txt", EntryType::kFile},
                                   NamedType{"empty", EntryType::kDirectory},
                                   NamedType{"full", EntryType::kDirectory},
                                   NamedType{"link-to-dir", EntryType::kSymlink},
                                   NamedType{"dangling", EntryType::kSymlink}));
  ASSERT_FALSE(files_.ListDirectory(P("empty"), entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(PosixFileSystemTest, ListDirectoryFailureLeavesNoEntries) {
  // Preset with a stale entry to prove the method clears the vector even when the open itself
  // fails (O_DIRECTORY on a file gives ENOTDIR).
  std::vector<DirEntry> entries = {{"stale", EntryType::kFile}};
  EXPECT_EQ(files_.ListDirectory(P("file.txt"), entries), std::errc::not_a_directory);
  EXPECT_TRUE(entries.empty());
  entries = {{"stale", EntryType::kFile}};
  EXPECT_EQ(files_.ListDirectory(P("missing"), entries), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(entries.empty());
}

// Every operation's refusals, each on the same tree; what was there is still there afterwards.
struct ErrorCase {
  const char* name;
  // Takes the file system and the tree's root, so every case can sit in one table and act on the
  // fixture's own tree.
  std::function<std::error_code(PosixFileSystem&, const fs::path&)> call;
  std::errc expected;
};
// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

const ErrorCase kErrors[] = {
    {"CreateDirectoryOnFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.CreateDirectory(d / "empty"); },
     std::errc::file_exists},
    {"CreateDirectoryOnFile",
     [](PosixFileSystem& f, const fs::path& d) { return f.CreateDirectory(d / "file.txt"); },
     std::errc::file_exists},
    {"CreateDirectoryOnDanglingLink",
     [](PosixFileSystem& f, const fs::path& d) { return f.CreateDirectory(d / "dangling"); },
     std::errc::file_exists},
    {"CreateDirectoryWithoutParent",
     [](PosixFileSystem& f, const fs::path& d) { return f.CreateDirectory(d / "missing/sub"); },
     std::errc::no_such_file_or_directory},
    {"RemoveDirectoryNotEmpty",
     [](PosixFileSystem& f, const fs::path& d) { return f.RemoveDirectory(d / "full"); },
     std::errc::directory_not_empty},
    {"RemoveDirectoryOnFile",
     [](PosixFileSystem& f, const fs::path& d) { return f.RemoveDirectory(d / "file.txt"); },
     std::errc::not_a_directory},
    {"RemoveFileOnFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.RemoveFile(d / "empty"); },
     std::errc::is_a_directory},
    {"RemoveFileMissing",
     [](PosixFileSystem& f, const fs::path& d) { return f.RemoveFile(d / "missing"); },
     std::errc::no_such_file_or_directory},
    {"RenameOverNonEmptyFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.Rename(d / "empty", d / "full"); },
     std::errc::file_exists},
    {"RenameFileOverFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.Rename(d / "file.txt", d / "empty"); },
     std::errc::is_a_directory},
    {"RenameMissing",
     [](PosixFileSystem& f, const fs::path& d) { return f.Rename(d / "missing", d / "x"); },
     std::errc::no_such_file_or_directory},
    {"CopyFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.CopyFile(d / "full", d / "copy"); },
     std::errc::invalid_argument},
    {"CopyMissing",
     [](PosixFileSystem& f, const fs::path& d) { return f.CopyFile(d / "missing", d / "copy"); },
     std::errc::no_such_file_or_directory},
    {"CopyOntoFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.CopyFile(d / "file.txt", d / "empty"); },
     std::errc::is_a_directory},
    // Copying a file onto itself would empty it.
    {"CopyOntoItself",
     [](PosixFileSystem& f, const fs::path& d) {
       // "." makes a second name for the same file, so only CopyFile's device and inode comparison
       // can refuse it, and it does so before any truncation.
       return f.CopyFile(d / "file.txt", d / "." / "file.txt");
     },
     std::errc::invalid_argument},
    {"CopyOntoAHardLinkOfItself",
     [](PosixFileSystem& f, const fs::path& d) {
       // A hard link is the same inode under another name; the extra "hard" entry is not among the
       // things checked afterwards.
       fs::create_hard_link(d / "file.txt", d / "hard");
       return f.CopyFile(d / "hard", d / "file.txt");
     },
     std::errc::invalid_argument},
    {"ReadFolder",
     [](PosixFileSystem& f, const fs::path& d) {
       std::string out = "stale";
       auto ec = f.ReadFile(d / "full", 100, out);
       // The error only counts if the output was also cleared, so leftover "stale" text turns the
       // case into a failure.
       return out.empty() ? ec : std::error_code();
     },
     std::errc::is_a_directory},
    {"ReadMissing",
     [](PosixFileSystem& f, const fs::path& d) {
       std::string out = "stale";
       auto ec = f.ReadFile(d / "missing", 100, out);
       return out.empty() ? ec : std::error_code();
     },
     std::errc::no_such_file_or_directory},
    {"WriteIntoMissingFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.WriteFile(d / "missing/x", "x"); },
     std::errc::no_such_file_or_directory},
    {"WriteOntoFolder",
     [](PosixFileSystem& f, const fs::path& d) { return f.WriteFile(d / "empty", "x"); },
     std::errc::is_a_directory},
    {"FlushMissing",
     [](PosixFileSystem& f, const fs::path& d) { return f.FlushFile(d / "missing"); },
     std::errc::no_such_file_or_directory},
    {"SyncMissing",
     [](PosixFileSystem& f, const fs::path& d) { return f.SyncFileSystem(d / "missing"); },
     std::errc::no_such_file_or_directory},
};

class PosixFileSystemErrorTest : public PosixFileSystemTest,
                                 public ::testing::WithParamInterface<ErrorCase> {};

// Besides the error code, no case may have touched the tree or created "copy". CopyOntoFolder, for
// one, fails at the O_WRONLY open of a folder, after the source was already opened.
TEST_P(PosixFileSystemErrorTest, FailsWithTheErrorAndChangesNothing) {
  EXPECT_EQ(GetParam().call(files_, dir_.path()), GetParam().expected);
  EXPECT_EQ(ReadTestFile(P("file.txt")), "hello");
  EXPECT_EQ(ReadTestFile(P("full/inner.txt")), "inner");
  EXPECT_TRUE(fs::is_directory(P("empty")));
  EXPECT_TRUE(fs::is_empty(P("empty")));
  EXPECT_FALSE(fs::exists(P("copy")));
}

// Case names become test names, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Operations, PosixFileSystemErrorTest, ::testing::ValuesIn(kErrors),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PosixFileSystemTest, CreateAndRemoveFoldersAndFiles) {
  ASSERT_FALSE(files_.CreateDirectory(P("new")));
  EXPECT_TRUE(fs::is_directory(P("new")));
  EXPECT_FALSE(files_.RemoveDirectory(P("new")));
  EXPECT_FALSE(fs::exists(P("new")));
  EXPECT_FALSE(files_.RemoveFile(P("file.txt")));
  EXPECT_FALSE(fs::exists(P("file.txt")));
  // Removing a link leaves what it points to.
  EXPECT_FALSE(files_.RemoveFile(P("link-to-dir")));
  // symlink_status is needed because exists on a path follows the link, and the target "full" is
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("link-to-dir"))));
  EXPECT_EQ(ReadTestFile(P("full/inner.txt")), "inner");
  EXPECT_FALSE(files_.RemoveFile(P("dangling")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("dangling"))));
}

// Renaming onto an existing file replaces it whole; no tail of the longer old content may remain.
TEST_F(PosixFileSystemTest, RenameMovesAndReplacesAFile) {
  WriteTestFile(P("old.txt"), "a much longer old content");
  ASSERT_FALSE(files_.Rename(P("file.txt"), P("old.txt")));
  EXPECT_FALSE(fs::exists(P("file.txt")));
  EXPECT_EQ(ReadTestFile(P("old.txt")), "hello");
  ASSERT_FALSE(files_.Rename(P("full"), P("moved")));
  EXPECT_EQ(ReadTestFile(P("moved/inner.txt")), "inner");
}

// The destination is non-empty, so CopyFile truncates it; "hello" is 5 bytes, and any byte beyond
// that would be left over from the old file.
TEST_F(PosixFileSystemTest, CopyReplacesALongerFileWithExactlyTheSource) {
  WriteTestFile(P("target.txt"), "a much longer old content");
  ASSERT_FALSE(files_.CopyFile(P("file.txt"), P("target.txt")));
  EXPECT_EQ(ReadTestFile(P("target.txt")), "hello");
  EXPECT_EQ(ReadTestFile(P("file.txt")), "hello");
}

TEST_F(PosixFileSystemTest, CopyCopiesALargeFileByteForByte) {
  // Three MiB plus 17 bytes is more than the 1 MiB buffer of the read/write fallback, so that path
  // loops and ends on a partial buffer. The pattern changes with position, so a misplaced part
  // would not match.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  WriteTestFile(P("big.bin"), big);
  ASSERT_FALSE(files_.CopyFile(P("big.bin"), P("big-copy.bin")));
  EXPECT_TRUE(ReadTestFile(P("big-copy.bin")) == big);
}

// copy_file_range answers 0 at once here with nothing copied, so offload becomes false and
// CopyFile starts again with read/write.
TEST_F(PosixFileSystemTest, CopyTakesTheContentOfFilesThatReportNoSize) {
  // /proc files say they are empty; their content is only known by reading them.
  ASSERT_FALSE(files_.CopyFile("/proc/version", P("version")));
  std::string version;
  ASSERT_FALSE(files_.ReadFile("/proc/version", 1 << 20, version));
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(ReadTestFile(P("version")), version);
}

// Traces: with maxBytes 200000 the first guess is the size, 100000, and filling it grows the
// buffer to min(200000, 200064). The next read returns 0, so the result is cut back to 100000.
// With maxBytes 0 the loop never runs, and the result is empty.
TEST_F(PosixFileSystemTest, ReadFileStopsAtMaxBytes) {
  std::string big(100000, 'x');
  // The last byte kept at maxBytes 50000 is index 49999, so out.back() shows that the cut fell in
  // the right place.
  big[49999] = 'y';
  WriteTestFile(P("big.txt"), big);
  struct Case {
    std::string path;
    std::size_t maxBytes;
    std::size_t expectedSize;
  };
  for (const Case& c : {Case{P("big.txt"), 50000, 50000}, Case{P("big.txt"), 0, 0},
                        Case{P("big.txt"), 200000, 100000}, Case{P("file.txt"), 5, 5},
                        Case{"/proc/self/mountinfo", 10, 10}}) {
    std::string out = "stale";
    ASSERT_FALSE(files_.ReadFile(c.path, c.maxBytes, out)) << c.path << " " << c.maxBytes;
    EXPECT_EQ(out.size(), c.expectedSize) << c.path << " " << c.maxBytes;
  }
  std::string out;
  ASSERT_FALSE(files_.ReadFile(P("big.txt"), 50000, out));
  EXPECT_EQ(out.back(), 'y');
  // A /proc file larger than one read comes in whole.
  ASSERT_FALSE(files_.ReadFile("/proc/self/maps", 1 << 24, out));
  EXPECT_GT(out.size(), 4096u);
  EXPECT_EQ(out.back(), '\n');
}

TEST_F(PosixFileSystemTest, WriteFileCreatesOrTruncates) {
  // The same write is done twice to check that O_TRUNC rewrites an existing file; the empty write
  // then shows that truncation alone empties one.
  ASSERT_FALSE(files_.WriteFile(P("new.bin"), std::string_view("\x07", 1)));
  EXPECT_EQ(ReadTestFile(P("new.bin")), "\x07");
  ASSERT_FALSE(files_.WriteFile(P("new.bin"), std::string_view("\x07", 1)));
  EXPECT_EQ(ReadTestFile(P("new.bin")), "\x07");
  ASSERT_FALSE(files_.WriteFile(P("file.txt"), ""));
  EXPECT_EQ(fs::file_size(P("file.txt")), 0u);
}

// Both calls open read-only, which works on folders too, so fsync and syncfs accept directory
// paths.
TEST_F(PosixFileSystemTest, FlushAndSyncSucceedOnFilesAndFolders) {
  EXPECT_FALSE(files_.FlushFile(P("file.txt")));
  EXPECT_FALSE(files_.FlushFile(P("full")));
  EXPECT_FALSE(files_.FlushFile(dir_.path()));
  EXPECT_FALSE(files_.SyncFileSystem(P("file.txt")));
  EXPECT_FALSE(files_.SyncFileSystem(dir_.path()));
}

// Pages of `path` held in the page cache (mincore on a mapping of the file).
std::size_t ResidentPages(const Path& path, std::size_t size) {
  // The mapping keeps the file referenced, so the descriptor can be closed right after mmap. On
  // failure the result is the largest size_t, which never equals zero.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return static_cast<std::size_t>(-1);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return static_cast<std::size_t>(-1);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // One status byte per page, rounded up; for 3 MiB with 4 KiB pages that is 768 bytes, and bit 0
  // of each byte says whether the page is resident.
  std::vector<unsigned char> resident((size + page - 1) / page);
  std::size_t count = 0;
  if (::mincore(map, size, resident.data()) == 0) {
    for (unsigned char r : resident) count += r & 1;
  }
  ::munmap(map, size);
  return count;
}

std::string ReadAll(FileReader& reader) {
  std::string all;
  std::string_view chunk;
  while (!reader.Next(chunk) && !chunk.empty()) all.append(chunk);
  return all;
}

TEST_F(PosixFileSystemTest, ReadFromTheMediumDropsTheCachedCopyFirst) {
  // On tmpfs the cache is the medium itself: nothing can be dropped there.
  struct statfs st;
  // On tmpfs the cache is the medium, so nothing can be dropped there.
  if (::statfs(dir_.path().c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC) {
    GTEST_SKIP() << "the temp folder is on tmpfs";
  }
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  WriteTestFile(dir_ / "image.bin", bytes);
  // Flushed first because DONTNEED drops only clean pages; ReadFile then fills the cache, so the
  // drop that follows can be seen.
  ASSERT_FALSE(files_.FlushFile(P("image.bin")));
  std::string cached;
  ASSERT_FALSE(files_.ReadFile(P("image.bin"), bytes.size(), cached));
  ASSERT_GT(ResidentPages(P("image.bin"), bytes.size()), 0u);

  std::unique_ptr<FileReader> reader;
  ASSERT_FALSE(files_.OpenForReading(P("image.bin"), ReadSource::kMedium, reader));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ResidentPages(P("image.bin"), bytes.size()), 0u) << "the read would hit the cache";
  EXPECT_EQ(ReadAll(*reader), bytes);
  reader.reset();
  // The reader's destructor advises DONTNEED again, so the pages it read must be gone as well.
  EXPECT_EQ(ResidentPages(P("image.bin"), bytes.size()), 0u) << "the check left its read cached";

  // A kAnywhere reader drops nothing and must still read the same bytes.
  ASSERT_FALSE(files_.OpenForReading(P("image.bin"), ReadSource::kAnywhere, reader));
  EXPECT_EQ(ReadAll(*reader), bytes);
}

TEST_F(PosixFileSystemTest, OpenForReadingTakesOnlyRegularFiles) {
  std::unique_ptr<FileReader> reader;
  EXPECT_EQ(files_.OpenForReading(P("missing"), ReadSource::kMedium, reader),
            std::errc::no_such_file_or_directory);
  // A folder opens read-only, so the refusal comes from fstat; reader was reset at entry and is
  // only set on success, so it stays null.
  EXPECT_EQ(files_.OpenForReading(P("empty"), ReadSource::kMedium, reader),
            std::errc::is_a_directory);
  EXPECT_EQ(reader, nullptr);
  ASSERT_FALSE(files_.OpenForReading(P("full/inner.txt"), ReadSource::kMedium, reader));
  EXPECT_EQ(ReadAll(*reader), "inner");
  std::string_view chunk = "x";
  // done_ is already set, so Next returns an empty part without calling read.
  EXPECT_FALSE(reader->Next(chunk));  // after the end: empty, no error
  EXPECT_TRUE(chunk.empty());
}

// A check of a copy changes nothing on the drive: reading from the medium leaves the file's
// access time as it was (else the next flush of the drive writes every checked file again).
TEST_F(PosixFileSystemTest, ReadFromTheMediumLeavesTheAccessTimeAlone) {
  WriteTestFile(dir_ / "copy.bin", std::string(10000, 'c'));
  ASSERT_FALSE(files_.FlushFile(P("copy.bin")));
  // An access time older than the last change: any read that updates access times updates
  // this one (relatime included).
  const auto setOldAccessTime = [&] {
    // Sets the access time to 1000000 seconds and leaves the modification time as it is
    // (UTIME_OMIT), so the access time is older than the change.
    const timespec times[2] = {{1000000, 0}, {0, UTIME_OMIT}};
    return ::utimensat(AT_FDCWD, P("copy.bin").c_str(), times, 0) == 0;
  };
  const auto accessTime = [&] {
    struct stat st {};
    (void)::stat(P("copy.bin").c_str(), &st);
    return st.st_atim.tv_sec;
  };
  const auto readAll = [&](ReadSource source) {
    std::unique_ptr<FileReader> reader;
    if (files_.OpenForReading(P("copy.bin"), source, reader)) return std::string();
    return ReadAll(*reader);
  };
  ASSERT_TRUE(setOldAccessTime());
  EXPECT_EQ(readAll(ReadSource::kAnywhere).size(), 10000u);
  // A plain read is tried first; if even that leaves the time alone, the mount does not update
  // access times, and the test has nothing to show.
  if (accessTime() == 1000000) GTEST_SKIP() << "this file system does not update access times";

  ASSERT_TRUE(setOldAccessTime());
  EXPECT_EQ(readAll(ReadSource::kMedium).size(), 10000u);
  // The test owns the file, so the O_NOATIME open is allowed and the read must not move the time.
  EXPECT_EQ(accessTime(), 1000000) << "the check wrote the copy's access time";
}

// A reader's part stays as it was until that reader's next call, whatever other readers do
// meanwhile: a check holds a part of the copy and a part of its source at once, and two
// parts read into one buffer would always compare equal. The second round reads with the
// buffers the first round's readers left behind.
TEST_F(PosixFileSystemTest, ReadersOpenAtOnceEachKeepTheirOwnParts) {
  // 300 KiB spans several 64 KiB parts; the second file is 1000 bytes longer, so one reader
  // reaches its end while the other is still reading.
  std::string first(300 << 10, '\0');
  std::string second(first.size() + 1000, '\0');
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7 + i / 4096);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 13 + 1);
  WriteTestFile(dir_ / "first.bin", first);
  WriteTestFile(dir_ / "second.bin", second);
  // Synced so that the kMedium reader's DONTNEED has clean pages to drop.
  ASSERT_FALSE(files_.SyncFileSystem(dir_.path()));
  // Round 1 gets the buffers that ReadBuffers kept from round 0's readers, which are destroyed at
  // the end of each round.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<FileReader> copy;
    std::unique_ptr<FileReader> source;
    ASSERT_FALSE(files_.OpenForReading(P("first.bin"), ReadSource::kMedium, copy));
    ASSERT_FALSE(files_.OpenForReading(P("second.bin"), ReadSource::kAnywhere, source));
    std::string fromCopy;
    std::string fromSource;
    std::string_view copyPart = "x";
    std::string_view sourcePart = "x";
    // A reader past its end keeps returning an empty part, so the loop runs until both parts are
    // empty.
    while (!copyPart.empty() || !sourcePart.empty()) {
      ASSERT_FALSE(copy->Next(copyPart));
      ASSERT_FALSE(source->Next(sourcePart));
      // Both parts are taken only after both calls.
      fromCopy.append(copyPart);
      fromSource.append(sourcePart);
    }
    EXPECT_TRUE(fromCopy == first) << "the copy's parts were overwritten";
    EXPECT_TRUE(fromSource == second) << "the source's parts were overwritten";
  }
}

}  // namespace
}  // namespace vantel3
