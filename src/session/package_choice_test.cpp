// What a window asks before its start: nothing for a named or current-folder package, the one
// question for a package found elsewhere, and the chooser until a package or a cancel.
#include "session/package_choice.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "formats/package_version_file.h"
#include "platform/platform_test_dir.h"
#include "platform/system_services.h"

namespace vantel3 {
namespace {

// Answers from a script and writes down every box, in order.
class ScriptedQuestions final : public PackageQuestions {
 public:
  // The answer to every confirmation question.
  bool yes = true;
  std::deque<std::string> folders;  // what the chooser returns, one per opening
  // Each box as "question: …", "chooser at …" or "problem: …", in call order.
  std::vector<std::string> boxes;

  bool ConfirmPackage(const std::string& question) override {
    boxes.push_back("question: " + question);
    return yes;
  }
  std::string ChooseFolder(const std::string&, const std::string& startFolder) override {
    boxes.push_back("chooser at " + startFolder);
    // An empty queue stands for a cancelled chooser.
    if (folders.empty()) return {};
    std::string folder = folders.front();
    folders.pop_front();
    return folder;
  }
  void ShowProblem(const std::string& line) override { boxes.push_back("problem: " + line); }
};

void WritePackage(const std::filesystem::path& folder, const std::string& version) {
  std::string bytes;
  // ASSERT inside a void helper ends only this helper on failure; the test goes on.
  ASSERT_EQ(EncodePackageVersionFile(version, "030108-002", bytes), 1);
  WriteTestFile(folder / kPackageVersionFileName, bytes);
}

TEST(PackageChoiceTest, TheWindowAsksOnlyWhatItMust) {
  PlatformTestDir dir;
  const std::string home = dir.path().string();
  const std::string downloads = (dir / "Downloads").string();
  WritePackage(dir / "given", "3.7.0");
  // Under "data", so choosing "chosen" exercises the lookup's data-folder step.
  WritePackage(dir / "chosen/data", "3.8.0");
  // A folder with nothing in it, for the "holds no package" problem.
  std::filesystem::create_directories(dir / "nothing");
  struct Case {
    const char* what;
    bool inDownloads;   // a 3.6.0 package in Downloads
    bool inCurrent;     // a 3.5.9 package in the current folder's data
    std::string given;  // --package
    bool yes;
    std::deque<std::string> folders;
    std::optional<std::string> version;  // of the package the window goes on with
    std::vector<std::string> boxes;
  };
#ifdef _WIN32
  const std::string question =
      "question: Update Vantel to 3.6.0 with the package in ~\\Downloads\\vantel3-3.6.0?";
#else
  const std::string question =
      "question: Update Vantel to 3.6.0 with the package in ~/Downloads/vantel3-3.6.0?";
#endif
  const std::string chooserAtDownloads = "chooser at " + downloads;
  // "current folder" has a Downloads package too and still asks nothing, since the current folder
  // comes first.
  const Case cases[] = {
      {"named", true, true, (dir / "given").string(), true, {}, "3.7.0", {}},
      {"current folder", true, true, "", true, {}, "3.5.9", {}},
      {"found and taken", true, false, "", true, {}, "3.6.0", {question}},
      {"found, another chosen",
       true,
       false,
       "",
       false,
       {(dir / "chosen").string()},
       "3.8.0",
       {question, chooserAtDownloads}},
      {"none: chooser until a package",
       false,
       false,
       "",
       true,
       {(dir / "nothing").string(), (dir / "chosen").string()},
       "3.8.0",
       {chooserAtDownloads, "problem: " + (dir / "nothing").string() + ": holds no package",
        chooserAtDownloads}},
      {"none: chooser cancelled", false, false, "", true, {}, std::nullopt, {chooserAtDownloads}},
      {"named folder without a package",
       false,
       false,
       (dir / "nothing").string(),
       true,
       {},
       std::nullopt,
       {"problem: " + (dir / "nothing").string() + ": holds no package", chooserAtDownloads}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Downloads and cwd are rebuilt for each case, so one case's packages never reach the next;
    // given, chosen and nothing stay shared.
    std::filesystem::remove_all(dir / "Downloads");
    std::filesystem::remove_all(dir / "cwd");
    std::filesystem::create_directories(dir / "Downloads");
    if (c.inDownloads) WritePackage(dir / "Downloads/vantel3-3.6.0/data", "3.6.0");
    if (c.inCurrent) WritePackage(dir / "cwd/data", "3.5.9");
    std::unique_ptr<FileSystem> fs = MakeNativeFileSystem();
    MemorySettingsStore settings;
    // Fresh settings each time, so no remembered package is found.
    PackagePlaces places{*fs, settings, (dir / "cwd/data").string(), downloads, {}};
    ScriptedQuestions questions;
    questions.yes = c.yes;
    questions.folders = c.folders;
    const std::optional<FoundPackage> package = ChoosePackage(places, c.given, questions, home);
    EXPECT_EQ(package ? std::optional<std::string>(package->targetVersion) : std::nullopt,
              c.version);
    // Counts are checked before the per-box prefix comparison below, which assumes equal sizes.
    ASSERT_EQ(questions.boxes.size(), c.boxes.size()) << ::testing::PrintToString(questions.boxes);
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      // A problem line goes on with its reason; its start is what matters here.
      EXPECT_EQ(questions.boxes[i].substr(0, c.boxes[i].size()), c.boxes[i]);
    }
  }
}

TEST(PackageChoiceTest, TheQuestionNamesTheVersionAndWhereThePackageIs) {
  // The question shows the source ("/home/ana/p"), not the package folder inside it.
  FoundPackage package{"/home/ana/p/data", "/home/ana/p", "3.6.0", PackageOrigin::kDownloads, {}};
  EXPECT_EQ(PackageQuestion(package, "/home/ana"),
            "Update Vantel to 3.6.0 with the package in ~/p?");
  package.origin = PackageOrigin::kRemembered;
  EXPECT_EQ(PackageQuestion(package, "/home/ana"),
            "Update Vantel to 3.6.0 with the package used last time, in ~/p?");
}

}  // namespace
}  // namespace vantel3
