// The Win32 file system against real folders (under Wine in CI): the behaviour the update
// relies on where Win32 differs from POSIX by nature.
#include "platform/win32/file_system.h"

#include <gtest/gtest.h>
#include <windows.h>
// <windows.h> names these as macros; the file system's methods have the same names.
#undef CreateDirectory
#undef RemoveDirectory
#undef CopyFile

#include <algorithm>
#include <string>

#include "platform/process.h"
#include "platform/win32/text.h"
#include "platform/win32/volume_source.h"

namespace vantel3 {
namespace {

// Each test gets its own fixture, so every test has a fresh Win32FileSystem and a fresh temp root
// that TearDown deletes with everything under it.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // MakeTempFolder returns 1 on success; otherwise its message is printed and the test stops
    // before root_ is used.
    ASSERT_EQ(MakeTempFolder("vantel3-win32-fs-", root_, error), 1) << error;
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup, such as a file still held open, from
    // throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(PathFromUtf8(root_), ec);
  }
  std::string At(const std::string& name) const { return root_ + "\\" + name; }

  Win32FileSystem fs_;
  std::string root_;
};

TEST_F(Win32FileSystemTest, Utf8NamesReachTheDiskAndComeBackTheSame) {
  // A non-ASCII UTF-8 name that must reach the disk through the wide calls and come back byte for
  // byte.
  const std::string folder = At("업데이트 Übung");
  ASSERT_FALSE(fs_.CreateDirectory(folder));
  // Forward slash after a backslash root: both separators must be accepted.
  ASSERT_FALSE(fs_.WriteFile(folder + "/메시지.txt", "update=업데이트\n"));
  std::vector<DirEntry> entries;
  ASSERT_FALSE(fs_.ListDirectory(root_, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "업데이트 Übung");
  EXPECT_EQ(entries[0].type, EntryType::kDirectory);
  ASSERT_FALSE(fs_.ListDirectory(folder, entries));
  // The same vector is listed into again and holds one entry, so ListDirectory replaces the
  // entries rather than appending.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "메시지.txt");
  EXPECT_EQ(entries[0].type, EntryType::kFile);
  std::string text;
  // Read back through the backslash form of the path written with a slash.
  ASSERT_FALSE(fs_.ReadFile(folder + "\\메시지.txt", 1024, text));
  EXPECT_EQ(text, "update=업데이트\n");
}

// Markers and "fa.bin" are whole files written at once: created or replaced, no sharing while
// they are written, normal attributes.
TEST_F(Win32FileSystemTest, AWholeFileIsCreatedOrReplacedWithoutSharing) {
  struct Case {
    const char* what;
    // Text the file holds before the write.
    const char* before;  // nullptr: no file
    DWORD attributesBefore;
    bool heldByReader;
    bool written;
    // Hidden, system and read-only bits the file must still carry after the write.
    DWORD keptAttributes;
  };
  const Case cases[] = {
      {"new file", nullptr, 0, false, true, 0},
      {"longer file", "a longer old content", FILE_ATTRIBUTE_NORMAL, false, true, 0},
      {"hidden file", "old", FILE_ATTRIBUTE_HIDDEN, false, true, FILE_ATTRIBUTE_HIDDEN},
      {"system file", "old", FILE_ATTRIBUTE_SYSTEM, false, true, FILE_ATTRIBUTE_SYSTEM},
      {"file another program reads", "old", FILE_ATTRIBUTE_NORMAL, true, false, 0},
  };
  // Only these three bits are compared. Bits the write itself may set, such as archive, are
  // ignored.
  constexpr DWORD kSeen = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same name in every case. The removal at the end of each case is what makes the "new
    // file" case start with no file.
    const std::string marker = At("update_go");
    const std::wstring wide = Widen(marker);
    if (c.before != nullptr) {
      ASSERT_FALSE(fs_.WriteFile(marker, c.before));
      ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), c.attributesBefore));
    }
    HANDLE reader = INVALID_HANDLE_VALUE;
    if (c.heldByReader) {
      // The reader shares read and write but not delete. The whole-file write is then expected to
      // fail and leave the old text.
      reader = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    }
    // An empty error_code means success, so !WriteFile is true exactly when the write went
    // through.
    EXPECT_EQ(!fs_.WriteFile(marker, "\x07"), c.written);
    // Closed before the read so that ReadFile can open the file.
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
    std::string text;
    ASSERT_FALSE(fs_.ReadFile(marker, 1024, text));
    EXPECT_EQ(text, c.written ? "\x07" : c.before);
    EXPECT_EQ(::GetFileAttributesW(wide.c_str()) & kSeen, c.keptAttributes);
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_FALSE(fs_.RemoveFile(marker));
  }
}

// Win32 error codes are compared with == against the portable std::errc conditions.
TEST_F(Win32FileSystemTest, ErrorsReadAsThePosixConditions) {
  ASSERT_FALSE(fs_.CreateDirectory(At("d")));
  ASSERT_FALSE(fs_.WriteFile(At("d\\f"), "x"));
  std::vector<DirEntry> entries;
  std::string text;
  EntryType type;
  EXPECT_EQ(fs_.CreateDirectory(At("d")), std::errc::file_exists);
  EXPECT_EQ(fs_.RemoveDirectory(At("d")), std::errc::directory_not_empty);
  EXPECT_EQ(fs_.RemoveFile(At("missing")), std::errc::no_such_file_or_directory);
  // A missing parent folder must read as no_such_file_or_directory too, as ENOENT does.
  EXPECT_EQ(fs_.Status(At("missing\\deeper"), type), std::errc::no_such_file_or_directory);
  EXPECT_EQ(fs_.ListDirectory(At("d\\f"), entries), std::errc::not_a_directory);
  EXPECT_EQ(fs_.ReadFile(At("d"), 10, text), std::errc::is_a_directory);
  EXPECT_EQ(fs_.CopyFile(At("d"), At("e")), std::errc::invalid_argument);
  // The failed folder copy leaves no target behind.
  EXPECT_FALSE(fs_.Exists(At("e")));
}

TEST_F(Win32FileSystemTest, RenameReplacesFilesAndEmptyFoldersButNoFullFolder) {
  ASSERT_FALSE(fs_.WriteFile(At("new"), "new"));
  ASSERT_FALSE(fs_.WriteFile(At("old"), "old"));
  ASSERT_FALSE(fs_.Rename(At("new"), At("old")));
  std::string text;
  ASSERT_FALSE(fs_.ReadFile(At("old"), 10, text));
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(fs_.Exists(At("new")));

  ASSERT_FALSE(fs_.CreateDirectory(At("staged")));
  ASSERT_FALSE(fs_.WriteFile(At("staged\\a"), "a"));
  ASSERT_FALSE(fs_.CreateDirectory(At("empty")));
  // A folder with contents replaces an empty folder, and its file moves with it.
  ASSERT_FALSE(fs_.Rename(At("staged"), At("empty")));
  EXPECT_TRUE(fs_.Exists(At("empty\\a")));

  ASSERT_FALSE(fs_.CreateDirectory(At("other")));
  // A non-empty target is refused, and both folders stay as they were.
  EXPECT_EQ(fs_.Rename(At("other"), At("empty")), std::errc::file_exists);
  EXPECT_TRUE(fs_.Exists(At("empty\\a")));
  EXPECT_TRUE(fs_.Exists(At("other")));
}

TEST_F(Win32FileSystemTest, CopyGivesContentsOnlyAndNeverDestroysItsSource) {
  // An odd length, so it is no multiple of any power-of-two buffer size and the copy ends on a
  // partial chunk.
  const std::string big(3 * 1024 * 1024 + 17, 'B');
  ASSERT_FALSE(fs_.WriteFile(At("src"), big));
  ASSERT_EQ(::SetFileAttributesW(Widen(At("src")).c_str(), FILE_ATTRIBUTE_READONLY) != 0, true);
  // The target is longer than the source, so the copy must truncate it, not only overwrite its
  // start.
  ASSERT_FALSE(fs_.WriteFile(At("dst"), std::string(10 * 1024 * 1024, 'x')));
  ASSERT_FALSE(fs_.CopyFile(At("src"), At("dst")));
  std::string text;
  ASSERT_FALSE(fs_.ReadFile(At("dst"), big.size() + 10, text));
  EXPECT_EQ(text, big);  // the longer old contents are gone
  // The copy of a read-only file is an ordinary file: it can be written over and removed.
  EXPECT_FALSE(fs_.WriteFile(At("dst"), "again"));
  EXPECT_FALSE(fs_.RemoveFile(At("dst")));

  // Copying onto itself is refused. The size check shows the source was not emptied, as opening
  // the target for writing first would do.
  EXPECT_EQ(fs_.CopyFile(At("src"), At("src")), std::errc::invalid_argument);
  ASSERT_FALSE(fs_.ReadFile(At("src"), big.size() + 10, text));
  EXPECT_EQ(text.size(), big.size());
  // A read-only file is removed as unlink(2) removes one.
  EXPECT_FALSE(fs_.RemoveFile(At("src")));
  EXPECT_FALSE(fs_.Exists(At("src")));
}

TEST_F(Win32FileSystemTest, FlushesOfFilesFoldersAndTheVolumeSucceedOnAWrittenTree) {
  ASSERT_FALSE(fs_.CreateDirectory(At("d")));
  ASSERT_FALSE(fs_.WriteFile(At("d\\f"), "data"));
  // The copy target is another written file that SyncFileSystem must flush.
  ASSERT_FALSE(fs_.CopyFile(At("d\\f"), At("d\\g")));
  EXPECT_FALSE(fs_.FlushFile(At("d\\f")));
  // The folder flush must succeed whether or not the folder can be opened for writing.
  EXPECT_FALSE(fs_.FlushFile(At("d")));
  // With or without the volume handle (administrator rights), the written files get flushed.
  EXPECT_FALSE(fs_.SyncFileSystem(At("d")));
  EXPECT_EQ(fs_.FlushFile(At("missing")), std::errc::no_such_file_or_directory);
}

TEST(Win32VolumeSourceTest, ListsDriveRootsInLetterOrder) {
  Win32VolumeSource source;
  const std::vector<Volume> volumes = source.ListVolumes();
  ASSERT_FALSE(volumes.empty());
  std::vector<std::string> roots;
  for (const Volume& v : volumes) {
    // Each root is a drive letter followed by ":\", three characters.
    ASSERT_EQ(v.root.size(), 3u) << v.root;
    EXPECT_EQ(v.root.substr(1), ":\\");
    roots.push_back(v.root);
  }
  EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
  // The system drive is there and is no removable drive.
  const auto c = std::find(roots.begin(), roots.end(), "C:\\");
  ASSERT_NE(c, roots.end());
  // roots was built in the order of volumes, so the same index finds the entry for C:.
  EXPECT_FALSE(volumes[static_cast<std::size_t>(c - roots.begin())].removable);
}

}  // namespace
}  // namespace vantel3
