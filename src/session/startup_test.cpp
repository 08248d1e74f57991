// The start every front end shares: what its options become in the session and its log, and
// the one order of session, hand-over and one-update lock.
#include "session/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

const StartingProgram kProgram = {"vantel3-updater-text", "vantel3-updater-text 1.0.0"};

std::string Shipped(const std::string& scenario) {
  return std::string(VANTEL3_SOURCE_DIR) + "/scenarios/" + scenario + ".json";
}

struct StartFixture {
  PlatformTestDir dir;
  std::unique_ptr<SystemServices> system = MakeSystemServices();

  int starts = 0;

  // A start with `options`, its log in a folder of its own.
  Start StartWith(StartOptions options, UpdateLock& lock) {
    options.logFolder = (dir / ("log" + std::to_string(++starts))).string();
    return StartRun(options, kProgram, {}, *system, lock);
  }
  // The session's log as written so far, after the session is gone.
  static std::string LogOf(Start& start) {
    const std::string path = start.session->logPath();
    start.session.reset();
    return ReadTestFile(path);
  }
};

TEST(StartupTest, TheOptionsReachTheSessionAndItsLog) {
  StartFixture f;
  StartOptions options;
  options.scenarioPath = Shipped("gen1-vo3");
  options.virtualClock = true;
  options.keepDir = (f.dir / "kept").string();
  options.verifyCopies = false;
  UpdateLock lock((f.dir / "lock").string());
  Start start = f.StartWith(options, lock);
  ASSERT_NE(start.session, nullptr) << start.errorLine;
  EXPECT_EQ(start.status, kExitSuccess);
  EXPECT_EQ(start.errorLine + start.warningLine + start.outputLine, "");
  EXPECT_TRUE(start.session->simulated());
  EXPECT_NE(start.session->virtualClock(), nullptr);
  EXPECT_FALSE(start.session->services().verifyCopies);
  EXPECT_EQ(start.session->workspace()->root().rfind(options.keepDir, 0), 0u);
  const std::string log = StartFixture::LogOf(start);
  EXPECT_NE(log.find(" program vantel3-updater-text 1.0.0\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" copies are not read back (--no-verify)\n"), std::string::npos) << log;
}

TEST(StartupTest, ASessionThatCannotStartEndsWithItsStatusAndOneLine) {
  StartFixture f;
  StartOptions options;
  options.scenarioPath = (f.dir / "none.json").string();
  UpdateLock lock((f.dir / "lock").string());
  Start start = f.StartWith(options, lock);
  EXPECT_EQ(start.session, nullptr);
  EXPECT_EQ(start.status, kExitUsage);
  EXPECT_EQ(start.errorLine.rfind("vantel3-updater-text: ", 0), 0u) << start.errorLine;
  EXPECT_NE(start.errorLine.find("none.json"), std::string::npos) << start.errorLine;
  EXPECT_EQ(start.errorLine.find('\n'), std::string::npos);
}

#ifndef _WIN32
// The real device: the lock is claimed once the session stands, by the start that goes on to
// run the update; a start that finds it held ends with one line and status 0, and one that
// cannot have it at all goes ahead and says so on the terminal and in its log.
TEST(StartupTest, TheRealDeviceClaimsTheOneUpdateLockAfterTheSession) {
  StartFixture f;
  const std::string place = (f.dir / "lock").string();
  std::filesystem::create_directories(place);
  const StartOptions options;  // the real device
  UpdateLock first(place);
  Start running = f.StartWith(options, first);
  ASSERT_NE(running.session, nullptr) << running.errorLine;
  EXPECT_EQ(running.errorLine + running.warningLine + running.outputLine, "");

  UpdateLock second(place);
  Start refused = f.StartWith(options, second);
  EXPECT_EQ(refused.session, nullptr);
  EXPECT_EQ(refused.status, kExitSuccess);
  EXPECT_EQ(refused.outputLine,
            "vantel3-updater-text: an update is already running in another updater.");
  EXPECT_EQ(refused.errorLine + refused.warningLine, "");

  // A simulation has a device of its own: it starts while the real device's update runs.
  StartOptions simulated;
  simulated.scenarioPath = Shipped("gen1-vo3");
  simulated.virtualClock = true;
  UpdateLock third(place);
  Start simulation = f.StartWith(simulated, third);
  EXPECT_NE(simulation.session, nullptr) << simulation.errorLine << simulation.outputLine;
  EXPECT_EQ(simulation.outputLine, "");

  UpdateLock nowhere(place + "/missing");
  Start unguarded = f.StartWith(options, nowhere);
  ASSERT_NE(unguarded.session, nullptr) << unguarded.errorLine;
  EXPECT_EQ(unguarded.warningLine.rfind("vantel3-updater-text: warning: ", 0), 0u)
      << unguarded.warningLine;
  EXPECT_EQ(unguarded.errorLine + unguarded.outputLine, "");
  const std::string log = StartFixture::LogOf(unguarded);
  EXPECT_NE(log.find(unguarded.warningLine), std::string::npos) << log;
}
#endif

}  // namespace
}  // namespace vantel3
