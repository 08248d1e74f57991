/*
 * Tests the version-file functions against a temporary folder that stands in as the device root.
 * DeviceRootTest writes, reads and lists the files there. Parameterized suites cover detection
 * order, line joining, value extraction and the Bluetooth decision. Table tests cover which file
 * is chosen, the size limit, the rewrite's bytes on disk, a failure at each rewrite step and the
 * order of the rewrite's file-system calls.
 */
#include "formats/device_version_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats_test_support.h"
#include "platform/native_file_system.h"

namespace vantel3 {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The package's Bluetooth version. The rows that expect a match carry it after the "vt-bt-" tag.
constexpr const char* kBt = "030108-002-251124-114355";

class DeviceRootTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::string& content) {
    WriteBytes(dir_.Path(name), content);
  }
  std::string Get(const std::string& name) { return ReadBytes(dir_.Path(name)); }
  // Sorted so that comparisons do not depend on the order in which the directory lists its
  // entries.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(""))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  NativeFileSystem fs_;
  // Declared after dir_, so dir_ is constructed before its root is taken. Tests append file names
  // directly to this string.
  const std::string root_ = dir_.Root();
};

// --- DetectGeneration -------------------------------------------------------------------

struct GenerationCase {
  // The names created in the root, each holding "{}", then the expected return value, model and
  // generation.
  std::vector<std::string> files;
  int result;
  int model;
  int generation;
};

// Lets gtest print a row by its file names.
void PrintTo(const GenerationCase& c, std::ostream* os) {
  for (const std::string& name : c.files) *os << name << " ";
}

class DetectGenerationTest : public DeviceRootTest,
                             public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(DetectGenerationTest, TakesTheFirstNameThatExists) {
  // The content does not matter; detection only asks whether the name exists.
  for (const std::string& name : GetParam().files) Put(name, "{}");
  // Seeded with 9 so that the row with no files shows both being set to 0.
  uint8_t model = 9;
  uint8_t generation = 9;
  EXPECT_EQ(DetectGeneration(fs_, root_, model, generation), GetParam().result);
  EXPECT_EQ(model, GetParam().model);
  EXPECT_EQ(generation, GetParam().generation);
}

// Order decides. With ru3r_ver2 and vo3_ver, vo3_ver2 is missing and ru3r_ver2 comes next, so
// model 2, generation 2 wins over the first-generation file. Elsewhere than Windows, the
// upper-case name and the ".txt" name both miss.
INSTANTIATE_TEST_SUITE_P(Cases, DetectGenerationTest,
                         ::testing::Values(GenerationCase{{}, 0, 0, 0},
                                           GenerationCase{{"vo3_ver2", "ru3r_ver2"}, 1, 1, 2},
                                           GenerationCase{{"ru3r_ver2", "vo3_ver"}, 1, 2, 2},
                                           GenerationCase{
                                               {"vo3_ver", "ru3r_ver", "vt_ver"}, 1, 1, 1},
                                           GenerationCase{{"ru3r_ver", "vt_ver"}, 1, 2, 1},
                                           GenerationCase{{"vt_ver"}, 1, 2, 1},
#ifdef _WIN32
                                           // Windows file names ignore case.
                                           GenerationCase{{"VO3_VER2", "vt_ver.txt"}, 1, 1, 2}
#else
                                           GenerationCase{{"VO3_VER2", "vt_ver.txt"}, 0, 0, 0}
#endif
                                           ));

TEST_F(DeviceRootTest, AFolderOfAVersionFileNameCountsForDetection) {
  std::filesystem::create_directory(dir_.Path("vo3_ver"));
  uint8_t model = 0;
  uint8_t generation = 0;
  // Existence alone decides, so a folder gives model 1, generation 1, just as a vo3_ver file
  // would.
  EXPECT_EQ(DetectGeneration(fs_, root_, model, generation), 1);
  EXPECT_EQ(model, 1);
  EXPECT_EQ(generation, 1);
}

// --- Joining lines and extracting values ------------------------------------------------

TEST(JoinTextLinesTest, DropsLineEndsAsTextModeReadingDoes) {
  // Each row holds the file's bytes, the suffix and the expected result. "\n" with suffix "\n" is
  // one empty line and gives "\n". "\n\n" with suffix "" is two empty lines and gives nothing.
  const struct {
    std::string bytes;
    std::string suffix;
    std::string joined;
  } cases[] = {
      {"", "", ""},
      {"", "\n", ""},
      {"\n", "\n", "\n"},
      {"a\r\nb\n", "", "ab"},
      {"a\nb", "\n", "a\nb\n"},
      {"a\r\nb\r\n", "\n", "a\nb\n"},
      {"a\r", "", "a"},        // a CR that ends the file is a line end
      {"a\rb\n", "", "a\rb"},  // a CR inside a line is text
      {"a\r\r\nb", "\n", "a\nb\n"},
      {"\n\n", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinTextLines(c.bytes, c.suffix), c.joined) << "bytes: " << c.bytes;
  }
}

TEST(ExtractVersionValueTest, FollowsKeyColonQuoteQuote) {
  // Each row holds the text, the expected return value and the value afterwards. "kept" marks the
  // rows where a miss must leave the value untouched.
  const struct {
    std::string text;
    int result;
    std::string value;
  } cases[] = {
      {R"({"bt":"vt-bt-0301"})", 1, "vt-bt-0301"},
      {R"({"bt" :  "  0301 " })", 1, "0301"},
      {R"({"bt":""})", 1, ""},
      {R"({"xbt":"no","bt":"yes"})", 1, "yes"},  // only the key with both its quotes counts
      {R"({"bt":"a","bt":"b"})", 1, "a"},        // the first occurrence
      {R"({"bt"="0301"})", 0, "kept"},           // no colon after the key
      {R"({"bt":0301})", 0, "kept"},             // no opening quote
      {R"({"bt":"0301})", 0, "kept"},            // no closing quote
      {R"({"BT":"0301"})", 0, "kept"},           // the key is case-sensitive
      {R"({bt:"0301"})", 0, "kept"},
      {R"({"bt", "df":"usb"})", 1, "usb"},  // the first colon after the key, wherever it is
  };
  for (const auto& c : cases) {
    std::string value = "kept";
    // The key is passed with its quotes, as the source passes kBtKey.
    EXPECT_EQ(ExtractVersionValue(c.text, "\"bt\"", value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// --- The Bluetooth decision -------------------------------------------------------------

struct EvaluateCase {
  // A row holds the instance name, the version file text, and the expected needed and over-USB
  // values.
  const char* name;
  std::string fileText;
  int32_t needed;
  int32_t overUsb;
};

void PrintTo(const EvaluateCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadDeviceVersionFileTest : public DeviceRootTest,
                                  public ::testing::WithParamInterface<EvaluateCase> {};

TEST_P(ReadDeviceVersionFileTest, DecidesFromBtAndDf) {
  // vo3_ver2 is the only second-generation file, so it is the one chosen and read.
  Put("vo3_ver2", GetParam().fileText);
  // Seeded with 7 so that each output must be written.
  int32_t needed = 7;
  int32_t overUsb = 7;
  int32_t found = 7;
  ReadDeviceVersionFile(fs_, root_, kBt, needed, overUsb, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(needed, GetParam().needed);
  EXPECT_EQ(overUsb, GetParam().overUsb);
}

// " UART " trims and matches "uart" ignoring case, so the result is 1, 0. "vt-bt-" alone leaves an
// empty version that differs from kBt, so with "uart" the result is also 1, 0. The split value
// joins back once the CR LF is dropped, so it gives 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDeviceVersionFileTest,
    ::testing::Values(
        EvaluateCase{"TaggedEqualDfUsb",
                     "{\r\n\"bt\":\"vt-bt-030108-002-251124-114355\",\r\n\"df\":\"usb\"\r\n}\r\n",
                     0, 0},
        EvaluateCase{"TaggedEqualDfUart", R"({"bt":"vt-bt-030108-002-251124-114355","df":"uart"})",
                     0, 0},
        EvaluateCase{"EqualWithoutTag", R"({"bt":"030108-002-251124-114355"})", 0, 0},
        EvaluateCase{"TagInsideAndBlanksAroundValue",
                     R"({"bt":" x vt-bt- 030108-002-251124-114355 "})", 0, 0},
        EvaluateCase{"DiffersInCaseOnly", R"({"bt":"VT-BT-030108-002-251124-114355"})", 1, 1},
        EvaluateCase{"DiffersDfUartInCapitals", R"({"bt":"vt-bt-030000","df":" UART "})", 1, 0},
        EvaluateCase{"DiffersDfUsb", R"({"bt":"vt-bt-030000","df":"usb"})", 1, 1},
        EvaluateCase{"DiffersDfOther", R"({"bt":"vt-bt-030000","df":"uart2"})", 1, 1},
        EvaluateCase{"DiffersNoDf", R"({"bt":"vt-bt-030000"})", 1, 1},
        EvaluateCase{"EmptyBtDoesNotReadDf", R"({"bt":"","df":"uart"})", 1, 1},
        EvaluateCase{"BlankBtDoesNotReadDf", R"({"bt":"  ","df":"uart"})", 1, 1},
        EvaluateCase{"NoBt", R"({"df":"uart"})", 1, 1}, EvaluateCase{"EmptyFile", "", 1, 1},
        EvaluateCase{"OnlyLineEnds", "\r\n\r\n", 1, 1},
        EvaluateCase{"KeyAndValueOnDifferentLines",
                     "{\n\"bt\"\r\n:\n\"vt-bt-030108-002-251124-114355\"\n}\n", 0, 0},
        EvaluateCase{"ValueSplitAcrossLines", "{\"bt\":\"vt-bt-030108-002-\r\n251124-114355\"}", 0,
                     0},
        EvaluateCase{"TagOnlyComparesEmpty", R"({"bt":"vt-bt-","df":"uart"})", 1, 0}),
    [](const ::testing::TestParamInfo<EvaluateCase>& test) { return test.param.name; });

// Which file is read, and what a file that cannot be believed leaves.
TEST_F(DeviceRootTest, ReadsTheChosenFileAndStopsAtOneItCannotRead) {
  const std::string equal = R"({"bt":"vt-bt-030108-002-251124-114355"})";
  std::string overLimit = equal;
  // Both files are padded with spaces after the text, this one to one byte past the limit and the
  // next to exactly the limit, so only their size differs.
  overLimit.resize(kMaxDeviceVersionFileBytes + 1, ' ');
  std::string atLimit = equal;
  atLimit.resize(kMaxDeviceVersionFileBytes, ' ');
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // content "/": a folder
    int32_t found;
    int32_t needed;
    int32_t overUsb;
    std::string chosen;  // empty: none
  };
  // The first row shows that ru3r_ver2 is read even though vo3_ver2 would decide differently. In
  // the folder row the file is found but cannot be read, so both decisions stay 1.
  const Case cases[] = {
      {"ru3r_ver2 first when both exist",
       {{"ru3r_ver2", equal}, {"vo3_ver2", R"({"bt":"vt-bt-000000","df":"uart"})"}},
       1,
       0,
       0,
       "ru3r_ver2"},
      {"only a first-generation file: nothing is read", {{"vt_ver", equal}}, 0, 1, 1, ""},
      {"a folder in place of the file cannot be read", {{"ru3r_ver2", "/"}}, 1, 1, 1, "ru3r_ver2"},
      // A matching version at the start of a file larger than the limit is not believed.
      {"beyond the size limit", {{"ru3r_ver2", overLimit}}, 1, 1, 1, "ru3r_ver2"},
      {"at the size limit", {{"ru3r_ver2", atLimit}}, 1, 0, 0, "ru3r_ver2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the root between rows; remove_all also removes folders.
    for (const std::string& name : Names()) std::filesystem::remove_all(dir_.Path(name));
    for (const auto& [name, content] : c.files) {
      if (content == "/") {
        std::filesystem::create_directory(dir_.Path(name));
      } else {
        Put(name, content);
      }
    }
    int32_t needed = 7;
    int32_t overUsb = 7;
    int32_t found = 7;
    ReadDeviceVersionFile(fs_, root_, kBt, needed, overUsb, found);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(overUsb, c.overUsb);

    // Checks the choice directly as well: "kept" must survive when no file is chosen, and a chosen
    // path is the root plus the name.
    std::string path = "kept";
    EXPECT_EQ(ChooseDeviceVersionFile(fs_, root_, path), c.chosen.empty() ? 0 : 1);
    EXPECT_EQ(path, c.chosen.empty() ? "kept" : root_ + c.chosen);
  }
}

// --- Rewriting "df" ---------------------------------------------------------------------

TEST(RewriteDfTextTest, ReplacesBetweenTheQuotesAndWritesCrLf) {
  // The input text has LF line ends. The first row shows every LF becoming CR LF. The second shows
  // that blanks and letter case inside the quotes go away with the old value.
  const struct {
    std::string text;
    int result;
    std::string out;
  } cases[] = {
      {"{\n\"bt\":\"x\",\n\"df\":\"usb\"\n}\n", 1,
       "{\r\n\"bt\":\"x\",\r\n\"df\":\"uart\"\r\n}\r\n"},
      {"{\"df\" : \" USB \"}\n", 1, "{\"df\" : \"uart\"}\r\n"},
      {"{\"df\":\"\"}\n", 1, "{\"df\":\"uart\"}\r\n"},
      {"{\"df\":\"uart\"}\n", 1, "{\"df\":\"uart\"}\r\n"},
      {"{\"df\":\"u\nsb\"}\n", 1, "{\"df\":\"uart\"}\r\n"},  // value across a line end
      {"{\"bt\":\"x\"}\n", 0, "kept"},
      {"{\"df\":usb}\n", 0, "kept"},
      {"", 0, "kept"},
  };
  for (const auto& c : cases) {
    // Seeded so that rows returning 0 show the output untouched.
    std::string out = "kept";
    EXPECT_EQ(RewriteDfText(c.text, out), c.result) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
  }
}

// The drive's files before and after a rewrite; no temporary file is ever left.
TEST_F(DeviceRootTest, RewriteReplacesOnlyTheChosenFileWithCrLfLinesAndAFinalLineEnd) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Files before;
    int result;
    Files after;
  };
  // The first row gains a final CR LF. The second returns 1 even though its bytes come out
  // unchanged, since the rewrite still takes place.
  const Case cases[] = {
      {"LF lines without a final line end",
       {{"vo3_ver2", "{\n\"bt\":\"vt-bt-1\",\n\"df\":\"usb\"\n}"}},
       1,
       {{"vo3_ver2", "{\r\n\"bt\":\"vt-bt-1\",\r\n\"df\":\"uart\"\r\n}\r\n"}}},
      {"already uart with CR LF: the same bytes",
       {{"vo3_ver2", "{\r\n\"bt\":\"vt-bt-1\",\r\n\"df\":\"uart\"\r\n}\r\n"}},
       1,
       {{"vo3_ver2", "{\r\n\"bt\":\"vt-bt-1\",\r\n\"df\":\"uart\"\r\n}\r\n"}}},
      {"ru3r_ver2 only when both exist",
       {{"ru3r_ver2", "{\"df\":\"usb\"}\n"}, {"vo3_ver2", "{\"df\":\"usb\"}\n"}},
       1,
       {{"ru3r_ver2", "{\"df\":\"uart\"}\r\n"}, {"vo3_ver2", "{\"df\":\"usb\"}\n"}}},
      {"no version file at all", {}, 0, {}},
      {"no df value",
       {{"vo3_ver2", "{\"bt\":\"vt-bt-1\"}\n"}},
       0,
       {{"vo3_ver2", "{\"bt\":\"vt-bt-1\"}\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : Names()) std::filesystem::remove_all(dir_.Path(name));
    for (const auto& [name, content] : c.before) Put(name, content);
    EXPECT_EQ(RewriteDeviceVersionDf(fs_, root_), c.result);
    Files after;
    // Every name in the root is read back, so a leftover temporary file would show in the
    // comparison.
    for (const std::string& name : Names()) after[name] = Get(name);
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(DeviceRootTest, FailedWriteFlushOrRenameKeepsTheOriginalAndRemovesTheTemporary) {
  const std::string original = "{\n\"df\":\"usb\"\n}\n";
  // Each of the three steps fails in turn, on the temporary path.
  for (const std::string failing : {"WriteFile", "FlushFile", "Rename"}) {
    Put("ru3r_ver2", original);
    // The predicate refuses only the failing operation on the temporary path, so reading the
    // original still works.
    testing::ScriptedFileSystem fs(fs_, [&](const std::string& op, const std::string& path) {
      return op == failing && path == root_ + "ru3r_ver2.tmp";
    });
    EXPECT_EQ(RewriteDeviceVersionDf(fs, root_), 0) << failing;
    EXPECT_EQ(Get("ru3r_ver2"), original) << failing;
    // Only the original name remains, so the temporary file was removed.
    EXPECT_EQ(Names(), std::vector<std::string>{"ru3r_ver2"}) << failing;
  }
}

TEST_F(DeviceRootTest, RewriteFlushesTheNewFileBeforeTheRenameAndTheRootAfter) {
  Put("ru3r_ver2", "{\"df\":\"usb\"}");
  testing::ScriptedFileSystem fs(fs_);
  EXPECT_EQ(RewriteDeviceVersionDf(fs, root_), 1);
  const std::string temp = root_ + "ru3r_ver2.tmp";
  // The expected order is read, then write and flush of the temporary file, then rename, then
  // flush of the root. No RemoveFile appears when every step succeeds.
  EXPECT_EQ(fs.log, (std::vector<std::string>{"ReadFile " + root_ + "ru3r_ver2",
                                              "WriteFile " + temp, "FlushFile " + temp,
                                              "Rename " + temp, "FlushFile " + root_}));
}

}  // namespace
}  // namespace vantel3
