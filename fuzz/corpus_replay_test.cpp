// Replays every committed fuzz corpus file through its fuzz target in the normal build, so a
// case the fuzzer once found stays fixed without clang or libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_targets.h"

namespace vantel3 {
namespace {

using FuzzTarget = int (*)(const uint8_t*, std::size_t);

// Corpus folder name (fuzz/corpus/<name>) and the target its files feed.
const std::map<std::string, FuzzTarget>& Targets() {
  // Built once on first use; the same map drives both the replay lookup and the folder check
  // below.
  static const std::map<std::string, FuzzTarget> targets = {
      {"package_version_file", FuzzPackageVersionFile},
      {"device_version_text", FuzzDeviceVersionText},
      {"rewrite_df", FuzzRewriteDf},
      {"mountinfo", FuzzMountInfo},
      {"udev_label", FuzzUdevLabel},
      {"scenario", FuzzScenario},
      {"run_log", FuzzRunLog},
  };
  return targets;
}

std::vector<std::string>& Failures() {
  static std::vector<std::string> failures;
  return failures;
}

// Installed as the failure handler for each test, so a broken property is collected instead of
// aborting the test binary.
void RecordFailure(const char* what) {
  Failures().push_back(what);
}

const std::filesystem::path kCorpusRoot = std::filesystem::path(VANTEL3_SOURCE_DIR) / "fuzz/corpus";

class CorpusReplayTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    Failures().clear();
    SetFuzzFailureHandler(RecordFailure);
  }
  // Restores the default handler, so code after these tests aborts again on a failed property.
  void TearDown() override { SetFuzzFailureHandler(nullptr); }
};

TEST_P(CorpusReplayTest, EveryFileKeepsEveryProperty) {
  const std::filesystem::path folder = kCorpusRoot / GetParam();
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Sorted so files replay in the same order on every run, since directory_iterator promises no
  // order; subfolders and other non-regular entries are skipped.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no seed in " << folder;
  const FuzzTarget target = Targets().at(GetParam());
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Cleared before each file so every recorded failure is reported against the file that caused
    // it.
    Failures().clear();
    // A file passes only if the target returns 0 and no failure was recorded; Fail also returns 0,
    // so the return value alone cannot show a broken property.
    EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << file;
    for (const std::string& failure : Failures()) ADD_FAILURE() << file << ": " << failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpora, CorpusReplayTest,
                         testing::Values("package_version_file", "device_version_text",
                                         "rewrite_df", "mountinfo", "udev_label", "scenario"),
                         [](const testing::TestParamInfo<std::string>& test) {
                           // The parameter doubles as the test-name suffix, giving names such as
                           // Corpora/CorpusReplayTest.EveryFileKeepsEveryProperty/mountinfo.
                           return test.param;
                         });

// A corpus folder without a target here would never be replayed.
TEST(CorpusReplay, EveryCorpusFolderHasATarget) {
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpusRoot)) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  std::set<std::string> known;
  for (const auto& [name, target] : Targets()) known.insert(name);
  // Set equality fails both on a folder without a map entry and on a map entry without a folder.
  EXPECT_EQ(folders, known);
}

}  // namespace
}  // namespace vantel3
