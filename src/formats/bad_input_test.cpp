// The version-file readers on every kind of bad input from disk: malformed package version
// files, device version files that are huge, binary, unreadable or not files at all. Each ends
// with the documented defaults and leaves the file as it was; none crashes or waits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formats/device_version_file.h"
#include "formats/formats_test_support.h"
#include "formats/package_version_file.h"
#include "platform/posix/file_system.h"
#include "sim/fault_injecting_file_system.h"

namespace vantel3 {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::string Scrambled(std::string_view text) {
  std::string out;
  for (char c : text)
    out.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ kPackageVersionMask));
  return out;
}

std::string Header(uint32_t length, std::string magic = "VTL", char version = 1) {
  std::string h = magic;
  h.push_back(version);
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return h;
}

const std::string kGoodPayload = Scrambled("TARGET_VERSION:9.9.9\nBT_VERSION:bt-9\n");

// --- Package version file -------------------------------------------------------------------

// Malformed headers, lengths and payloads are in package_version_file_test.cpp, read both
// from memory and from disk.

// A payload that is valid as a file but holds nothing usable: the file counts as usable, and
// every value keeps its default.
TEST(PackageVersionPayloadTest, PayloadWithoutUsableLinesKeepsTheDefaults) {
  for (const std::string& text :
       {std::string(1024, '\0'), std::string(1024, '\n'), std::string("\r\r\r"),
        std::string(":::\nTARGET_VERSION\nVERSION:1\n BT_VERSION x\n"),
        std::string("\0TARGET_VERSION:1\n", 18),
        // a payload that was never scrambled reads as bytes without a colon
        Scrambled("TARGET_VERSION:9.9.9\nBT_VERSION:bt-9\n")}) {
    std::string target;
    std::string bt;
    EXPECT_EQ(DecodePackageVersionFile(Header(static_cast<uint32_t>(text.size())) + Scrambled(text),
                                       target, bt),
              kPackageVersionFileUsable);
    EXPECT_EQ(target, kDefaultTargetVersion);
    EXPECT_EQ(bt, kDefaultBtVersion);
  }
}

// What stands at the package file's name is not a file the reader can take.
TEST(PackageVersionNotAFileTest, FolderPipeLinkLoopAndReadErrorGiveTheDefaults) {
  TempDir dir;
  PosixFileSystem posix;
  FaultInjectingFileSystem fs(posix);
  std::filesystem::create_directory(dir.Path("folder"));
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);  // opening it for reading would wait
  std::filesystem::create_symlink("loop", dir.Path("loop"));
  WriteBytes(dir.Path("unreadable"), Header(37) + kGoodPayload);
  fs.AddFault(FsOp::kReadFile, "*/unreadable", std::errc::io_error);
  for (const char* name : {"folder", "pipe", "loop", "unreadable", "missing"}) {
    std::string target = "old";
    std::string bt = "old";
    ReadPackageVersionFile(fs, dir.Path(name), target, bt);
    EXPECT_EQ(target, kDefaultTargetVersion) << name;
    EXPECT_EQ(bt, kDefaultBtVersion) << name;
  }
}

// --- Device version file --------------------------------------------------------------------

constexpr const char* kPackageBt = "030108-002-251124-114355";

struct DeviceOutcome {
  int32_t btUpdateNeeded = -1;
  int32_t btUpdateOverUsb = -1;
  int32_t versionFile2Found = -1;
  int rewritten = -1;
};

class BadDeviceVersionFileTest : public ::testing::Test {
 protected:
  DeviceOutcome Run(FileSystem& fs) {
    DeviceOutcome o;
    ReadDeviceVersionFile(fs, root_, kPackageBt, o.btUpdateNeeded, o.btUpdateOverUsb,
                          o.versionFile2Found);
    o.rewritten = RewriteDeviceVersionDf(fs, root_);
    return o;
  }
  void ExpectNothingUsable(const DeviceOutcome& o) {
    EXPECT_EQ(o.btUpdateNeeded, 1);
    EXPECT_EQ(o.btUpdateOverUsb, 1);
    EXPECT_EQ(o.versionFile2Found, 1);
    EXPECT_EQ(o.rewritten, 0);
    EXPECT_FALSE(
        std::filesystem::exists(dir_.Path(std::string(kVersionFileRu3rGen2) + kRewriteTempSuffix)));
  }

  TempDir dir_;
  const std::string root_ = dir_.Root();
  const std::filesystem::path file_ = dir_.Path(kVersionFileRu3rGen2);
  PosixFileSystem posix_;
  FaultInjectingFileSystem fs_{posix_};
};

// Notes the largest part of a file any single read asked for, and how many bytes all reads
// handed back.
class ReadSizeFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::error_code ReadFile(const Path& path, std::size_t maxBytes, std::string& out) override {
    largestAsked = std::max(largestAsked, maxBytes);
    const std::error_code ec = target().ReadFile(path, maxBytes, out);
    bytesRead += out.size();
    return ec;
  }
  std::size_t largestAsked = 0;
  std::size_t bytesRead = 0;
};

// A 10 MiB file, even one whose first bytes are a good version file, is read no further than
// just past the limit and not rewritten.
TEST_F(BadDeviceVersionFileTest, HugeFileIsNeitherReadInFullNorRewritten) {
  std::string huge = "{\"bt\":\"vt-bt-000000\",\"df\":\"uart\"}\r\n";
  huge.resize(10 << 20, ' ');
  WriteBytes(file_, huge);
  ReadSizeFileSystem sizes(fs_);
  ExpectNothingUsable(Run(sizes));
  EXPECT_EQ(ReadBytes(file_), huge);
  EXPECT_LE(sizes.largestAsked, kMaxDeviceVersionFileBytes + 1);
  // The decision and the rewrite each read it once at most.
  EXPECT_LE(sizes.bytesRead, 2 * (kMaxDeviceVersionFileBytes + 1));
}

// Random bytes without a double quote, so that they hold no "bt" or "df" member of their
// own: the file is found but nothing in it is usable (both decisions stay 1), and it is
// rewritten exactly when a "df" member was put into it, which then reads "uart".
TEST_F(BadDeviceVersionFileTest, BinaryFilesGiveTheDefaultDecisionAndRewriteOnlyTheirDf) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string bytes(1 + random() % 4096, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(random());
      if (c == '"') c = '\'';
    }
    const bool withDf = round % 2 == 1;
    if (withDf) bytes.insert(random() % bytes.size(), "\"df\":\"usb\"");
    WriteBytes(file_, bytes);
    const DeviceOutcome o = Run(fs_);
    EXPECT_EQ(o.btUpdateNeeded, 1);
    EXPECT_EQ(o.btUpdateOverUsb, 1);
    EXPECT_EQ(o.versionFile2Found, 1);
    EXPECT_EQ(o.rewritten, withDf ? 1 : 0);
    const std::string after = ReadBytes(file_);
    if (withDf) {
      EXPECT_NE(after.find("\"df\":\"uart\""), std::string::npos);
      EXPECT_EQ(after.find("\"df\":\"usb\""), std::string::npos);
    } else {
      EXPECT_EQ(after, bytes);
    }
  }
}

// A read error, a pipe, a folder or a link loop at the file's name: nothing usable, nothing
// written, no wait.
TEST_F(BadDeviceVersionFileTest, UnreadableFilesEndQuietlyAndStayAsTheyWere) {
  const std::string good = "{\"bt\":\"vt-bt-000000\",\"df\":\"usb\"}\r\n";
  WriteBytes(file_, good);
  const int fault = fs_.AddFault(FsOp::kReadFile, "*/ru3r_ver2", std::errc::io_error);
  ExpectNothingUsable(Run(fs_));
  EXPECT_EQ(ReadBytes(file_), good);
  fs_.RemoveFault(fault);

  std::filesystem::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  ExpectNothingUsable(Run(fs_));
  EXPECT_TRUE(std::filesystem::is_fifo(file_));

  std::filesystem::remove(file_);
  std::filesystem::create_directory(file_);
  ExpectNothingUsable(Run(fs_));
  EXPECT_TRUE(std::filesystem::is_directory(file_));

  std::filesystem::remove(file_);
  std::filesystem::create_symlink(kVersionFileRu3rGen2, file_);
  ExpectNothingUsable(Run(fs_));
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
}

}  // namespace
}  // namespace vantel3
