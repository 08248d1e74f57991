/*
 * Checks ParseWindowOptions on accepted and rejected command lines, then starts real sessions
 * through AppStartOptions, AppProgram and StartRun to see the parsed choices arrive. The first
 * test walks the defaults, each flag, the "=" form and the skipping of toolkit options. The second
 * requires every bad line to give kError with a single-line message that starts with the program
 * name. The third builds a session in a temporary folder, releases it and reads its log.
 */
#include "session/window_options.h"

#include <gtest/gtest.h>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

TEST(WindowOptionsTest, AcceptedCommandLines) {
  WindowOptions o = ParseWindowOptions({});
  EXPECT_EQ(o.command, AppCommand::kRun);
  EXPECT_FALSE(o.simulate);
  EXPECT_TRUE(o.verifyCopies);

  // The check of the copies can be turned off for a real run as for a simulated one.
  o = ParseWindowOptions({"--no-verify"});
  EXPECT_EQ(o.command, AppCommand::kRun);
  EXPECT_FALSE(o.verifyCopies);
  // A flag that takes no value is rejected when one is given through "=", rather than the value
  // being ignored.
  EXPECT_EQ(ParseWindowOptions({"--no-verify=1"}).command, AppCommand::kError);

  // --speed and --keep are accepted here only because --simulate is present; the same options
  // alone are in the rejected list below.
  o = ParseWindowOptions({"--simulate", "happy-ru3r", "--speed", "20", "--keep", "/tmp/ws"});
  EXPECT_EQ(o.command, AppCommand::kRun);
  EXPECT_TRUE(o.simulate);
  EXPECT_EQ(o.scenario, "happy-ru3r");
  EXPECT_DOUBLE_EQ(o.speed, 20.0);
  EXPECT_EQ(o.keepDir, "/tmp/ws");
  EXPECT_FALSE(o.virtualClock);

  o = ParseWindowOptions({"--simulate=a.json", "--virtual-clock"});
  EXPECT_EQ(o.command, AppCommand::kRun);
  EXPECT_EQ(o.scenario, "a.json");
  EXPECT_TRUE(o.virtualClock);

  // The package reaches the start, for a real run as for a simulated one.
  o = ParseWindowOptions({"--package", "/home/ana/Downloads/v.zip"});
  EXPECT_EQ(o.command, AppCommand::kRun);
  EXPECT_EQ(AppStartOptions(o).packagePath, "/home/ana/Downloads/v.zip");
  o = ParseWindowOptions({"--simulate", "x", "--package=p"});
  EXPECT_EQ(AppStartOptions(o).packagePath, "p");

  // Toolkit options pass through, with their values.
  o = ParseWindowOptions({"-platform", "offscreen", "-reverse", "--simulate", "x"});
  EXPECT_EQ(o.command, AppCommand::kRun);
  EXPECT_EQ(o.scenario, "x");

  EXPECT_EQ(ParseWindowOptions({"--help"}).command, AppCommand::kHelp);
  EXPECT_EQ(ParseWindowOptions({"--version"}).command, AppCommand::kVersion);
  // --help wins even after a complete simulation request.
  EXPECT_EQ(ParseWindowOptions({"--simulate", "x", "--help"}).command, AppCommand::kHelp);
}

TEST(WindowOptionsTest, RejectedCommandLinesGiveOneLine) {
  // Covers unknown options, a stray word, missing or empty values, a speed that is zero, negative
  // or not a number, simulation options without --simulate, --speed together with --virtual-clock,
  // and values given to flags.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"stray"},
      {"--simulate"},
      {"--simulate="},
      {"--simulate", "x", "--speed"},
      {"--simulate", "x", "--speed", "0"},
      {"--simulate", "x", "--speed", "-3"},
      {"--simulate", "x", "--speed", "fast"},
      {"--simulate", "x", "--speed", "nan"},
      {"--simulate", "x", "--keep"},
      {"--speed", "2"},
      {"--virtual-clock"},
      {"--keep", "/tmp/x"},
      {"--simulate", "x", "--speed", "2", "--virtual-clock"},
      {"--help=yes"},
      {"--virtual-clock=1", "--simulate", "x"},
      {"--package"},
      {"--package="},
  };
  for (const auto& args : cases) {
    const WindowOptions o = ParseWindowOptions(args);
    EXPECT_EQ(o.command, AppCommand::kError) << args[0];
    EXPECT_FALSE(o.error.empty());
    EXPECT_EQ(o.error.find('\n'), std::string::npos);
    // rfind with position 0 looks for the prefix only at the start, so it returns 0 exactly when
    // the message begins with it.
    EXPECT_EQ(o.error.rfind("vantel3-updater: ", 0), 0u) << o.error;
  }
}

// Both windows start as their main() does: the command line, AppStartOptions and StartRun.
// What the person asked for reaches the session, and the log names the window.
TEST(WindowOptionsTest, TheWindowsCommandLineReachesTheSessionAndItsLog) {
  const std::string scenario = std::string(VANTEL3_SOURCE_DIR) + "/scenarios/gen1-vo3.json";
  struct Case {
    std::vector<std::string> args;
    bool verifyCopies;
    bool virtualClock;
  };
  // Each case pairs a command line with the copy checking and clock the session must end up with;
  // the second puts --no-verify first and uses --speed, so it runs on the real clock.
  const Case cases[] = {
      {{"--simulate", scenario, "--virtual-clock", "--no-verify"}, false, true},
      {{"--no-verify", "--simulate=" + scenario, "--speed", "50"}, false, false},
      {{"--simulate", scenario, "--virtual-clock"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    PlatformTestDir dir;
    std::vector<std::string> args = c.args;
    // --keep is added per case so the workspace lands inside this case's temporary folder, which
    // the workspace-root check below relies on.
    args.insert(args.end(), {"--keep", (dir / "kept").string()});
    const WindowOptions options = ParseWindowOptions(args);
    ASSERT_EQ(options.command, AppCommand::kRun) << options.error;
    std::unique_ptr<SystemServices> system = MakeSystemServices();
    UpdateLock lock((dir / "lock").string());
    Start start = StartRun(AppStartOptions(options), AppProgram(), args, *system, lock);
    ASSERT_NE(start.session, nullptr) << start.errorLine;
    EXPECT_EQ(start.session->services().verifyCopies, c.verifyCopies);
    EXPECT_EQ(start.session->virtualClock() != nullptr, c.virtualClock);
    EXPECT_EQ(start.session->workspace()->root().rfind((dir / "kept").string(), 0), 0u);
    // The log path is copied out first because the session is released before the log is read.
    const std::string logPath = start.session->logPath();
    start.session.reset();
    const std::string log = ReadTestFile(logPath);
    // The log must name the program with its version.
    EXPECT_NE(log.find(" program vantel3-updater 1.0\n"), std::string::npos) << log;
    // The no-verify line appears exactly when the case turned copy checking off.
    EXPECT_EQ(log.find("copies are not read back (--no-verify)") != std::string::npos,
              !c.verifyCopies)
        << log;
  }
}

}  // namespace
}  // namespace vantel3
