/*
 * Tests the dlopen-based loader in three ways. It loads the system maths library by absolute path
 * and checks its exports. It refuses a text file, a missing file and a folder. It looks up a bare
 * library name in an empty current folder. The last test switches the process's current folder and
 * switches it back before checking, so later tests run in the original folder.
 */
#include "platform/library_loader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

// The maths library by absolute path, wherever this system keeps it.
std::string SystemLibm() {
  // Architecture-specific folders are checked before the generic ones; the first regular libm.so.6
  // wins, and an empty result skips the test.
  for (const char* folder :
       {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib/aarch64-linux-gnu",
        "/usr/lib/aarch64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"}) {
    const fs::path candidate = fs::path(folder) / "libm.so.6";
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

TEST(DlLibraryLoaderTest, LoadsALibraryByPathAndFindsItsExports) {
  const std::string libm = SystemLibm();
  if (libm.empty()) GTEST_SKIP() << "no libm.so.6 found";
  DlLibraryLoader loader;
  std::string error;
  void* module = loader.Open(libm, error);
  ASSERT_NE(module, nullptr) << error;
  // cos(0.0) is exactly 1.0, so EXPECT_EQ needs no tolerance.
  auto* cosine = reinterpret_cast<double (*)(double)>(loader.Symbol(module, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(loader.Symbol(module, "hidDfuConnect"), nullptr);
  EXPECT_EQ(loader.Symbol(nullptr, "cos"), nullptr);
}

TEST(DlLibraryLoaderTest, RefusesWhatIsNotALoadableLibrary) {
  PlatformTestDir dir;
  WriteTestFile(dir / "libhiddfu.so", "this is a text file, not a library\n");
  DlLibraryLoader loader;
  // A non-library file, a missing path and a folder must each fail with a non-empty error.
  for (const fs::path& path : {dir / "libhiddfu.so", dir / "missing.so", dir.path()}) {
    std::string error;
    EXPECT_EQ(loader.Open(path, error), nullptr) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
}

TEST(DlLibraryLoaderTest, ABareNameIsLookedUpInTheCurrentFolderOnly) {
  // "libm.so.6" is on the system search path (and already loaded); the loader must not take
  // it from there when the current folder has none.
  PlatformTestDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  DlLibraryLoader loader;
  std::string error;
  void* module = loader.Open("libm.so.6", error);
  // Restored before the checks so that later tests keep the original working folder.
  fs::current_path(previous);
  EXPECT_EQ(module, nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantel3
