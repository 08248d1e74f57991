/*
 * Checks the kill switch from three sides: which kill-point texts ParseSimKillAt accepts, that a
 * switch without a kill point numbers each call it forwards and writes one trace line per call,
 * and that a switch given a call number ends its process by SIGKILL either before that call or
 * partway through it.
 */
#include "sim/sim_kill_switch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/posix/file_system.h"

namespace vantel3 {
namespace {

TEST(SimKillSwitchTest, KillPointsAreACallNumberWithAnOptionalPlus) {
  struct Case {
    const char* text;
    int ok;
    uint64_t call;
    bool inside;
  };
  for (const Case& c : {Case{"1", 1, 1, false}, Case{"250+", 1, 250, true}, Case{"0", 0, 0, false},
                        Case{"", 0, 0, false}, Case{"+", 0, 0, false}, Case{"12x", 0, 0, false},
                        Case{"-3", 0, 0, false}, Case{"3++", 0, 0, false}}) {
    SCOPED_TRACE(c.text);
    SimKillSwitchConfig config;
    // Each rejected text (zero, empty, a lone plus, trailing junk, a sign, a doubled plus) returns
    // 0 and leaves the config at its defaults, which is why those cases expect call 0 and inside
    // false.
    EXPECT_EQ(ParseSimKillAt(c.text, config), c.ok);
    EXPECT_EQ(config.killAtCall, c.call);
    EXPECT_EQ(config.inside, c.inside);
  }
}

// Without a kill point the layer only numbers and traces the calls it passes on.
TEST(SimKillSwitchTest, NumbersAndTracesEveryCall) {
  namespace fs = std::filesystem;
  // A folder named by the process id keeps runs of this test in separate processes apart.
  const fs::path dir = fs::temp_directory_path() / ("simkill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  PosixFileSystem posix;
  {
    SimKillSwitchConfig config;
    config.tracePath = (dir / "trace").string();
    SimKillSwitch kill(posix, config);
    // The calls return an error code, so false means the call went through to the real files.
    EXPECT_FALSE(kill.WriteFile(dir / "a", "abc"));
    EXPECT_FALSE(kill.CopyFile(dir / "a", dir / "b"));
    EXPECT_TRUE(kill.Exists(dir / "b"));
    EXPECT_EQ(kill.CallCount(), 3u);
  }
  // The trace is read only after the block has destroyed the switch.
  std::ifstream in(dir / "trace");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "1 WriteFile " + (dir / "a").string() + "\n2 CopyFile " + (dir / "a").string() +
                      " -> " + (dir / "b").string() + "\n3 Exists " + (dir / "b").string() + "\n");
  fs::remove_all(dir);
}

// Dying is checked from a child process: the process ends by SIGKILL, and a copy that dies
// inside leaves half of the bytes.
TEST(SimKillSwitchDeathTest, DiesBeforeOrInsideTheChosenCall) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("simkill-death-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  PosixFileSystem posix;
  // 1000 bytes, so a copy killed partway through leaves 500 of them.
  ASSERT_FALSE(posix.WriteFile(dir / "src", std::string(1000, 'x')));
  auto run = [&](uint64_t call, bool inside) {
    SimKillSwitchConfig config;
    config.killAtCall = call;
    config.inside = inside;
    SimKillSwitch kill(posix, config);
    (void)kill.CreateDirectory(dir / "d");
    (void)kill.CopyFile(dir / "src", dir / "d" / "copy");
    // Reached only when no kill happens; _Exit ends the child at once with status 0, which the
    // SIGKILL matcher rejects.
    std::_Exit(0);
  };
  // Call 2 is CopyFile; with inside set the child dies partway through the copy.
  EXPECT_EXIT(run(2, true), ::testing::KilledBySignal(SIGKILL), "");
  std::string copied;
  ASSERT_FALSE(posix.ReadFile(dir / "d" / "copy", 4096, copied));
  EXPECT_EQ(copied.size(), 500u);
  fs::remove_all(dir / "d");
  // Call 1 is CreateDirectory; without inside the child dies before it runs, so the folder is
  // never made.
  EXPECT_EXIT(run(1, false), ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_FALSE(fs::exists(dir / "d")) << "killed before the folder was made";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantel3
