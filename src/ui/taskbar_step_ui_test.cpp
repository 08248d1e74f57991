/*
 * Tests TaskbarStepUi by placing it between a RecordingStepUi screen and a RecordingTaskbar, which
 * logs each taskbar call with the number of screen lines recorded so far. TaskbarRun drives a
 * whole session from a JSON scenario on the virtual clock through the wrapper, and the first two
 * tests check the logged progress, error, clear and attention calls against the screen's lines.
 * The last test calls the wrapper directly to check that each view keeps its own bar position.
 */
#include "ui/taskbar_step_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tests/support/recording_step_ui.h"
#include "platform/platform_test_dir.h"
#include "platform/system_services.h"
#include "session/run_session.h"

namespace vantel3 {
namespace {

// Each taskbar call with the number of screen requests made before it.
struct RecordingTaskbar final : TaskbarButton {
  explicit RecordingTaskbar(const testing::RecordingStepUi& screen) : ui(screen) {}
  void ShowProgress(int percent) override { Note("progress " + std::to_string(percent)); }
  void ShowError() override { Note("error"); }
  void ClearProgress() override { Note("clear"); }
  void RequestAttention() override { Note("attention"); }
  // The count taken now is the index of the screen line that comes after this call, so the line
  // before it is at count minus one.
  void Note(const std::string& call) { calls.push_back({ui.Lines().size(), call}); }

  // The screen request just before each attention call ("+" marks a call made before the
  // request it belongs to: the failure box, which holds the worker until it is closed).
  std::vector<std::string> AttentionMoments() const {
    const std::vector<std::string> lines = ui.Lines();
    std::vector<std::string> moments;
    for (const auto& [before, call] : calls) {
      if (call != "attention") continue;
      // The line this call came before is a failure box: ShowFailureMessage asks for attention
      // before it passes the box on, so the call is marked "+[error]".
      if (before < lines.size() && lines[before].rfind("[error]", 0) == 0) {
        moments.push_back("+[error]");
      } else {
        // Otherwise the request just before the call, cut to 17 characters so that a long text
        // compares by its start, such as "[text main] While"; an attention call before any request
        // gives "".
        moments.push_back(before == 0 ? "" : lines[before - 1].substr(0, 17));
      }
    }
    return moments;
  }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& [before, call] : calls) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }

  // Both TaskbarRun and the direct test declare the screen before this recorder, so the screen is
  // destroyed after it.
  const testing::RecordingStepUi& ui;
  std::vector<std::pair<std::size_t, std::string>> calls;
};

// One whole run of `scenario` on the simulated device, through the taskbar wrapper.
struct TaskbarRun {
  explicit TaskbarRun(const std::string& scenario) {
    WriteTestFile(dir / "s.json", scenario);
    SessionOptions options;
    options.scenarioPath = PathToUtf8(dir / "s.json");
    options.virtualClock = true;
    int status = 0;
    std::string error;
    session = RunSession::Create(options, *system, error, status);
    // The test is marked failed, and result keeps -7, so a session that could not be created is
    // never taken for one that ran.
    if (!session) {
      ADD_FAILURE() << error;
      return;
    }
    std::string warning;
    if (session->BindLibrary(context.dfuApi, warning) != 1) ADD_FAILURE() << "not bound";
    ui = std::make_unique<testing::RecordingStepUi>(*session->virtualClock(), context);
    taskbar = std::make_unique<RecordingTaskbar>(*ui);
    // The wrapper exists only for RunOnce; after that the recorders hold everything the tests
    // check.
    TaskbarStepUi wrapped(*ui, *taskbar);
    result = session->RunOnce(context, wrapped);
  }

  PlatformTestDir dir;
  std::unique_ptr<SystemServices> system = MakeSystemServices();
  std::unique_ptr<RunSession> session;
  UpdateContext context;
  std::unique_ptr<testing::RecordingStepUi> ui;
  std::unique_ptr<RecordingTaskbar> taskbar;
  int result = -7;
};

TEST(TaskbarStepUiTest, ASuccessfulUpdateShowsItsProgressAndClearsItAtTheEnd) {
  TaskbarRun run("{}");
  ASSERT_EQ(run.result, 0);
  const RecordingTaskbar& taskbar = *run.taskbar;
  // The bar's positions, from the update view's first show to 100, never backwards.
  const std::vector<int> bar = run.ui->Progress();
  // The first call is "progress 0": showing the update view shows its stored position, and nothing
  // has been stored for it yet.
  std::vector<std::string> expected = {"progress 0"};
  for (int position : bar) {
    if ("progress " + std::to_string(position) != expected.back()) {
      expected.push_back("progress " + std::to_string(position));
    }
  }
  std::vector<std::string> progress = taskbar.Calls("progress");
  // Showing a view again repeats its last position, so neighbouring repeats are merged before the
  // comparison.
  progress.erase(std::unique(progress.begin(), progress.end()), progress.end());
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(progress.back(), "progress 100");
  EXPECT_TRUE(taskbar.Calls("error").empty());
  EXPECT_EQ(taskbar.calls.back().second, "attention");
  // At a success end, ShowOnly(kEnd) clears the progress and then asks for attention, so these are
  // the last two calls.
  EXPECT_EQ(taskbar.calls[taskbar.calls.size() - 2].second, "clear");
  EXPECT_EQ(taskbar.AttentionMoments(),
            (std::vector<std::string>{"[next]", "[text main] While", "[view] end"}));
}

TEST(TaskbarStepUiTest, AFailureFlashesForItsBoxAndEndsInTheErrorState) {
  // SD1 never opens: the update view stops partway, a failure box, the end view with Retry.
  TaskbarRun run(R"({"timing": {"sd1OpenDelayMs": null}})");
  ASSERT_EQ(run.result, -1);
  const RecordingTaskbar& taskbar = *run.taskbar;
  EXPECT_EQ(taskbar.AttentionMoments(),
            (std::vector<std::string>{"[next]", "[text main] While", "+[error]", "[view] end"}));
  ASSERT_GE(taskbar.calls.size(), 3u);
  const std::string lastProgress = taskbar.Calls("progress").back();
  EXPECT_NE(lastProgress, "progress 100");
  EXPECT_NE(lastProgress, "progress 0");
  // At a Retry end the error state comes just before the final attention call.
  EXPECT_EQ(taskbar.calls[taskbar.calls.size() - 2].second, "error");
  EXPECT_TRUE(taskbar.Calls("clear").size() >= 1) << "the main view shows no progress";
}

TEST(TaskbarStepUiTest, EachBarKeepsItsOwnPositionAcrossViewSwitches) {
  VirtualClock clock;
  UpdateContext context;
  testing::RecordingStepUi ui(clock, context);
  RecordingTaskbar taskbar(ui);
  TaskbarStepUi wrapped(ui, taskbar);
  wrapped.ShowOnly(ViewId::kRestore);
  wrapped.SetProgress(ViewId::kRestore, 40);
  wrapped.SetProgress(ViewId::kUpdate, 10);  // a bar not on screen: the button keeps 40
  wrapped.ShowOnly(ViewId::kUpdate);
  wrapped.SetProgress(ViewId::kUpdate, 250);  // beyond the end: a full bar
  wrapped.ShowOnly(ViewId::kRestore);
  wrapped.ShowOnly(ViewId::kMain);
  std::vector<std::string> calls;
  for (const auto& [before, call] : taskbar.calls) calls.push_back(call);
  // Restore shows 0, then 40. The update view's 10 is only stored, and it shows once that view
  // does. 250 is clamped to 100, back on restore its 40 shows again, and the main view clears.
  EXPECT_EQ(calls, (std::vector<std::string>{"progress 0", "progress 40", "progress 10",
                                             "progress 100", "progress 40", "clear"}));
}

}  // namespace
}  // namespace vantel3
