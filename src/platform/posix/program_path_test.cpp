/*
 * Tests ProcSelfExePath against a fake proc root holding a link, no entry or a plain file, and
 * against the real /proc. It also tests StateFolderProgramPath on a table of environments. Each
 * row supplies the program path, environment variables, real uid, user database entry and whether
 * folders can be made. Each row then checks the resolved path and that the program path is read
 * only once. It also checks that the earlier marker places list the program path, unless the
 * marker already falls back there.
 */
#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

TEST(ProcSelfExePathTest, GivesTheTargetOfSelfExeUnderTheProcRoot) {
  PlatformTestDir dir;
  fs::create_directories(dir / "self");
  // The link need not resolve: the running program may have been replaced on disk.
  fs::create_symlink("/opt/vantel 3/bin/vantel3-updater", dir / "self/exe");
  EXPECT_EQ(ProcSelfExePath(dir.path().string()).ExecutablePath(),
            "/opt/vantel 3/bin/vantel3-updater");
}

TEST(ProcSelfExePathTest, IsEmptyWhenThereIsNoLink) {
  PlatformTestDir dir;
  // Neither a missing entry nor a regular file at self/exe yields a path, since readlink fails on
  // both.
  EXPECT_EQ(ProcSelfExePath(dir.path().string()).ExecutablePath(), "");
  WriteTestFile(dir / "self/exe", "a file, not a link");
  EXPECT_EQ(ProcSelfExePath(dir.path().string()).ExecutablePath(), "");
}

TEST(ProcSelfExePathTest, TheRealProcGivesThisTestProgram) {
  const std::string path = ProcSelfExePath().ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // Expects the test binary to be named vantel3_unit_tests.
  EXPECT_EQ(fs::path(path).filename(), "vantel3_unit_tests");
  EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(StateFolderProgramPathTest, TheMarkerLivesInTheDeskUsersStateFolder) {
  struct Case {
    const char* name;
    uid_t uid;
    std::string xdgState;
    std::string home;
    bool canCreate;
    std::string expected;
  };
  const std::string annaState = "/home/anna/.local/state/vantel3-updater/";
  // Each row gives a name, real uid, XDG_STATE_HOME, HOME, whether creation works and the expected
  // path. With uid 0 and no SUDO_UID or PKEXEC_UID, root is an ordinary user, so its own HOME is
  // used.
  const Case cases[] = {
      {"the user, XDG state", 1000, "/s", "/home/anna", true, "/s/vantel3-updater/vantel3-updater"},
      {"the user, home", 1000, "", "/home/anna", true, annaState + "vantel3-updater"},
      {"relative XDG state is ignored", 1000, "rel", "/home/anna", true,
       annaState + "vantel3-updater"},
      {"relative HOME: the home in the user database", 1000, "", "anna", true,
       "/db/home/.local/state/vantel3-updater/vantel3-updater"},
      {"root's own login", 0, "", "/root", true,
       "/root/.local/state/vantel3-updater/vantel3-updater"},
      {"state folder cannot be made", 1000, "/s", "/home/anna", false, "/opt/v/vantel3-updater"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int lookups = 0;
    OwnerEnvironment owner;
    owner.getEnv = [&](const char* name) {
      const std::string n = name;
      return n == "HOME" ? c.home : n == "XDG_STATE_HOME" ? c.xdgState : std::string();
    };
    owner.realUid = [&] { return c.uid; };
    // Every uid maps to /db/home, which only the relative-HOME row reaches.
    owner.lookUpUser = [](uid_t, std::string& home, gid_t& gid) {
      home = "/db/home";
      gid = 100;
      return true;
    };
    StateFolderProgramPath path({
        [&] {
          ++lookups;
          return std::string("/opt/v/vantel3-updater");
        },
        owner,
        [&](const std::string&) { return c.canCreate; },
    });
    // Called twice to show that the second call reuses the cached result.
    EXPECT_EQ(path.ExecutablePath(), c.expected);
    EXPECT_EQ(path.ExecutablePath(), c.expected);
    EXPECT_EQ(lookups, 1);  // resolved once
    // Where earlier versions wrote it (beside the program) is read too.
    EXPECT_EQ(path.EarlierMarkerPlaces(), c.expected == "/opt/v/vantel3-updater"
                                              ? std::vector<std::string>{}
                                              : std::vector<std::string>{"/opt/v/vantel3-updater"});
  }
}

}  // namespace
}  // namespace vantel3
