// Finding the package: every way of naming it, every place it is searched, in order, and the
// folders and zips that must not be taken.
#include "session/package_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dfu/dfu_binding.h"
#include "formats/package_version_file.h"
#include "platform/platform_test_dir.h"
#include "platform/system_services.h"

#ifndef _WIN32
#include "platform/zip_test_support.h"
#endif

namespace vantel3 {
namespace {

std::string VersionBytes(const std::string& version) {
  std::string bytes;
  EXPECT_EQ(EncodePackageVersionFile(version, "030108-002", bytes), 1);
  return bytes;
}

// A package folder as the vendor ships it: the version file and a firmware image.
void WritePackage(const std::filesystem::path& folder, const std::string& version) {
  WriteTestFile(folder / kPackageVersionFileName, VersionBytes(version));
  WriteTestFile(folder / "RU3R.bin", "firmware " + version);
}

struct PackageFixture {
  PlatformTestDir dir;
  std::unique_ptr<FileSystem> fs = MakeNativeFileSystem();
  MemorySettingsStore settings;
  PackagePlaces places{
      *fs, settings, (dir / "cwd/data").string(), (dir / "Downloads").string(), {}};
  PackageFixture() { std::filesystem::create_directories(dir / "Downloads"); }
  std::string At(const std::string& relative) const { return (dir / relative).string(); }
  // `relative` below the fixture's folder as the search joins it, with this system's separator.
  std::string Native(std::string relative) const {
#ifdef _WIN32
    std::replace(relative.begin(), relative.end(), '/', '\\');
#endif
    return At(relative);
  }
#ifndef _WIN32
  // A zip of a package of `version` whose files sit below `prefix`.
  void WritePackageZip(const std::string& relative, const std::string& prefix,
                       const std::string& version) {
    std::filesystem::create_directories((dir / relative).parent_path());
    WriteTestZip(At(relative), {{prefix + kPackageVersionFileName, VersionBytes(version)},
                                {prefix + "RU3R.bin", "firmware " + version}});
  }
#endif
};

// Every form the owner may name: the package folder, the unpacked vendor folder that holds
// "data", and (where zips can be read) a zip of either, with or without a folder around it.
TEST(PackageSourceTest, EveryFormOfANamedPackageIsTheOneUsed) {
  struct Case {
    const char* given;
    const char* folderEnd;  // how the package folder's path ends
    const char* version;
  };
  PackageFixture f;
  WritePackage(f.dir / "plain", "3.6.1");
  WritePackage(f.dir / "vendor/data", "3.6.2");
  std::filesystem::create_directories(f.dir / "library-only");
  WriteTestFile(f.dir / "library-only" / kDfuLibraryFileName, "library");
  std::vector<Case> cases = {
      {"plain", "plain", "3.6.1"},
      {"plain/", "plain", "3.6.1"},
      {"vendor", "data", "3.6.2"},
      {"library-only", "library-only", kDefaultTargetVersion},
  };
#ifndef _WIN32
  f.WritePackageZip("flat.zip", "", "3.7.1");
  f.WritePackageZip("data.zip", "data/", "3.7.2");
  f.WritePackageZip("wrapped.ZIP", "vantel3-3.7.3/data/", "3.7.3");
  cases.insert(
      cases.end(),
      {{"flat.zip", "", "3.7.1"}, {"data.zip", "data", "3.7.2"}, {"wrapped.ZIP", "data", "3.7.3"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    PackageLookup lookup = UsePackage(f.places, f.At(c.given));
    ASSERT_TRUE(lookup.package) << lookup.problem;
    const FoundPackage& package = *lookup.package;
    EXPECT_EQ(package.targetVersion, c.version);
    EXPECT_EQ(package.origin, PackageOrigin::kGiven);
    EXPECT_TRUE(package.folder.ends_with(c.folderEnd)) << package.folder;
    EXPECT_EQ(lookup.problem, "");
    if (package.unpacked) {
      // A zip's package lies in its private unpack folder, gone with the last copy.
      const std::string unpackFolder = package.unpacked->path();
      EXPECT_EQ(package.folder.rfind(unpackFolder, 0), 0u) << package.folder;
      EXPECT_EQ(ReadTestFile(std::filesystem::path(package.folder) / "RU3R.bin"),
                std::string("firmware ") + c.version);
      EXPECT_EQ(std::filesystem::status(unpackFolder).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
      lookup.package.reset();
      EXPECT_FALSE(std::filesystem::exists(unpackFolder));
    } else {
      EXPECT_EQ(package.source, f.At(c.given).substr(0, f.At(c.given).find_last_not_of('/') + 1));
    }
  }
}

TEST(PackageSourceTest, WhatHoldsNoPackageIsRefusedInOneLine) {
  struct Case {
    const char* given;
    const char* reason;
  };
  PackageFixture f;
  std::filesystem::create_directories(f.dir / "empty/data");
  WriteTestFile(f.dir / "notes.txt", "text");
  std::vector<Case> cases = {
      {"missing", "no such folder or file"},
      {"empty", "holds no package"},
      {"notes.txt", "not a package folder and not a .zip"},
  };
#ifndef _WIN32
  WriteTestFile(f.dir / "damaged.zip", "PK\x03\x04 cut off");
  WriteTestZip(f.At("nopackage.zip"), {{"readme.txt", "hello"}});
  WriteTestZip(f.At("climbing.zip"), {{"data/version.bin", "v"}, {"../../outside", "x"}});
  cases.insert(cases.end(), {{"damaged.zip", "the archive is damaged"},
                             {"nopackage.zip", "holds no package"},
                             {"climbing.zip", "points outside the archive"}});
#else
  WriteTestFile(f.dir / "any.zip", "PK");
  cases.push_back({"any.zip", "extract it first"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const PackageLookup lookup = UsePackage(f.places, f.At(c.given));
    EXPECT_FALSE(lookup.package);
    EXPECT_NE(lookup.problem.find(f.At(c.given)), std::string::npos) << lookup.problem;
    EXPECT_NE(lookup.problem.find(c.reason), std::string::npos) << lookup.problem;
    EXPECT_EQ(lookup.problem.find('\n'), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(f.dir.path().parent_path().parent_path() / "outside"));
}

// The search takes the first place that holds a package: the current folder's data, the
// package used last, then Downloads; a remembered package that has gone is passed over.
TEST(PackageSourceTest, TheSearchTakesTheFirstPlaceThatHoldsAPackage) {
  PackageFixture f;
  WritePackage(f.dir / "Downloads/vantel3-3.6.0/data", "3.6.0");
  WritePackage(f.dir / "kept/data", "3.5.9");
  f.settings.Write(kLastPackageSetting, f.At("kept"));
  WritePackage(f.dir / "cwd/data", "3.5.8");

  PackageLookup lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->origin, PackageOrigin::kCurrentFolder);
  EXPECT_EQ(lookup.package->targetVersion, "3.5.8");

  std::filesystem::remove_all(f.dir / "cwd");
  lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->origin, PackageOrigin::kRemembered);
  EXPECT_EQ(lookup.package->targetVersion, "3.5.9");

  std::filesystem::remove_all(f.dir / "kept");
  lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->origin, PackageOrigin::kDownloads);
  EXPECT_EQ(lookup.package->source, f.Native("Downloads/vantel3-3.6.0"));
  EXPECT_EQ(lookup.package->targetVersion, "3.6.0");

  std::filesystem::remove_all(f.dir / "Downloads/vantel3-3.6.0");
  lookup = FindPackage(f.places);
  EXPECT_FALSE(lookup.package);
  EXPECT_EQ(lookup.problem, "");
  const std::string line = NoPackageLine(lookup);
  for (const std::string& place : {f.At("cwd/data"), f.At("kept"), f.At("Downloads")}) {
    EXPECT_NE(line.find(place), std::string::npos) << line;
  }
  EXPECT_NE(line.find("--package"), std::string::npos) << line;
}

// Downloads holds many things: the highest version wins, two levels deep and no further, a
// folder before a zip of the same version, and what holds no package is not taken.
TEST(PackageSourceTest, DownloadsGivesItsHighestVersionTwoLevelsDeep) {
  PackageFixture f;
  WritePackage(f.dir / "Downloads/old/vantel3-3.5.2/data", "3.5.2");
  WritePackage(f.dir / "Downloads/vantel3-3.9.0", "3.9.0");
  WritePackage(f.dir / "Downloads/a/b/vantel3-9.0.0/data", "9.0.0");  // three levels: not seen
  WriteTestFile(f.dir / "Downloads/photo.jpg", "jpeg");
  std::filesystem::create_directories(f.dir / "Downloads/music/data");
  PackageLookup lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->targetVersion, "3.9.0");

  WritePackage(f.dir / "Downloads/old/vantel3-3.10.0/data", "3.10.0");
  lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->targetVersion, "3.10.0");
  EXPECT_EQ(lookup.package->source, f.Native("Downloads/old/vantel3-3.10.0"));
#ifndef _WIN32
  f.WritePackageZip("Downloads/mail/vantel3-3.11.0.zip", "vantel3-3.11.0/data/", "3.11.0");
  f.WritePackageZip("Downloads/vantel3-3.11.0-copy.zip", "data/", "3.11.0");
  WritePackage(f.dir / "Downloads/vantel3-3.11.0", "3.11.0");
  lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->source, f.Native("Downloads/vantel3-3.11.0"));
  std::filesystem::remove_all(f.dir / "Downloads/vantel3-3.11.0");
  lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->targetVersion, "3.11.0");
  EXPECT_TRUE(lookup.package->unpacked);
  // A damaged zip of a higher version is passed over for the next one.
  WriteTestFile(f.dir / "Downloads/vantel3-4.0.0.zip", "PK\x03\x04 cut off");
  lookup = FindPackage(f.places);
  ASSERT_TRUE(lookup.package);
  EXPECT_EQ(lookup.package->targetVersion, "3.11.0");
#endif
}

TEST(PackageSourceTest, AnEmptyOrMissingDownloadsFolderFindsNothing) {
  PackageFixture f;
  EXPECT_FALSE(FindPackage(f.places).package);
  std::filesystem::remove_all(f.dir / "Downloads");
  const PackageLookup lookup = FindPackage(f.places);
  EXPECT_FALSE(lookup.package);
  EXPECT_EQ(lookup.lookedIn.size(), 2u);  // the current folder's data and Downloads
}

TEST(PackageSourceTest, ThePackageUsedIsRememberedUnlessItIsTheCurrentFolders) {
  MemorySettingsStore settings;
  FoundPackage package{"/tmp/x/data", "x", "3.6.0", PackageOrigin::kCurrentFolder, nullptr};
  RememberPackage(settings, package, "/work/x");
  EXPECT_EQ(settings.Read(kLastPackageSetting), "");
  for (PackageOrigin origin :
       {PackageOrigin::kGiven, PackageOrigin::kRemembered, PackageOrigin::kDownloads}) {
    package.origin = origin;
    RememberPackage(settings, package, "/work/x" + OriginWords(origin));
    EXPECT_EQ(settings.Read(kLastPackageSetting), "/work/x" + OriginWords(origin));
  }
}

TEST(PackageSourceTest, VersionsCompareNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"3.10.0", "3.9.2", 1}, {"3.6.0", "3.6.0", 0},   {"3.6", "3.6.0", -1},
      {"03.6.0", "3.6.0", 0}, {"3.6.0b", "3.6.0a", 1}, {"", "3.5.2", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected);
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected);
  }
}

TEST(PackageSourceTest, PathsUnderTheHomeAreShownWithATilde) {
  EXPECT_EQ(ShownPath("/home/ana/Downloads/p", "/home/ana"), "~/Downloads/p");
  EXPECT_EQ(ShownPath("/home/anabel/p", "/home/ana"), "/home/anabel/p");
  EXPECT_EQ(ShownPath("/home/ana", "/home/ana"), "~");
  EXPECT_EQ(ShownPath("/elsewhere", ""), "/elsewhere");
}

}  // namespace
}  // namespace vantel3
