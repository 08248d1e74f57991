// A failure seen in the field must become a scenario that fails the same way. Every shipped
// scenario is played on the virtual clock, its run log replayed into a new scenario, and that
// scenario played again: the two transcripts (every view, text, progress value, message box
// and end) and exit statuses are the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "replay/log_replay.h"
#include "replay/run_log_reader.h"
#include "replay/scenario_document.h"
#include "../support/test_files.h"
#include "text/text_front_end.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

struct Played {
  int status = 0;
  std::string transcript;
  std::string log;
};

// One session on the virtual clock whose workspace is kept in `workspace`.
Played Play(const fs::path& scenario, const fs::path& workspace) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Played played;
  played.status = RunTextFrontEnd(
      {"--simulate", scenario.string(), "--virtual-clock", "--keep", workspace.string()}, in, out,
      err);
  played.transcript = out.str() + err.str();
  for (const auto& entry : fs::directory_iterator(workspace / "log")) {
    played.log = testing::ReadText(entry.path());
  }
  return played;
}

TEST(ReplayRoundTripTest, EveryShippedScenarioReplaysFromItsLogToTheSameTranscript) {
  std::vector<fs::path> scenarios;
  for (const auto& entry : fs::directory_iterator(fs::path(VANTEL3_SOURCE_DIR) / "scenarios")) {
    if (entry.path().extension() == ".json") scenarios.push_back(entry.path());
  }
  std::sort(scenarios.begin(), scenarios.end());
  ASSERT_FALSE(scenarios.empty());
  const fs::path base = fs::temp_directory_path() / ("vantel3-replay-" + std::to_string(::getpid()));
  for (const fs::path& path : scenarios) {
    SCOPED_TRACE(path.filename().string());
    const fs::path dir = base / path.stem();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Played original = Play(path, dir / "original");

    std::vector<LoggedEvent> events;
    Scenario scenario;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_EQ(ReadRunLogText(original.log, events, error), 1) << error;
    ASSERT_EQ(ReplayRunLog(events, scenario, notes, error), 1) << error;
    EXPECT_EQ(notes, std::vector<std::string>{});
    const std::string document = FormatScenario(scenario);
    std::ofstream(dir / "replayed.json", std::ios::binary) << document;

    const Played replayed = Play(dir / "replayed.json", dir / "replayed");
    EXPECT_EQ(replayed.status, original.status);
    EXPECT_EQ(replayed.transcript, original.transcript) << document;
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace vantel3
