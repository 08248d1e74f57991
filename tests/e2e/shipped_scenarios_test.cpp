// Every scenario shipped in scenarios/ played through the text front end on the virtual
// clock: the session ends as the scenario's "expect" says (success, failure or no run at
// all) and shows exactly the messages it lists, in order. The Windows build plays the same
// files and must print the same transcript (scripts/ci-windows), so it is held to them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/native_file_system.h"
#include "sim/scenario.h"
#include "text/text_front_end.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ShippedScenarios() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(VANTEL3_SOURCE_DIR) / "scenarios")) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The transcript's message boxes, rejoined where a "\n" in a message broke its line, and its
// "[end]" lines.
struct Transcript {
  std::vector<std::string> messages;
  std::vector<std::string> ends;

  explicit Transcript(const std::string& out) {
    std::istringstream lines(out);
    bool inMessage = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[error] ", 0) == 0) {
        messages.push_back(line.substr(8));
        inMessage = true;
      } else if (!line.empty() && line[0] == '[') {
        inMessage = false;
        if (line.rfind("[end] ", 0) == 0) ends.push_back(line.substr(6));
      } else if (inMessage) {
        messages.back() += "\n" + line;
      }
    }
  }
};

// One test over all files: each run is short, and one process for all of them saves the
// start of forty.
TEST(ShippedScenarioTest, EachEndsAndSpeaksAsItsExpectationSays) {
  const std::vector<fs::path> scenarios = ShippedScenarios();
  ASSERT_FALSE(scenarios.empty());
  NativeFileSystem files;
  for (const fs::path& path : scenarios) {
    SCOPED_TRACE(path.filename().string());
    Scenario scenario;
    std::string error;
    ASSERT_EQ(LoadScenarioFile(files, path, scenario, error), 1) << error;
    EXPECT_NE(scenario.expect.end, ExpectedEnd::kUnstated) << "the scenario states no \"expect\"";

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        RunTextFrontEnd({"--simulate", path.string(), "--virtual-clock"}, in, out, err);
    const Transcript transcript(out.str());
    SCOPED_TRACE(out.str() + err.str());

    EXPECT_EQ(transcript.messages, scenario.expect.messages);
    switch (scenario.expect.end) {
      case ExpectedEnd::kSuccess:
        EXPECT_EQ(status, 0);
        EXPECT_EQ(transcript.ends.empty() ? "" : transcript.ends.back(), "Exit");
        break;
      case ExpectedEnd::kFailure:
        EXPECT_EQ(status, 1);
        EXPECT_EQ(transcript.ends.empty() ? "" : transcript.ends.back(), "Retry");
        break;
      case ExpectedEnd::kLibraryNotBound:
        EXPECT_EQ(status, 255);
        EXPECT_TRUE(transcript.ends.empty());
        break;
      case ExpectedEnd::kUnstated:
        break;
    }
  }
}

}  // namespace
}  // namespace vantel3
