// The settings file the terminal and the Qt window share, and the Downloads folder as the
// desktop names it.
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include "platform/user_folders.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/platform_test_dir.h"
#include "platform/run_owner.h"
#endif

namespace vantel3 {
namespace {

// Whatever a path holds comes back unchanged, and the rest of the file stays.
TEST(SettingsStoreTest, IniValuesReadBackUnchangedBesideOtherLines) {
  const std::string values[] = {
      "/home/ana/Downloads/vantel3-3.6.0.zip",
      "/home/ana/My Files/a, b; c=d",
      "C:\\Users\\Ana\\Downloads\\\"quoted\"",
      "/home/아나/다운로드/vantel3",
  };
  const std::string other = "[Window]\ngeometry=@ByteArray(xyz)\n";
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const std::string once = WriteIniSetting(other, "lastPackage", value);
    EXPECT_EQ(ReadIniSetting(once, "lastPackage"), value) << once;
    EXPECT_NE(once.find("geometry=@ByteArray(xyz)\n"), std::string::npos) << once;
    // Written again: the one line is replaced, not repeated.
    const std::string twice = WriteIniSetting(once, "lastPackage", "/other");
    EXPECT_EQ(ReadIniSetting(twice, "lastPackage"), "/other");
    EXPECT_EQ(twice.find("lastPackage", twice.find("lastPackage") + 1), std::string::npos) << twice;
  }
}

// What QSettings itself writes: plain values, quoted ones and \x escapes of older versions;
// keys of other sections do not count.
TEST(SettingsStoreTest, ReadsTheFormsQSettingsWrites) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"[General]\nlastPackage=/home/ana/p\n", "/home/ana/p"},
      {"[General]\r\nlastPackage = \"/a, b\"\r\n", "/a, b"},
      {"[General]\nlastPackage=/caf\\x00e9\n", "/caf\xc3\xa9"},
      {"[Other]\nlastPackage=/wrong\n[General]\nx=1\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadIniSetting(c.text, "lastPackage"), c.expected);
  }
}

TEST(UserFoldersTest, DownloadsFromTheUserDirsFile) {
  struct Case {
    const char* text;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
       "/home/ana", "/home/ana/Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"/data/downloads/\"\n", "/home/ana", "/data/downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My\\\"Files\"\n", "/home/ana", "/home/ana/My\"Files"},
      {"XDG_DOWNLOAD_DIR=\"relative\"\n", "/home/ana", "/home/ana/Downloads"},
      {"", "/home/ana", "/home/ana/Downloads"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DownloadsFromUserDirs(c.text, c.home), c.expected);
  }
}

#ifndef _WIN32
// The owner's file keeps a value for the next run, private, where QSettings looks: under
// $XDG_CONFIG_HOME for the owner's own run, under the home's .config otherwise. The owner's
// own run follows the owner's link to a folder of theirs, and no link to a folder of someone
// else's.
TEST(SettingsStoreTest, TheOwnersFileKeepsAValueForTheNextRun) {
  PlatformTestDir dir;
  RunOwner owner;
  owner.uid = ::geteuid();
  owner.gid = ::getegid();
  owner.home = (dir / "home").string();
  std::filesystem::create_directories(dir / "home");
  EXPECT_EQ(MakeOwnerSettingsStore(owner, "", owner.home)->Read(kLastPackageSetting), "");
  EXPECT_TRUE(MakeOwnerSettingsStore(owner, "", owner.home)->Write(kLastPackageSetting, "/p/one"));
  EXPECT_EQ(MakeOwnerSettingsStore(owner, "", owner.home)->Read(kLastPackageSetting), "/p/one");
  const auto file = dir / "home/.config/vantel3-updater/vantel3-updater.conf";
  EXPECT_EQ(ReadTestFile(file), "[General]\nlastPackage=\"/p/one\"\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::filesystem::create_directories(dir / "xdg");
  EXPECT_TRUE(MakeOwnerSettingsStore(owner, (dir / "xdg").string(), "")->Write("k", "v"));
  EXPECT_EQ(ReadTestFile(dir / "xdg/vantel3-updater/vantel3-updater.conf"), "[General]\nk=\"v\"\n");

  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directories(dir / "linked");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "linked/vantel3-updater");
  EXPECT_TRUE(MakeOwnerSettingsStore(owner, (dir / "linked").string(), "")->Write("k", "v"));
  EXPECT_EQ(ReadTestFile(dir / "elsewhere/vantel3-updater.conf"), "[General]\nk=\"v\"\n");
  if (::geteuid() == 0) {
    // A folder of another user's, reached through a link or not, is not written into.
    ASSERT_EQ(::chown((dir / "elsewhere").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(MakeOwnerSettingsStore(owner, (dir / "linked").string(), "")->Write("k", "w"));
    EXPECT_EQ(ReadTestFile(dir / "elsewhere/vantel3-updater.conf"), "[General]\nk=\"v\"\n");
  }
}

// A run through sudo writes the owner's file as root: where the owner has put a link, or a
// folder of someone else, in the way, nothing is written there; what it does write belongs
// to the owner. Needs root (CI runs as root); skipped otherwise.
TEST(SettingsStoreTest, ARunForTheOwnerAsRootWritesNothingWhereTheOwnersLinksPoint) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to write for another user";
  namespace fs = std::filesystem;
  constexpr uid_t kOwner = 65534;
  constexpr gid_t kGroup = 65534;
  struct Case {
    const char* name;
    const char* planted;  // what the owner put in the way (in "home", before the run)
    int written;          // Write's result
  };
  const Case cases[] = {
      {"nothing", "", 1},
      {"config is a link", ".config", 0},
      {"settings folder is a link", ".config/vantel3-updater", 0},
      {"settings file is a link", ".config/vantel3-updater/vantel3-updater.conf", 1},
      {"new file is a link", ".config/vantel3-updater/vantel3-updater.conf.new", 1},
      {"config is root's", "root:.config", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTestDir dir;
    const fs::path home = dir / "home";
    const fs::path victim = dir / "victim";
    fs::create_directories(home);
    fs::create_directories(victim);
    WriteTestFile(victim / "passwd", "root's own");
    ASSERT_EQ(::chown(home.c_str(), kOwner, kGroup), 0);
    std::string planted = c.planted;
    const bool rootsFolder = planted.rfind("root:", 0) == 0;
    if (rootsFolder) {
      fs::create_directories(home / planted.substr(5));
    } else if (!planted.empty()) {
      const fs::path link = home / planted;
      for (fs::path p = link.parent_path(); p != home; p = p.parent_path()) {
        fs::create_directories(p);
        ASSERT_EQ(::chown(p.c_str(), kOwner, kGroup), 0);
      }
      if (link.filename().string().find(".conf") != std::string::npos) {
        fs::create_symlink(victim / "passwd", link);
      } else {
        fs::create_directory_symlink(victim, link);
      }
    }
    RunOwner owner;
    owner.uid = kOwner;
    owner.gid = kGroup;
    owner.home = home.string();
    owner.elevated = true;
    EXPECT_EQ(MakeOwnerSettingsStore(owner, "", "")->Write(kLastPackageSetting, "/p/one"),
              c.written);
    EXPECT_EQ(ReadTestFile(victim / "passwd"), "root's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
    if (c.written == 0) continue;
    for (const char* made :
         {".config", ".config/vantel3-updater", ".config/vantel3-updater/vantel3-updater.conf"}) {
      SCOPED_TRACE(made);
      struct stat st {};
      ASSERT_EQ(::lstat((home / made).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOwner);
      // What the run made is private; the owner's own folders keep their modes.
      if (planted.empty()) {
        EXPECT_EQ(st.st_mode & 077, 0u);
      }
    }
    EXPECT_FALSE(fs::exists(home / ".config/vantel3-updater/vantel3-updater.conf.new"));
    EXPECT_EQ(MakeOwnerSettingsStore(owner, "", "")->Read(kLastPackageSetting), "/p/one");
  }
}
#endif

}  // namespace
}  // namespace vantel3
