// The start every front end shares: what its options become in the session and its log, and
// the one order of session, hand-over and one-update lock.
#include "session/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "dfu/dfu_binding.h"

#include "formats/package_version_file.h"
#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

const StartingProgram kProgram = {"vantel3-updater-text", "vantel3-updater-text 1.0.0"};

std::string Shipped(const std::string& scenario) {
  return std::string(VANTEL3_SOURCE_DIR) + "/scenarios/" + scenario + ".json";
}

// The real system with the owner's settings and Downloads folder of the test.
class OwnerStandIn final : public SystemServices {
 public:
  explicit OwnerStandIn(std::string downloads) : downloads_(std::move(downloads)) {}
  FileSystem& fs() override { return real_->fs(); }
  VolumeSource& volumes() override { return real_->volumes(); }
  ProgramPath& programPath() override { return real_->programPath(); }
  LibraryLoader& loader() override { return real_->loader(); }
  SleepInhibitor& sleepLock() override { return real_->sleepLock(); }
  std::string packageDir() const override { return real_->packageDir(); }
  std::string packageFile(const std::string& name) const override {
    return real_->packageFile(name);
  }
  std::string logFolder() const override { return real_->logFolder(); }
  std::string systemDescription() const override { return real_->systemDescription(); }
  SettingsStore& settings() override { return settings_; }
  std::string downloadsFolder() override { return downloads_; }

 private:
  std::unique_ptr<SystemServices> real_ = MakeSystemServices();
  MemorySettingsStore settings_;
  std::string downloads_;
};

struct StartFixture {
  PlatformTestDir dir;
  std::unique_ptr<SystemServices> system =
      std::make_unique<OwnerStandIn>((dir / "Downloads").string());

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

// A simulation with --package rehearses with that package: it replaces the workspace's
// generated one, except for the stand-in library, and the log names it.
TEST(StartupTest, ASimulationWithAPackageUsesItInPlaceOfItsOwn) {
  StartFixture f;
  std::string version;
  ASSERT_EQ(EncodePackageVersionFile("3.9.9", "030108-009", version), 1);
  WriteTestFile(f.dir / "owner/data/version.bin", version);
  WriteTestFile(f.dir / "owner/data/RU3R.bin", "the owner's firmware");
  WriteTestFile(f.dir / "owner/data/locale/xx/messages.txt", "owner=1\n");
  WriteTestFile(f.dir / "owner/data" / kDfuLibraryFileName, "the owner's library");
  StartOptions options;
  options.scenarioPath = Shipped("gen1-vo3");
  options.virtualClock = true;
  options.packagePath = (f.dir / "owner").string();
  UpdateLock lock((f.dir / "lock").string());
  Start start = f.StartWith(options, lock);
  ASSERT_NE(start.session, nullptr) << start.errorLine;
  ASSERT_TRUE(start.package);
  EXPECT_EQ(start.package->targetVersion, "3.9.9");
  const std::filesystem::path data = start.session->workspace()->packageDir();
  EXPECT_EQ(ReadTestFile(data / "RU3R.bin"), "the owner's firmware");
  EXPECT_EQ(ReadTestFile(data / "locale/xx/messages.txt"), "owner=1\n");
  EXPECT_FALSE(std::filesystem::exists(data / "brl"));  // the generated package is gone
  EXPECT_NE(ReadTestFile(data / kDfuLibraryFileName), "the owner's library");
  EXPECT_TRUE(std::filesystem::exists(data / kDfuLibraryFileName));
  const std::string log = StartFixture::LogOf(start);
  EXPECT_NE(log.find(" replaces the scenario's"), std::string::npos) << log;
  EXPECT_NE(log.find(" package version 3.9.9 from "), std::string::npos) << log;

  // The package named must be usable, and a resumed workspace keeps its own.
  options.packagePath = (f.dir / "nothing-here").string();
  Start missing = f.StartWith(options, lock);
  EXPECT_EQ(missing.session, nullptr);
  EXPECT_EQ(missing.status, kExitFailure);
  EXPECT_NE(missing.errorLine.find("nothing-here: no such folder or file"), std::string::npos)
      << missing.errorLine;
  options.packagePath = (f.dir / "owner").string();
  options.resumeDir = (f.dir / "kept").string();
  options.virtualClock = false;
  Start resumed = f.StartWith(options, lock);
  EXPECT_EQ(resumed.session, nullptr);
  EXPECT_EQ(resumed.status, kExitUsage);
}

#ifndef _WIN32
// The real device: the lock is claimed once the session stands, by the start that goes on to
// run the update; a start that finds it held ends with one line and status 0, and one that
// cannot have it at all goes ahead and says so on the terminal and in its log.
TEST(StartupTest, TheRealDeviceClaimsTheOneUpdateLockAfterTheSession) {
  StartFixture f;
  const std::string place = (f.dir / "lock").string();
  std::filesystem::create_directories(place);
  StartOptions options;  // the real device, with a package of its own
  WriteTestFile(f.dir / "package/version.bin", "");
  options.packagePath = (f.dir / "package").string();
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

// Without a package anywhere the real device's start ends at once with the line that says
// where it looked, before the lock or any device step; a package found is kept as the one
// used last, so that the next start from anywhere finds it again.
TEST(StartupTest, TheRealDeviceNeedsAPackageAndRemembersTheOneItUses) {
  StartFixture f;
  const std::string place = (f.dir / "lock").string();
  std::filesystem::create_directories(place);
  UpdateLock lock(place);
  Start none = f.StartWith({}, lock);
  EXPECT_EQ(none.session, nullptr);
  EXPECT_EQ(none.status, kExitFailure);
  EXPECT_EQ(none.errorLine.rfind("vantel3-updater-text: no update package found (looked in ", 0),
            0u)
      << none.errorLine;
  EXPECT_NE(none.errorLine.find((f.dir / "Downloads").string()), std::string::npos);
  EXPECT_NE(none.errorLine.find("--package"), std::string::npos);
  EXPECT_EQ(none.outputLine + none.warningLine, "");

  WriteTestFile(f.dir / "Downloads/vantel3-3.6.0/data/version.bin", "");
  Start found = f.StartWith({}, lock);
  ASSERT_NE(found.session, nullptr) << found.errorLine;
  ASSERT_TRUE(found.package);
  EXPECT_EQ(found.package->origin, PackageOrigin::kDownloads);
  EXPECT_EQ(found.session->services().packageDir,
            (f.dir / "Downloads/vantel3-3.6.0/data").string());
  EXPECT_EQ(f.system->settings().Read(kLastPackageSetting),
            (f.dir / "Downloads/vantel3-3.6.0").string());
}
#endif

}  // namespace
}  // namespace vantel3
