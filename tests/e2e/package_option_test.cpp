// The package as the owner holds it, through the terminal front end: a package made from a
// simulator workspace (its version changed, a folder taken out) given as a folder, as the
// folder that holds it as "data" and as a zip is the one the simulated run installs; and the
// installed program, started from an empty home, ends at once saying where it looked, or
// names the package it found in Downloads before the main view.
#include <gtest/gtest.h>

#include "../support/test_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/package_version_file.h"
#include "platform/zip_test_support.h"
#include "session/exit_status.h"
#include "text/text_front_end.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

using testing::ReadText;

const std::string kScenario = std::string(VANTEL3_SOURCE_DIR) + "/scenarios/gen1-vo3.json";

class PackageOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("vantel3-package-e2e-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(base_);
  }

  // Runs the terminal front end in this process; its standard output.
  std::string Run(const std::vector<std::string>& args, int& status) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    status = RunTextFrontEnd(args, in, out, err);
    return out.str() + err.str();
  }

  fs::path base_;
};

TEST_F(PackageOptionTest, APackageGivenInEveryFormIsTheOneTheSimulatedRunInstalls) {
  // The support person's package: a workspace's, at 3.9.9, without its Daisy folder.
  int status = 0;
  Run({"--simulate", kScenario, "--virtual-clock", "--keep", (base_ / "made").string()}, status);
  ASSERT_EQ(status, kExitSuccess);
  fs::create_directories(base_ / "owner");
  fs::copy(base_ / "made/data", base_ / "owner/data", fs::copy_options::recursive);
  fs::remove_all(base_ / "owner/data/Daisy");
  std::string version;
  ASSERT_EQ(EncodePackageVersionFile("3.9.9", "030108-002-251124-114355", version), 1);
  std::ofstream(base_ / "owner/data/version.bin", std::ios::binary) << version;
  std::vector<ZipTestEntry> entries;
  for (const auto& e : fs::recursive_directory_iterator(base_ / "owner")) {
    const std::string name = fs::relative(e.path(), base_ / "owner").generic_string();
    if (e.is_directory()) {
      entries.push_back({name + "/", "", AE_IFDIR});
    } else {
      entries.push_back({name, ReadText(e.path())});
    }
  }
  WriteTestZip((base_ / "owner.zip").string(), entries);

  for (const fs::path& given : {base_ / "owner/data", base_ / "owner", base_ / "owner.zip"}) {
    SCOPED_TRACE(given.string());
    const fs::path ws = base_ / ("run-" + given.filename().string());
    const std::string out = Run({"--simulate", kScenario, "--virtual-clock", "--package",
                                 given.string(), "--keep", ws.string()},
                                status);
    // Named before the run, then its messages name its version and miss its folder.
    EXPECT_EQ(out.rfind("[package] version 3.9.9 from " + given.string() + " (as given)\n", 0), 0u)
        << out;
    EXPECT_NE(out.find("[error] DAISY is missing."), std::string::npos) << out;
    EXPECT_NE(out.find("[text] VANTEL 3.9.9 version update failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("3.5.2"), std::string::npos) << out;
    EXPECT_EQ(status, kExitFailure);
    EXPECT_FALSE(fs::exists(ws / "data/Daisy"));
  }
  // A zip that climbs out is refused before the run, and nothing lands outside.
  WriteTestZip((base_ / "climbing.zip").string(),
               {{"data/version.bin", version}, {"../../climbed-out", "x"}});
  const std::string out = Run(
      {"--simulate", kScenario, "--virtual-clock", "--package", (base_ / "climbing.zip").string()},
      status);
  EXPECT_EQ(status, kExitFailure);
  EXPECT_NE(out.find("points outside the archive"), std::string::npos) << out;
  EXPECT_EQ(out.find("[view]"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(fs::temp_directory_path().parent_path() / "climbed-out"));
}

// The installed program as the desktop's menu starts it: in the home folder, no ./data.
TEST_F(PackageOptionTest, FromAnEmptyHomeItEndsAtOnceAndFromDownloadsItNamesThePackage) {
  const fs::path home = base_ / "home";
  fs::create_directories(home);
  // Starts the program there with only HOME and the state folder set. With `until`, stops it
  // as soon as its output holds that line (it would go on to wait for the device); returns
  // its exit status, or -1 when it was stopped.
  auto start = [&](std::string& out, std::string& err, const std::string& until = "") {
    int pipeOut[2];
    if (::pipe(pipeOut) != 0) return -2;
    const std::string errFile = (base_ / "err").string();
    const std::string homeVar = "HOME=" + home.string();
    const std::string stateVar = "XDG_STATE_HOME=" + (base_ / "state").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeOut[0]);
      ::dup2(pipeOut[1], 1);
      const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int nullFd = ::open("/dev/null", O_RDONLY);
      ::dup2(errFd, 2);
      ::dup2(nullFd, 0);
      if (::chdir(home.c_str()) != 0) ::_exit(120);
      char* const argv[] = {const_cast<char*>(VANTEL3_TEXT_BINARY), nullptr};
      char* const envp[] = {const_cast<char*>(homeVar.c_str()), const_cast<char*>(stateVar.c_str()),
                            nullptr};
      ::execve(VANTEL3_TEXT_BINARY, argv, envp);
      ::_exit(121);
    }
    ::close(pipeOut[1]);
    out.clear();
    char buffer[4096];
    bool stopped = false;
    for (ssize_t n = 0; (n = ::read(pipeOut[0], buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
      if (!until.empty() && out.find(until + "\n") != std::string::npos) {
        ::kill(pid, SIGKILL);
        stopped = true;
        break;
      }
    }
    ::close(pipeOut[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    err = ReadText(base_ / "err");
    return stopped ? -1 : (WIFEXITED(raw) ? WEXITSTATUS(raw) : -3);
  };
  std::string out;
  std::string err;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(start(out, err), kExitFailure);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(out, "");  // no view, no device step
  EXPECT_EQ(err, "vantel3-updater-text: no update package found (looked in ./data and " +
                     (home / "Downloads").string() +
                     "); name the vendor's package folder or .zip with --package PATH\n");

  std::string version;
  ASSERT_EQ(EncodePackageVersionFile("3.6.0", "030108-002-251124-114355", version), 1);
  fs::create_directories(home / "Downloads/vantel3-3.6.0/data");
  std::ofstream(home / "Downloads/vantel3-3.6.0/data/version.bin", std::ios::binary) << version;
  EXPECT_EQ(start(out, err, "[view] main"), -1) << out << err;
  std::istringstream lines(out);
  std::string first;
  std::string second;
  std::getline(lines, first);
  EXPECT_EQ(first, "[package] version 3.6.0 from ~/Downloads/vantel3-3.6.0 (found in Downloads)")
      << out << err;
  // Kept for the next start, in the owner's own settings.
  EXPECT_NE(ReadText(home / ".config/vantel3-updater/vantel3-updater.conf")
                .find("lastPackage=\"" + (home / "Downloads/vantel3-3.6.0").string() + "\""),
            std::string::npos);
}

}  // namespace
}  // namespace vantel3
