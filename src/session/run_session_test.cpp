/*
 * Tests for RunSession and the ScriptedUser it works with. A fixture writes scenario files into a
 * test folder and builds sessions over the system's real services. The tests check which services,
 * clocks and workspaces a real or simulated session gets, and how Create reports a session that
 * cannot start. They also check that the sleep lock covers only a real-device run, that
 * RunUntilDone loops through Retry answers, and that AbandonNow removes only temporary workspaces.
 * LockWatchingSystem wraps the real services to swap in a sleep lock that records its calls, while
 * the ScriptedUser tests step a VirtualClock by hand.
 */
#include "session/run_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/support/recording_step_ui.h"
#include "dfu/dfu_binding.h"
#include "platform/platform_test_dir.h"
#include "session/scripted_user.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

// Each test makes its own fixture; sessions it creates keep a reference to `system`, so the
// fixture must outlive every session it makes.
struct SessionFixture {
  PlatformTestDir dir;
  std::unique_ptr<SystemServices> system = MakeSystemServices();

  // Writes the scenario as "<name>.json" in the test folder and returns its path, ready for
  // SessionOptions::scenarioPath.
  std::string Scenario(const std::string& name, const std::string& json) {
    const fs::path path = dir / (name + ".json");
    WriteTestFile(path, json);
    return path.string();
  }
  std::unique_ptr<RunSession> Create(const SessionOptions& options, int& status,
                                     std::string& error) {
    return RunSession::Create(options, *system, error, status);
  }
  // A session on the scenario `json`'s simulated device, on the virtual clock; null (with a
  // test failure) when it cannot start.
  std::unique_ptr<RunSession> Simulated(const std::string& name, const std::string& json) {
    SessionOptions options;
    options.scenarioPath = Scenario(name, json);
    options.virtualClock = true;
    int status = 0;
    std::string error;
    auto session = Create(options, status, error);
    if (!session) ADD_FAILURE() << error;
    return session;
  }
};

// Counts events that contain `what` anywhere, not only exact matches; an event such as "device
// restarted by the user" counts for "restarted by the user".
int Count(const std::vector<std::string>& events, const std::string& what) {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
    return e.find(what) != std::string::npos;
  }));
}

TEST(RunSessionTest, TheRealDeviceUsesTheSystemsServicesAndThePackageFolder) {
  SessionFixture f;
  // A value Create never returns, so the last check can tell that a session which starts leaves
  // `status` untouched.
  int status = -7;
  std::string error;
  SessionOptions options;
  // Sends the log into the test folder; the prefix check below (rfind at position 0) shows the log
  // file lies beneath it.
  options.logFolder = (f.dir / "log").string();
  auto session = f.Create(options, status, error);
  ASSERT_NE(session, nullptr) << error;
  EXPECT_FALSE(session->simulated());
  EXPECT_EQ(session->workspace(), nullptr);
  EXPECT_EQ(session->scriptedUser(), nullptr);
  EXPECT_EQ(session->virtualClock(), nullptr);
  // The system's own file system, seen through the log's wrapper.
  WriteTestFile(f.dir / "seen", "x");
  // The file is written after the session exists and is still seen through its services, so they
  // read the system's own file system and not a copy.
  EXPECT_TRUE(session->services().fs.Exists((f.dir / "seen").string()));
  EXPECT_EQ(session->logPath().rfind((f.dir / "log").string(), 0), 0u) << session->logPath();
  EXPECT_EQ(session->services().packageDir, f.system->packageDir());
  EXPECT_EQ(session->libraryPath(), f.system->packageFile(kDfuLibraryFileName));
  EXPECT_EQ(status, -7) << "a session that starts leaves the status alone";
}

TEST(RunSessionTest, ASessionThatCannotStartSaysWhyWithItsExitStatus) {
  SessionFixture f;
  struct Case {
    const char* name;
    // An empty scenarioJson writes no file, so scenarioPath names a path that does not exist.
    std::string scenarioJson;  // empty: no file at all
    bool resume;
    int status;
    const char* errorPart;
  };
  const std::vector<Case> cases = {
      {"missing scenario file", "", false, kExitUsage, "missing scenario file"},
      {"malformed scenario", "{\"timing\": ", false, kExitUsage, ""},
      {"unknown key", "{\"frobnicate\": 1}", false, kExitUsage, "frobnicate"},
      {"resume of a folder without a workspace", "{}", true, kExitFailure,
       "cannot make the simulation's workspace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.scenarioPath =
        c.scenarioJson.empty() ? (f.dir / c.name).string() : f.Scenario(c.name, c.scenarioJson);
    // The scenario "{}" reads fine, but the resume folder exists empty with no workspace in it, so
    // this case fails with kExitFailure rather than kExitUsage.
    if (c.resume) {
      options.resumeDir = (f.dir / "empty").string();
      fs::create_directories(options.resumeDir);
    }
    int status = 0;
    std::string error;
    EXPECT_EQ(f.Create(options, status, error), nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

// The system's services with a sleep lock that notes when, on the session's clock, it was
// taken and given back.
class LockWatchingSystem final : public SystemServices {
 public:
  explicit LockWatchingSystem(SystemServices& real) : real_(real) {}

  // Counts each call and notes the clock's elapsed time at it; until `clock` is set, the time
  // noted is 0.
  struct Lock final : public SleepInhibitor {
    int Acquire() override {
      ++acquires;
      acquiredAtMs = clock != nullptr ? clock->ElapsedMs() : 0;
      return 1;
    }
    void Release() override {
      ++releases;
      releasedAtMs = clock != nullptr ? clock->ElapsedMs() : 0;
    }
    VirtualClock* clock = nullptr;
    int acquires = 0;
    int releases = 0;
    uint64_t acquiredAtMs = 0;
    uint64_t releasedAtMs = 0;
  } lock;

  // Everything except sleepLock is passed straight to the wrapped services.
  FileSystem& fs() override { return real_.fs(); }
  VolumeSource& volumes() override { return real_.volumes(); }
  ProgramPath& programPath() override { return real_.programPath(); }
  LibraryLoader& loader() override { return real_.loader(); }
  SleepInhibitor& sleepLock() override { return lock; }
  std::string packageDir() const override { return real_.packageDir(); }
  std::string packageFile(const std::string& name) const override {
    return real_.packageFile(name);
  }
  std::string logFolder() const override { return real_.logFolder(); }
  std::string systemDescription() const override { return real_.systemDescription(); }

 private:
  SystemServices& real_;
};

TEST(RunSessionTest, TheSleepLockIsHeldThroughARunOnTheRealDeviceOnly) {
  SessionFixture f;
  for (const bool simulated : {false, true}) {
    SCOPED_TRACE(simulated ? "simulated device" : "real device");
    // A new wrapper on each pass, so the counts and times of the real-device pass do not carry
    // into the simulated one.
    LockWatchingSystem system(*f.system);
    SessionOptions options;
    // Nobody clicks Next: a run on the real device ends after the 600 s wait for the click
    // (on the virtual clock), before it looks at any drive.
    if (simulated)
      options.scenarioPath = f.Scenario("no-click", R"({"user": {"nextAfterMs": null}})");
    // Even the real device runs on the virtual clock, so its 600 s wait for Next passes without
    // taking real time.
    options.virtualClock = true;
    options.logFolder = (f.dir / "log").string();
    int status = 0;
    std::string error;
    auto session = RunSession::Create(options, system, error, status);
    ASSERT_NE(session, nullptr) << error;
    // The virtual clock only exists once the session does, so it is handed to the lock afterwards
    // but before RunOnce can take the lock.
    system.lock.clock = session->virtualClock();
    UpdateContext context;
    std::string warning;
    // Only the simulated pass binds a library; the real-device run ends at its wait for Next,
    // before it looks at any drive.
    if (simulated) {
      ASSERT_EQ(session->BindLibrary(context.dfuApi, warning), 1);
    }
    testing::RecordingStepUi ui(*session->virtualClock(), context);
    // With no delay set, the recording UI never clicks Next, so the run ends at its wait for the
    // click.
    ui.nextAfterMs.reset();

    EXPECT_EQ(session->RunOnce(context, ui), -1);
    EXPECT_EQ(ui.Errors(), std::vector<std::string>{"The Next button was not pressed."});
    EXPECT_EQ(system.lock.acquires, simulated ? 0 : 1);
    EXPECT_EQ(system.lock.releases, system.lock.acquires);
    if (!simulated) {
      // Taken before the run's first wait and given back after its end.
      EXPECT_EQ(system.lock.acquiredAtMs, 0u);
      EXPECT_GE(system.lock.releasedAtMs, 600000u);
    }
  }
}

TEST(RunSessionTest, RetryRestartsTheSimulatedDeviceBeforeEachNewRun) {
  SessionFixture f;
  SessionOptions options;
  // SD1 never opens: every run fails after its wait; the user retries twice, then exits.
  options.scenarioPath = f.Scenario("fails", R"({"timing": {"sd1OpenDelayMs": null},
                   "user": {"endAnswers": ["retry", "retry", "exit"]}})");
  options.virtualClock = true;
  int status = 0;
  std::string error;
  auto session = f.Create(options, status, error);
  ASSERT_NE(session, nullptr) << error;
  ASSERT_NE(session->scriptedUser(), nullptr);
  UpdateContext context;
  std::string warning;
  ASSERT_EQ(session->BindLibrary(context.dfuApi, warning), 1);
  EXPECT_EQ(warning, "");

  testing::RecordingStepUi ui(*session->virtualClock(), context);
  ScriptedUser user(*session->virtualClock(), *session->scriptedUser());
  std::vector<std::size_t> asked;
  // Every run fails, so RunUntilDone asks after each one: retry, retry, exit gives questions for
  // runs 0, 1 and 2. The two retries restart the device twice, and all three end views arm Retry.
  const int result = RunUntilDone(
      *session, context, ui, [&ui] { return ui.endAction; },
      [&](std::size_t run) {
        asked.push_back(run);
        return user.WantsRetry(run);
      });
  EXPECT_EQ(result, kExitFailure);
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(Count(session->workspace()->device().Events(), "restarted by the user"), 2);
  EXPECT_EQ(Count(ui.Lines("[end]"), "Retry"), 3);
}

TEST(RunSessionTest, ASuccessEndsAtOnceWithoutAskingForRetry) {
  SessionFixture f;
  auto session = f.Simulated("ok", "{}");
  ASSERT_NE(session, nullptr);
  UpdateContext context;
  std::string warning;
  ASSERT_EQ(session->BindLibrary(context.dfuApi, warning), 1);
  testing::RecordingStepUi ui(*session->virtualClock(), context);
  int asked = 0;
  EXPECT_EQ(RunUntilDone(
                *session, context, ui, [&ui] { return ui.endAction; },
                [&](std::size_t) { return ++asked, true; }),
            kExitSuccess);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Count(session->workspace()->device().Events(), "restarted by the user"), 0);
}

TEST(RunSessionTest, APackageWithoutItsLibraryIsNotBound) {
  SessionFixture f;
  // The generated package leaves out its library file, so BindLibrary has nothing to bind and
  // returns 0.
  auto session = f.Simulated("nolib", R"({"package": {"omit": ["libhiddfu.so"]}})");
  ASSERT_NE(session, nullptr);
  UpdateContext context;
  std::string warning;
  EXPECT_EQ(session->BindLibrary(context.dfuApi, warning), 0);
}

TEST(RunSessionTest, AnAbruptEndRemovesATemporaryWorkspaceButNeverAKeptOne) {
  SessionFixture f;
  const std::string scenario = f.Scenario("ok", "{}");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "temporary");
    SessionOptions options;
    options.scenarioPath = scenario;
    options.virtualClock = true;
    // Only the kept pass names a folder; without keepDir the workspace is temporary.
    if (keep) options.keepDir = (f.dir / "kept").string();
    int status = 0;
    std::string error;
    auto session = f.Create(options, status, error);
    ASSERT_NE(session, nullptr) << error;
    const std::string root = session->workspace()->root();
    ASSERT_TRUE(fs::exists(root));
    // AbandonNow removes the temporary root at once; the kept root must still exist afterwards.
    session->AbandonNow();
    EXPECT_EQ(fs::exists(root), keep);
  }
}

// With a 1000 ms delay, a click happens only once 1000 ms have passed since the latest show.
// Showing again at 600 ms drops the first click, so a further 600 ms (1200 ms in all) gives none.
// A further 1000 ms after the second show gives one.
TEST(ScriptedUserTest, ClicksOnlyForTheLatestShowOfTheButton) {
  struct Case {
    const char* name;
    std::vector<const char*> script;  // "show", "hide", "wait <ms>"
    int clicks;
  };
  const std::vector<Case> cases = {
      {"shown and waited out", {"show", "wait 1000"}, 1},
      {"not yet", {"show", "wait 999"}, 0},
      {"hidden before the click", {"show", "wait 500", "hide", "wait 1000"}, 0},
      {"shown again: the first click is dropped", {"show", "wait 600", "show", "wait 600"}, 0},
      {"shown again and waited out", {"show", "wait 600", "show", "wait 1000"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    SimulatedUser who;
    who.nextAfterMs = 1000;
    ScriptedUser user(clock, who);
    int clicks = 0;
    // "wait <ms>" advances the virtual clock by the number after the five-character prefix, which
    // fires any click that has fallen due.
    for (const std::string step : c.script) {
      if (step == "show") user.NextShown([&clicks] { ++clicks; });
      if (step == "hide") user.NextHidden();
      if (step.rfind("wait ", 0) == 0)
        clock.SleepMs(static_cast<uint32_t>(std::stoul(step.substr(5))));
    }
    EXPECT_EQ(clicks, c.clicks);
  }
}

// With no delay, no click is scheduled even after 3,600,000 ms. WantsRetry(run) follows endAnswers
// in order (retry, exit, retry), and run 3 lies past the list, so it answers no.
TEST(ScriptedUserTest, AUserWhoNeverClicksSchedulesNothingAndAnswersExitOnceTheListEnds) {
  VirtualClock clock;
  SimulatedUser who;
  who.nextAfterMs = std::nullopt;
  who.endAnswers = {EndAnswer::kRetry, EndAnswer::kExit, EndAnswer::kRetry};
  ScriptedUser user(clock, who);
  int clicks = 0;
  user.NextShown([&clicks] { ++clicks; });
  clock.SleepMs(3'600'000);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(user.WantsRetry(0));
  EXPECT_FALSE(user.WantsRetry(1));
  EXPECT_TRUE(user.WantsRetry(2));
  EXPECT_FALSE(user.WantsRetry(3));
}

}  // namespace
}  // namespace vantel3
