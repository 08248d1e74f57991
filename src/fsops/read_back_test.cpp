/*
 * Tests the read-back check that compares a copy on the drive with its source, one file at a time
 * and across a whole folder tree. The fixture's observer collects every ReadBackRecord, so each
 * case can check the outcome, the copy path and the byte count. SmallPartsFileSystem re-splits
 * both streams into parts that do not line up, and fault injection shows which side an unreadable
 * open is charged to and where each side is read from. The tree cases copy a package by hand,
 * damage the copy, and expect the damaged file to give the last record.
 */
#include "fsops/read_back.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../tests/support/fs_call_log.h"
#include "platform/platform_test_dir.h"
#include "platform/posix/file_system.h"
#include "sim/fault_injecting_file_system.h"

namespace vantel3 {
namespace {

namespace stdfs = std::filesystem;

// Hands out each file in parts of a fixed size, different for copies (read from the medium)
// and sources, so that the comparison meets parts that do not line up.
class SmallPartsFileSystem final : public ForwardingFileSystem {
 public:
  SmallPartsFileSystem(FileSystem& target, std::size_t copyPart, std::size_t sourcePart)
      : ForwardingFileSystem(target), copyPart_(copyPart), sourcePart_(sourcePart) {}

  // The target's reader is wrapped, and the part size depends on where the read comes from:
  // kMedium marks the copy, any other source the package. An error from the target is passed on
  // unchanged, and `reader` is then left untouched.
  std::error_code OpenForReading(const Path& path, ReadSource source,
                                 std::unique_ptr<FileReader>& reader) override {
    std::unique_ptr<FileReader> inner;
    if (std::error_code ec = target().OpenForReading(path, source, inner)) return ec;
    reader = std::make_unique<Parts>(std::move(inner),
                                     source == ReadSource::kMedium ? copyPart_ : sourcePart_);
    return {};
  }

 private:
  class Parts final : public FileReader {
   public:
    Parts(std::unique_ptr<FileReader> inner, std::size_t size)
        : inner_(std::move(inner)), size_(size) {}
    // Serves the inner reader's current chunk in slices of at most size_ bytes and asks the inner
    // reader again only once that chunk is used up. For example, a 3000-byte inner chunk with
    // size_ 7 gives 428 slices of 7 bytes and one of 4. An empty inner chunk is passed on as an
    // empty slice.
    std::error_code Next(std::string_view& chunk) override {
      if (left_.empty()) {
        if (std::error_code ec = inner_->Next(left_)) return ec;
      }
      chunk = left_.substr(0, size_);
      left_.remove_prefix(chunk.size());
      return {};
    }

   private:
    std::unique_ptr<FileReader> inner_;
    std::size_t size_;
    // Points into memory the inner reader handed out, so it is used up before the inner reader is
    // asked for more.
    std::string_view left_;
  };

  std::size_t copyPart_;
  std::size_t sourcePart_;
};

// Fills the buffer with bytes that vary from one position to the next, so a changed or shifted
// byte shows up in the comparison. For example, index 1 gives 131, and index 7 gives (917 + 1) &
// 0xFF = 150.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

class ReadBackTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::vector<ReadBackRecord> records_;
  // Each ReadBackFile or ReadBackTree call reports through this observer. records_ keeps the
  // records in arrival order and is cleared between cases.
  ReadBackObserver Observer() {
    return [this](const ReadBackRecord& record) { records_.push_back(record); };
  }

  PlatformTestDir dir_;
  PosixFileSystem posix_;
};

TEST_F(ReadBackTest, FileIsTheSameOnlyWithEveryByteAndTheLengthEqual) {
  const std::string source = Pattern(3000);
  auto changed = [&](std::size_t at) {
    std::string bytes = source;
    // Inverts every bit of the byte, so it differs from the source whatever the pattern holds
    // there.
    bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string source;
    std::string copy;
    ReadBackOutcome outcome;
  };
  // Byte 35 is the first position where a 7-byte copy part and a 5-byte source part both begin (35
  // = 5 × 7 = 7 × 5), so a difference there falls exactly on a boundary of both readers.
  const Case cases[] = {
      {"equal", source, source, ReadBackOutcome::kSame},
      {"both empty", "", "", ReadBackOutcome::kSame},
      {"first byte", source, changed(0), ReadBackOutcome::kDiffers},
      {"a byte where the parts meet", source, changed(35), ReadBackOutcome::kDiffers},
      {"last byte", source, changed(2999), ReadBackOutcome::kDiffers},
      {"copy cut short", source, source.substr(0, 2999), ReadBackOutcome::kDiffers},
      {"copy longer", source, source + "x", ReadBackOutcome::kDiffers},
      {"copy empty", source, "", ReadBackOutcome::kDiffers},
      {"source empty", "", "x", ReadBackOutcome::kDiffers},
  };
  // Whole files at once, and parts of 7 and 5 bytes that never line up.
  SmallPartsFileSystem parts(posix_, 7, 5);
  // Each case runs twice: once reading whole files from the POSIX file system, and once through
  // 7-byte copy parts and 5-byte source parts.
  for (FileSystem* fs : {static_cast<FileSystem*>(&posix_), static_cast<FileSystem*>(&parts)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WriteTestFile(dir_ / "source", c.source);
      WriteTestFile(dir_ / "copy", c.copy);
      records_.clear();
      // The result is 1 only for kSame and 0 for any other outcome, and every call must produce
      // exactly one record.
      EXPECT_EQ(ReadBackFile(*fs, Path("source"), Path("copy"), Observer()),
                c.outcome == ReadBackOutcome::kSame ? 1 : 0);
      ASSERT_EQ(records_.size(), 1u);
      EXPECT_EQ(records_[0].outcome, c.outcome);
      EXPECT_EQ(records_[0].copy, Path("copy"));
      if (c.outcome == ReadBackOutcome::kSame) {
        // The byte count is only checked for equal files, because the test does not fix how far a
        // differing comparison got.
        EXPECT_EQ(records_[0].bytes, c.source.size());
      }
    }
  }
}

TEST_F(ReadBackTest, ReadErrorsOnEitherSideAreFailures) {
  WriteTestFile(dir_ / "source", "abc");
  WriteTestFile(dir_ / "copy", "abc");
  FaultInjectingFileSystem faults(posix_);
  // The fault has a count of 1, so only the first open of the copy fails. The second call then
  // opens the copy normally and runs into the one-time fault on the source instead.
  faults.AddFault(FsOp::kOpenForReading, "*/copy", std::errc::io_error, 1);
  EXPECT_EQ(ReadBackFile(faults, Path("source"), Path("copy"), Observer()), 0);
  faults.AddFault(FsOp::kOpenForReading, "*/source", std::errc::io_error, 1);
  EXPECT_EQ(ReadBackFile(faults, Path("source"), Path("copy"), Observer()), 0);
  // Missing files fail without any injected fault. By now both one-time faults are used up, so the
  // third call is charged to the copy and the fourth to the source.
  EXPECT_EQ(ReadBackFile(faults, Path("source"), Path("missing_copy"), Observer()), 0);
  EXPECT_EQ(ReadBackFile(faults, Path("missing_source"), Path("copy"), Observer()), 0);
  ASSERT_EQ(records_.size(), 4u);
  EXPECT_EQ(records_[0].outcome, ReadBackOutcome::kCopyUnreadable);
  EXPECT_EQ(records_[1].outcome, ReadBackOutcome::kSourceUnreadable);
  EXPECT_EQ(records_[2].outcome, ReadBackOutcome::kCopyUnreadable);
  EXPECT_EQ(records_[3].outcome, ReadBackOutcome::kSourceUnreadable);
  // The copy is read from the medium (a read from the cache would pass whatever reached the
  // drive), the package as it comes.
  EXPECT_EQ(testing::CountCalls(faults.Calls(), FsOp::kOpenForReading, "*/copy"), 3u);
  for (const FsCall& call : faults.Calls()) {
    if (call.op != FsOp::kOpenForReading) continue;
    const bool copy = GlobMatch("*copy", call.path.string());
    EXPECT_EQ(call.source, copy ? ReadSource::kMedium : ReadSource::kAnywhere) << call.path;
  }
}

TEST_F(ReadBackTest, TreeIsCheckedFileByFileAsCopyTreeCopiesIt) {
  const stdfs::path source = dir_ / "pkg";
  WriteTestFile(source / "a.txt", "alpha");
  WriteTestFile(source / "sub" / "b.txt", Pattern(5000));
  WriteTestFile(source / "sub" / "deeper" / "c.txt", "");
  stdfs::create_directories(source / "empty");
  // A link inside the package; no record may name it.
  stdfs::create_symlink("/etc/hostname", source / "link");  // never copied, never read
  // Reproduces by hand what a tree copy puts on the drive: the three files and the empty folder,
  // with no link.
  auto copyTree = [&] {
    stdfs::remove_all(dir_ / "copy");
    stdfs::create_directories(dir_ / "copy");
    for (const char* f : {"a.txt", "sub/b.txt", "sub/deeper/c.txt"}) {
      WriteTestFile(dir_ / "copy" / f, ReadTestFile(source / f));
    }
    stdfs::create_directories(dir_ / "copy" / "empty");
  };
  struct Case {
    const char* name;
    std::function<void()> damage;
    int result;
    // The outcome of the last file read: the damaged one ends the check (listing order
    // decides what came before); nullopt: every file read was the same.
    std::optional<ReadBackOutcome> last;
  };
  const Case cases[] = {
      {"intact", [] {}, 1, std::nullopt},
      {"extra file on the drive is not looked at",
       [&] { WriteTestFile(dir_ / "copy" / "extra", "x"); }, 1, std::nullopt},
      {"a byte deep inside",
       [&] {
         std::string bytes = ReadTestFile(dir_ / "copy" / "sub" / "b.txt");
         // Flips the lowest bit of byte 4000 of the 5000-byte file, so only that file's comparison
         // differs.
         bytes[4000] ^= 1;
         WriteTestFile(dir_ / "copy" / "sub" / "b.txt", bytes);
       },
       0, ReadBackOutcome::kDiffers},
      {"a file missing", [&] { stdfs::remove(dir_ / "copy" / "a.txt"); }, 0,
       ReadBackOutcome::kCopyUnreadable},
      {"an empty folder missing", [&] { stdfs::remove(dir_ / "copy" / "empty"); }, 0, std::nullopt},
      {"a file where a folder belongs",
       [&] {
         // The files below "sub" disappear along with it. The expectations allow only kSame
         // records in this case, so the failure does not show up as a file outcome.
         stdfs::remove_all(dir_ / "copy" / "sub");
         WriteTestFile(dir_ / "copy" / "sub", "not a folder");
       },
       0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copyTree();
    c.damage();
    records_.clear();
    // Each case starts from a fresh copy, because the damage of one case would otherwise carry
    // over into the next.
    EXPECT_EQ(ReadBackTree(posix_, source.string(), Path("copy"), Observer()), c.result);
    if (c.result == 1) {
      // One record per package file: neither the link nor an extra file on the drive produces one.
      EXPECT_EQ(records_.size(), 3u);
    }
    for (std::size_t i = 0; i < records_.size(); ++i) {
      EXPECT_EQ(records_[i].source.find("link"), std::string::npos);
      const bool last = i + 1 == records_.size();
      // Every record but the last must be kSame, and the last one carries c.last when it is set.
      EXPECT_EQ(records_[i].outcome, last && c.last ? *c.last : ReadBackOutcome::kSame);
    }
  }
}

TEST_F(ReadBackTest, MissingSourceFolderNeedsOnlyTheEmptyCopy) {
  stdfs::create_directories(dir_ / "copy");
  // A missing package folder has no files to compare, so the result depends only on whether the
  // copy folder exists, and no record is produced.
  EXPECT_EQ(ReadBackTree(posix_, Path("no-such-package-folder"), Path("copy"), Observer()), 1);
  EXPECT_EQ(ReadBackTree(posix_, Path("no-such-package-folder"), Path("nothing"), Observer()), 0);
  EXPECT_TRUE(records_.empty());
}

}  // namespace
}  // namespace vantel3
