/*
 * Checks the package version file format end to end. MakeFile builds files byte by byte: a
 * three-byte magic, a format byte, a four-byte little-endian payload length, then the payload
 * XORed with kPackageVersionMask. Each parameterized case goes to ParsePackageVersionFile, to
 * DecodePackageVersionFile and, through a real temporary file, to ReadPackageVersionFile, and all
 * three must give the same two values. Every file the reader cannot use yields both defaults and a
 * decoded 0. Further tests bound how much of a large file is read, and check that
 * EncodePackageVersionFile writes exactly what MakeFile builds and refuses values that would not
 * read back.
 */
#include "formats/package_version_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/formats_test_support.h"
#include "platform/native_file_system.h"

namespace vantel3 {
namespace {

using testing::TempDir;

// XOR is its own inverse, so the same function scrambles the payload and can scramble a magic to
// build an unreadable header.
std::string Scramble(std::string_view plain) {
  std::string out;
  for (char c : plain)
    out.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ kPackageVersionMask));
  return out;
}

// A file with the given plain payload; the length field, magic and format can be forced.
std::string MakeFile(std::string_view payload, int64_t lengthField = -1,
                     std::string_view magic = "VTL", char format = 1) {
  // -1 means the payload's true size. Any other value is forced into the field, cut to 32 bits, so
  // 0xFFFFFFFF stays all ones.
  const auto length =
      static_cast<uint32_t>(lengthField < 0 ? static_cast<int64_t>(payload.size()) : lengthField);
  std::string file(magic);
  file.push_back(format);
  // Least significant byte first: 37 gives 25 00 00 00 in hex, while 37 << 24 gives 00 00 00 25,
  // which the LengthBigEndian case uses to show the other byte order is refused.
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return file + Scramble(payload);
}

// Pads with blanks to an exact size, so the 1024 and 1025 cases differ by one byte of payload.
std::string PaddedPayload(std::string_view text, std::size_t size) {
  std::string payload(text);
  payload.resize(size, ' ');
  return payload;
}

struct ParseCase {
  const char* name;
  std::string file;
  std::string target;
  std::string bt;
  // The flags DecodePackageVersionFile is expected to return; 0 for a file it cannot use.
  int decoded;
};

// kUsable alone means a well-formed file whose payload set neither value.
constexpr int kUsable = kPackageVersionFileUsable;
constexpr int kBoth = kPackageVersionFileUsable | kPackageVersionHasTarget | kPackageVersionHasBt;
constexpr int kTargetOnly = kPackageVersionFileUsable | kPackageVersionHasTarget;
constexpr int kBtOnly = kPackageVersionFileUsable | kPackageVersionHasBt;
// 37 bytes, both lines.
const std::string kGoodPayload = "TARGET_VERSION:9.9.9\nBT_VERSION:bt-9\n";
const std::string kDefTarget = kDefaultTargetVersion;
const std::string kDefBt = kDefaultBtVersion;

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class ParsePackageVersionFileTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePackageVersionFileTest, GivesTheFileValuesOrTheDefaults) {
  const ParseCase& c = GetParam();
  // Stale starting values prove that every outcome overwrites both strings, the failures with the
  // defaults.
  std::string target = "stale";
  std::string bt = "stale";
  ParsePackageVersionFile(c.file, target, bt);
  EXPECT_EQ(target, c.target);
  EXPECT_EQ(bt, c.bt);

  // Reset, since the parse above already wrote the expected values.
  target = bt = "stale";
  EXPECT_EQ(DecodePackageVersionFile(c.file, target, bt), c.decoded);
  EXPECT_EQ(target, c.target);
  EXPECT_EQ(bt, c.bt);
}

// The boundaries: a length of 1024 is accepted and 1025 refused even with every byte present. A
// payload one byte short of its length fails as a whole, and bytes after the payload are ignored.
// A zero byte ends the text; at the payload's start it leaves a usable file with no values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePackageVersionFileTest,
    ::testing::Values(
        ParseCase{"BothLines", MakeFile("TARGET_VERSION:3.6.0\nBT_VERSION:040000-001\n"), "3.6.0",
                  "040000-001", kBoth},
        ParseCase{"EmptyInput", "", kDefTarget, kDefBt, 0},
        ParseCase{"OneByte", "V", kDefTarget, kDefBt, 0},
        ParseCase{"ShortHeader", MakeFile("").substr(0, 7), kDefTarget, kDefBt, 0},
        ParseCase{"HeaderOnly", MakeFile("", 5), kDefTarget, kDefBt, 0},
        ParseCase{"PayloadMissing", MakeFile(kGoodPayload).substr(0, 8), kDefTarget, kDefBt, 0},
        ParseCase{"PayloadOneByteShort",
                  MakeFile(kGoodPayload).substr(0, 8 + kGoodPayload.size() - 1), kDefTarget, kDefBt,
                  0},
        ParseCase{"MagicScrambled", MakeFile(kGoodPayload, -1, Scramble("VTL")), kDefTarget, kDefBt,
                  0},
        ParseCase{"FormatZero", MakeFile(kGoodPayload, -1, "VTL", 0), kDefTarget, kDefBt, 0},
        ParseCase{"FormatAsciiOne", MakeFile(kGoodPayload, -1, "VTL", '1'), kDefTarget, kDefBt, 0},
        ParseCase{"LengthBigEndian", MakeFile(kGoodPayload, int64_t{37} << 24), kDefTarget, kDefBt,
                  0},
        ParseCase{"PlainTextFile", kGoodPayload, kDefTarget, kDefBt, 0},
        ParseCase{"WrongMagic", MakeFile("TARGET_VERSION:3.6.0\n", -1, "VTM"), kDefTarget, kDefBt,
                  0},
        ParseCase{"LowerCaseMagic", MakeFile("TARGET_VERSION:3.6.0\n", -1, "vtl"), kDefTarget,
                  kDefBt, 0},
        ParseCase{"FormatTwo", MakeFile("TARGET_VERSION:3.6.0\n", -1, "VTL", 2), kDefTarget, kDefBt,
                  0},
        ParseCase{"LengthZero", MakeFile("", 0), kDefTarget, kDefBt, 0},
        ParseCase{"LengthZeroBeforeAPayload", MakeFile(kGoodPayload, 0), kDefTarget, kDefBt, 0},
        ParseCase{"Length1025EvenWithPayloadPresent",
                  MakeFile(PaddedPayload("TARGET_VERSION:3.6.0\n", 1025)), kDefTarget, kDefBt, 0},
        ParseCase{"LengthFieldAllOnes", MakeFile("TARGET_VERSION:3.6.0\n", 0xFFFFFFFF), kDefTarget,
                  kDefBt, 0},
        ParseCase{"Length1024ExactlyPresent",
                  MakeFile(PaddedPayload("TARGET_VERSION:3.6.0\n", 1024)), "3.6.0", kDefBt,
                  kTargetOnly},
        ParseCase{"PayloadShorterThanLength", MakeFile("TARGET_VERSION:3.6.0\n", 40), kDefTarget,
                  kDefBt, 0},
        ParseCase{"TrailingBytesIgnored",
                  MakeFile("TARGET_VERSION:3.6.0\n") + std::string(20, '\x5A'), "3.6.0", kDefBt,
                  kTargetOnly},
        ParseCase{"KeyCaseAndBlanksAroundColon", MakeFile("target_version : 3.6.0\n"), "3.6.0",
                  kDefBt, kTargetOnly},
        ParseCase{"EmptyValueSetsEmpty", MakeFile("BT_VERSION:"), kDefTarget, "", kBtOnly},
        ParseCase{"LastOccurrenceWins", MakeFile("TARGET_VERSION:3.6.0\nTARGET_VERSION:3.7.1\n"),
                  "3.7.1", kDefBt, kTargetOnly},
        ParseCase{"CrLfAndNoFinalLineEnd", MakeFile("TARGET_VERSION:3.6.0\r\nBT_VERSION:b1"),
                  "3.6.0", "b1", kBoth},
        ParseCase{"CrInsideAValueIsDropped", MakeFile("TARGET_VERSION:3.\r6.0\n"), "3.6.0", kDefBt,
                  kTargetOnly},
        ParseCase{"ZeroByteEndsText",
                  MakeFile(std::string("TARGET_VERSION:3.6.0\n\0BT_VERSION:b1\n", 35)), "3.6.0",
                  kDefBt, kTargetOnly},
        ParseCase{"ZeroByteFirstLeavesNothing",
                  MakeFile(std::string("\0TARGET_VERSION:3.6.0\n", 22)), kDefTarget, kDefBt,
                  kUsable},
        ParseCase{"OtherKeysAndLinesWithoutColonIgnored",
                  MakeFile("VERSION:9.9.9\nno colon here\n\n   \nBT_VERSION:b1\n"), kDefTarget,
                  "b1", kBtOnly},
        ParseCase{"ValueKeepsItsColons", MakeFile("BT_VERSION: a:b:c \n"), kDefTarget, "a:b:c",
                  kBtOnly},
        ParseCase{"AllTrimmedWhiteSpace", MakeFile("\t\v\fTARGET_VERSION\t:\f3.6.0\v \n"), "3.6.0",
                  kDefBt, kTargetOnly},
        ParseCase{"InvalidUtf8BytesKept", MakeFile("TARGET_VERSION:\xff\xfe\x80\n"), "\xff\xfe\x80",
                  kDefBt, kTargetOnly},
        ParseCase{"KeyWithNonAsciiIsNotFolded", MakeFile("TARGET_VERSİON:3.6.0\n"), kDefTarget,
                  kDefBt, kUsable}),
    [](const ::testing::TestParamInfo<ParseCase>& test) { return test.param.name; });

// The same bytes as a file in the package: the reader takes the same values (the defaults
// for every file it cannot use) and leaves the file as it was.
TEST_P(ParsePackageVersionFileTest, ReadFromDiskGivesTheSameValuesAndLeavesTheFile) {
  const ParseCase& c = GetParam();
  // Runs the same cases through a real file, then checks that the read left the file's bytes
  // unchanged.
  TempDir dir;
  const std::filesystem::path file = dir.Path(kPackageVersionFileName);
  testing::WriteBytes(file, c.file);
  NativeFileSystem fs;
  std::string target = "stale";
  std::string bt = "stale";
  ReadPackageVersionFile(fs, file, target, bt);
  EXPECT_EQ(target, c.target);
  EXPECT_EQ(bt, c.bt);
  EXPECT_EQ(testing::ReadBytes(file), c.file);
}

TEST(ReadPackageVersionFileTest, MissingFileOrFolderGivesDefaults) {
  TempDir dir;
  NativeFileSystem fs;
  std::string target = "stale";
  std::string bt = "stale";
  ReadPackageVersionFile(fs, dir.Path(kPackageVersionFileName), target, bt);
  EXPECT_EQ(target, kDefaultTargetVersion);
  EXPECT_EQ(bt, kDefaultBtVersion);

  // An empty relative name gives the temporary folder itself.
  ReadPackageVersionFile(fs, dir.Path(""), target, bt);  // a folder, not a file
  EXPECT_EQ(target, kDefaultTargetVersion);
  EXPECT_EQ(bt, kDefaultBtVersion);
}

TEST(ReadPackageVersionFileTest, ReadsOnlyHeaderAndLargestPayloadOfALargeFile) {
  TempDir dir;
  NativeFileSystem posix;
  testing::ScriptedFileSystem fs(posix);
  // A 1024-byte payload followed by 100000 extra bytes; the reader must ask for no more than the
  // header plus the largest payload.
  testing::WriteBytes(dir.Path(kPackageVersionFileName),
                      MakeFile(PaddedPayload("BT_VERSION:b9\nTARGET_VERSION:4.0.0\n", 1024)) +
                          std::string(100000, 'x'));
  std::string target;
  std::string bt;
  ReadPackageVersionFile(fs, dir.Path(kPackageVersionFileName), target, bt);
  EXPECT_EQ(target, "4.0.0");
  EXPECT_EQ(bt, "b9");
  EXPECT_EQ(fs.lastReadMaxBytes, kPackageVersionHeaderSize + kMaxPackageVersionPayload);
}

TEST(EncodePackageVersionFileTest, WritesHeaderAndScrambledPayloadThatReadsBack) {
  std::string bytes;
  ASSERT_EQ(EncodePackageVersionFile("3.6.0", "030108-002", bytes), 1);
  const std::string payload = "TARGET_VERSION:3.6.0\nBT_VERSION:030108-002\n";
  EXPECT_EQ(bytes, MakeFile(payload));
  // The payload is 21 + 22 = 43 bytes, hex 2b, written least significant byte first after the
  // magic and format 1.
  EXPECT_EQ(bytes.substr(0, 8), std::string("VTL\x01\x2b\x00\x00\x00", 8));

  std::string target;
  std::string bt;
  EXPECT_EQ(DecodePackageVersionFile(bytes, target, bt), kBoth);
  EXPECT_EQ(target, "3.6.0");
  EXPECT_EQ(bt, "030108-002");

  // Empty values still write both keys, so both flags come back.
  ASSERT_EQ(EncodePackageVersionFile("", "", bytes), 1);  // empty values survive too
  EXPECT_EQ(DecodePackageVersionFile(bytes, target, bt), kBoth);
  EXPECT_EQ(target, "");
  EXPECT_EQ(bt, "");
}

TEST(EncodePackageVersionFileTest, RefusesValuesThatWouldNotReadBackAndLeavesOutUnchanged) {
  // "TARGET_VERSION:" + "\n" + "BT_VERSION:" + "\n" is 28 bytes of the 1024.
  const std::string longest(1024 - 28, 'v');
  std::string out;
  // 996 bytes of value plus the 28 fixed bytes fill the 1024-byte payload exactly, so the file is
  // 8 + 1024 bytes.
  EXPECT_EQ(EncodePackageVersionFile(longest, "", out), 1);
  EXPECT_EQ(out.size(), 8u + 1024u);

  const struct {
    std::string target;
    std::string bt;
  } refused[] = {
      {longest + "v", ""}, {"3.6\n0", "b"},  {"3.6.0", "b\r"}, {std::string("3.6\0", 4), "b"},
      {" 3.6.0", "b"},     {"3.6.0", "b\t"},
  };
  // Each refused pair either exceeds the payload by one byte or holds a byte that line splitting,
  // the zero-byte end or trimming would alter: a line feed, a carriage return, a zero byte, a
  // leading blank or a trailing tab.
  for (const auto& r : refused) {
    // Resetting out each round shows that a refusal leaves it untouched.
    out = "unchanged";
    EXPECT_EQ(EncodePackageVersionFile(r.target, r.bt, out), 0) << r.target << "|" << r.bt;
    EXPECT_EQ(out, "unchanged");
  }
}

}  // namespace
}  // namespace vantel3
