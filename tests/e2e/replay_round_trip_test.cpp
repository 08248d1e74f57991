// A failure seen in the field must become a scenario that fails the same way. Every shipped
// scenario is played on the virtual clock, its run log replayed into a new scenario, and that
// scenario played again: the two transcripts (every view, text, progress value, message box
// and end) and exit statuses are the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/test_files.h"
#include "replay/log_replay.h"
#include "replay/run_log_reader.h"
#include "replay/scenario_document.h"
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

// An environment variable set (or, with null, unset) for the scope, then as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What a log line says when it names why a run failed: a file operation with its error's
// name, a missing package part, a wait that ran out, the library's failed answer, or a device
// that is not what the update needs.
bool NamesACause(const std::string& event) {
  static const std::regex cause(
      R"(: FAILED: [a-z_]+ \(|: (not started: )?source missing: [a-z_]+$|^package check: .*: missing$)"
      R"(|: time limit reached after |^read back .*: (differs|copy unreadable|source unreadable))"
      R"(|^library hidDfu\w+\(.*\) = -?[1-9]|^firmware upgrade stalled: )"
      R"(|^device .*: model [0-9] \(\w+\), generation [01],|, but no library to restore it with$)");
  return std::regex_search(event, cause);
}

// Each message box of the log comes right after the line that names its cause: the nearest
// line before it that is neither the screen's (texts, views, progress, the Next button) nor
// something that went well (": ok", such as "fa.bin" written for the next run).
void ExpectEachMessageAfterItsCause(const std::vector<LoggedEvent>& events) {
  static const std::regex passing(
      R"(^(text |view |progress |Next button |message box closed$)|: ok$)");
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string text = UnescapeLoggedText(events[i].text);
    if (text.rfind("message box: ", 0) != 0) continue;
    std::string before;
    for (std::size_t j = i; j-- > 0;) {
      before = UnescapeLoggedText(events[j].text);
      if (!std::regex_search(before, passing)) break;
    }
    EXPECT_TRUE(NamesACause(before)) << "\"" << before << "\" does not say why \"" << text << "\"";
  }
}

TEST(ReplayRoundTripTest, EveryShippedScenarioReplaysFromItsLogToTheSameTranscript) {
  std::vector<fs::path> scenarios;
  for (const auto& entry : fs::directory_iterator(fs::path(VANTEL3_SOURCE_DIR) / "scenarios")) {
    if (entry.path().extension() == ".json") scenarios.push_back(entry.path());
  }
  std::sort(scenarios.begin(), scenarios.end());
  ASSERT_FALSE(scenarios.empty());
  const fs::path base =
      fs::temp_directory_path() / ("vantel3-replay-" + std::to_string(::getpid()));
  // The workspaces lie in the desk user's home, so every path of the logs is written "~..."
  // and the replays must work from such logs.
  const ScopedEnv home("HOME", base.string().c_str());
  const ScopedEnv sudoUser("SUDO_USER", nullptr);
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
    EXPECT_EQ(original.log.find(base.string()), std::string::npos) << "the home shows";
    ExpectEachMessageAfterItsCause(events);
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
