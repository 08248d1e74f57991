// Unpacking a downloaded zip: a package comes out whole and private, and a hostile or
// damaged archive is refused with one line and writes nothing outside its folder.
#include "platform/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/platform_test_dir.h"
#include "platform/zip_test_support.h"

namespace vantel3 {
namespace {

// Packs one folder entry and two files, unpacks them with default limits and checks their contents
// and permission bits.
TEST(ZipArchiveTest, UnpacksFoldersAndFilesPrivately) {
  PlatformTestDir dir;
  const std::string zip = (dir / "package.zip").string();
  // The AE_IFDIR entry makes an explicit folder; data and locale have no entries and exist only
  // through the file paths.
  WriteTestZip(zip, {{"vantel3/", "", AE_IFDIR},
                     {"vantel3/data/version.bin", "VTL-bytes"},
                     {"vantel3/data/locale/en.txt", std::string(100000, 'x')}});
  std::filesystem::create_directory(dir / "out");
  std::string error;
  ASSERT_EQ(UnpackZip(zip, (dir / "out").string(), {}, error), 1) << error;
  EXPECT_EQ(ReadTestFile(dir / "out/vantel3/data/version.bin"), "VTL-bytes");
  EXPECT_EQ(ReadTestFile(dir / "out/vantel3/data/locale/en.txt").size(), 100000u);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out/vantel3/data").c_str(), &st), 0);
  // vantel3/data has no entry of its own, so this checks that implied folders are also made 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "out/vantel3/data/version.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each archive is refused with one line that names it and the reason; nothing lands beside
// the unpack folder, whatever the entry asks for.
TEST(ZipArchiveTest, RefusesHostileOversizedAndDamagedArchives) {
  // One refused archive: its entries, the limits to apply and a fragment the error must contain.
  struct Case {
    const char* what;
    std::vector<ZipTestEntry> entries;
    ZipLimits limits;
    const char* reason;
  };
  const ZipLimits normal;
  // The limits read as {maxBytes, maxEntries}: {1 << 20, 2} allows two entries, so three fail, and
  // {2 << 20, 10} allows 2 << 20 bytes, so a 3 << 20 byte file fails.
  const Case cases[] = {
      {"climbs out with ..",
       {{"data/version.bin", "v"}, {"data/../../escaped", "x"}},
       normal,
       "points outside the archive"},
      {"absolute path", {{"/tmp/escaped-vantel3-test", "x"}}, normal, "points outside the archive"},
      {"link out",
       {{"data", "..", AE_IFLNK}, {"data/escaped", "x"}},
       normal,
       "is a link or special file"},
      {"too many entries",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}},
       {1 << 20, 2},
       "more than 2 entries"},
      {"too large once unpacked",
       {{"big", std::string(3 << 20, 'z')}},
       {2 << 20, 10},
       "more than 2 MB"},
      {"an entry twice",
       {{"data/version.bin", "1"}, {"data/version.bin", "2"}},
       normal,
       "holds it twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlatformTestDir dir;
    const std::string zip = (dir / "in.zip").string();
    WriteTestZip(zip, c.entries);
    // The unpack folder sits inside box so that anything written beside it shows up as a sibling.
    std::filesystem::create_directories(dir / "box/out");
    std::string error;
    EXPECT_EQ(UnpackZip(zip, (dir / "box/out").string(), c.limits, error), 0);
    EXPECT_NE(error.find(zip), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Only the unpack folder is in the box, and nothing was written at the absolute path.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "box")) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"out"});
    // Checked in every case, though only the absolute-path entry names this file.
    EXPECT_FALSE(std::filesystem::exists("/tmp/escaped-vantel3-test"));
  }
}

TEST(ZipArchiveTest, RefusesDamagedArchivesAndFilesThatAreNoZip) {
  PlatformTestDir dir;
  const std::string good = (dir / "good.zip").string();
  std::string noise;
  // 4000 bytes from a fixed recurrence, so every run builds the same archive.
  for (unsigned i = 0, x = 1; i < 4000; ++i)
    noise += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  WriteTestZip(good, {{"data/version.bin", noise}});
  // The good archive's bytes are the source for each damaged copy below.
  const std::string bytes = ReadTestFile(good);
  struct Case {
    const char* what;
    std::string content;
  };
  std::string flipped = bytes;
  flipped[1000] = static_cast<char>(flipped[1000] ^ 0x55);  // inside the file's data
  const Case cases[] = {
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"a byte of its data changed", flipped},
      {"no zip at all", "just some text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = (dir / "bad.zip").string();
    WriteTestFile(zip, c.content);
    // Each case unpacks into its own folder named after the case, so leftovers from one case do
    // not mix with the next.
    const std::filesystem::path out = dir / c.what;
    std::filesystem::create_directory(out);
    std::string error;
    EXPECT_EQ(UnpackZip(zip, out.string(), {}, error), 0);
    // Only the archive's name is required in the error here, not a particular reason.
    EXPECT_NE(error.find(zip), std::string::npos) << error;
  }
}

TEST(ZipArchiveTest, ReadsTheShallowestEntryOfANameWithoutUnpacking) {
  PlatformTestDir dir;
  const std::string zip = (dir / "p.zip").string();
  WriteTestZip(zip, {{"x/y/z/version.bin", "too deep"},
                     {"top/data/version.bin", "deeper"},
                     {"top/version.bin", "shallow"},
                     {"top/other.bin", "other"}});
  std::string entry;
  std::string bytes;
  std::string error;
  ASSERT_EQ(ReadZipEntry(zip, "version.bin", 2, 100, entry, bytes, error), 1) << error;
  EXPECT_EQ(entry, "top/version.bin");
  EXPECT_EQ(bytes, "shallow");
  // A maxBytes of 3 keeps only the first three bytes of the entry.
  EXPECT_EQ(ReadZipEntry(zip, "version.bin", 2, 3, entry, bytes, error), 1);
  EXPECT_EQ(bytes, "sha");
  EXPECT_EQ(ReadZipEntry(zip, "missing.bin", 2, 100, entry, bytes, error), 0);
  // Once the archive is rewritten with only the too-deep entry, no match remains and 0 is
  // returned.
  WriteTestZip(zip, {{"x/y/z/version.bin", "too deep"}});
  EXPECT_EQ(ReadZipEntry(zip, "version.bin", 2, 100, entry, bytes, error), 0);
}

}  // namespace
}  // namespace vantel3
