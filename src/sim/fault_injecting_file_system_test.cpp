/*
 * Exercises FaultInjectingFileSystem through the fs_ fixture over a temporary folder, with posix_
 * used to prepare files. The tests cover counted and kAlways rules, the order in which rules are
 * tried, which paths Rename and CopyFile match, the hook and its guard against re-entry, and exact
 * counting under concurrent calls.
 */
#include "sim/fault_injecting_file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "../../tests/support/fault_injecting_folder.h"
#include "../../tests/support/fs_call_log.h"

namespace vantel3 {
namespace {

namespace stdfs = std::filesystem;
using testing::CountCalls;
using testing::FaultInjectingFolderTest;

using FaultInjectingFileSystemTest = FaultInjectingFolderTest;

// A count of 2 fails exactly two matching calls; the second names the folder with a trailing
// separator and still matches because GlobMatchPath also tries the trimmed path.
TEST_F(FaultInjectingFileSystemTest, CountedRuleFailsTheNextMatchingCallsWithoutReachingTheDisk) {
  const int rule =
      fs_.AddFault(FsOp::kCreateDirectory, "*/Music_temp", std::errc::permission_denied, 2);
  EXPECT_EQ(fs_.CreateDirectory(At("other")), std::error_code{});  // not matching
  EXPECT_EQ(fs_.CreateDirectory(At("Music_temp")), std::errc::permission_denied);
  // The injected failure never reached the disk, so the folder was not created.
  EXPECT_FALSE(stdfs::exists(At("Music_temp")));
  EXPECT_EQ(fs_.RemainingFailures(rule), 1);
  EXPECT_EQ(fs_.CreateDirectory(At("Music_temp") / ""), std::errc::permission_denied);
  EXPECT_EQ(fs_.RemainingFailures(rule), 0);
  EXPECT_EQ(fs_.CreateDirectory(At("Music_temp")), std::error_code{});
  EXPECT_TRUE(stdfs::is_directory(At("Music_temp")));

  // All four calls are logged in order, failed or not, and the injected flag tells rule results
  // from real ones.
  const auto calls = fs_.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_FALSE(calls[0].injected);
  EXPECT_TRUE(calls[1].injected);
  EXPECT_EQ(calls[1].result, std::errc::permission_denied);
  EXPECT_TRUE(calls[2].injected);
  EXPECT_FALSE(calls[3].injected);
}

TEST_F(FaultInjectingFileSystemTest, AlwaysRuleHoldsUntilRemovedAndFirstAddedRuleDecides) {
  ASSERT_EQ(posix_.WriteFile(At("y"), "data"), std::error_code{});
  // Both rules match y; the kAlways rule was added first and decides every call, while the
  // io_error rule keeps its count of 1 until the first is removed.
  const int always = fs_.AddFault(FsOp::kRemoveFile, "*/y", std::errc::device_or_resource_busy);
  fs_.AddFault(FsOp::kRemoveFile, "*", std::errc::io_error, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fs_.RemoveFile(At("y")), std::errc::device_or_resource_busy);
  }
  EXPECT_EQ(fs_.RemainingFailures(always), FaultInjectingFileSystem::kAlways);
  fs_.RemoveFault(always);
  EXPECT_EQ(fs_.RemoveFile(At("y")), std::errc::io_error);  // the second rule, once
  EXPECT_EQ(fs_.RemoveFile(At("y")), std::error_code{});
  EXPECT_FALSE(stdfs::exists(At("y")));
}

TEST_F(FaultInjectingFileSystemTest, RenameMatchesItsSourceAndCopyEitherPath) {
  ASSERT_EQ(posix_.WriteFile(At("a"), "x"), std::error_code{});
  fs_.AddFault(FsOp::kRename, "*/b", std::errc::permission_denied);
  EXPECT_EQ(fs_.Rename(At("a"), At("b")), std::error_code{});  // destination does not match
  EXPECT_EQ(fs_.Rename(At("b"), At("a")), std::errc::permission_denied);

  fs_.AddFault(FsOp::kCopyFile, "*/to_*", std::errc::no_space_on_device);
  fs_.AddFault(FsOp::kCopyFile, "*/from_*", std::errc::io_error);
  ASSERT_EQ(posix_.WriteFile(At("from_1"), "x"), std::error_code{});
  // The first copy fails on its destination, the second on its source, each with its own rule's
  // error.
  EXPECT_EQ(fs_.CopyFile(At("b"), At("to_1")), std::errc::no_space_on_device);
  EXPECT_EQ(fs_.CopyFile(At("from_1"), At("c")), std::errc::io_error);
  EXPECT_EQ(fs_.CopyFile(At("b"), At("c")), std::error_code{});
  // Two logged copies have c as destination: the injected one from from_1 and the real one from b.
  EXPECT_EQ(CountCalls(fs_.Calls(), FsOp::kCopyFile, "*/c"), 2u);
}

TEST_F(FaultInjectingFileSystemTest, HookRunsBeforeTheCallAndItsOwnCallsDoNotReenterIt) {
  ASSERT_EQ(posix_.WriteFile(At("image.bin"), "data"), std::error_code{});
  std::vector<std::pair<FsOp, Path>> seen;
  // The hook removes the source as soon as the copy begins, so the wrapped copy then finds
  // nothing.
  fs_.SetHook([&](FsOp op, const Path& path) {
    seen.emplace_back(op, path);
    // The device takes the drive away as soon as the copy starts.
    if (op == FsOp::kCopyFile) {
      EXPECT_EQ(fs_.RemoveFile(path), std::error_code{});
    }
  });
  EXPECT_EQ(fs_.CopyFile(At("image.bin"), At("copy.bin")), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(stdfs::exists(At("copy.bin")));
  ASSERT_EQ(seen.size(), 1u);  // the hook's own RemoveFile did not call it again
  EXPECT_EQ(seen[0].first, FsOp::kCopyFile);
  EXPECT_EQ(CountCalls(fs_.Calls(), FsOp::kRemoveFile), 1u);  // but it was logged

  // With the hook cleared, later calls leave `seen` unchanged.
  fs_.SetHook({});
  // image.bin is gone, removed by the hook during the copy above.
  EXPECT_FALSE(fs_.Exists(At("image.bin")));
  EXPECT_EQ(seen.size(), 1u);
}

// 800 Status calls over four threads meet a rule counting 150; lookup and decrement share one
// lock, so exactly 150 fail and all 800 are logged.
TEST_F(FaultInjectingFileSystemTest, CountedRuleFailsExactlyItsCountUnderConcurrentCalls) {
  constexpr int kThreads = 4;
  constexpr int kCallsPerThread = 200;
  constexpr int kFailures = 150;
  fs_.AddFault(FsOp::kStatus, "*", std::errc::device_or_resource_busy, kFailures);
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        EntryType type;
        if (fs_.Status(root_, type)) ++failed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), kFailures);
  EXPECT_EQ(fs_.CallCount(), static_cast<std::size_t>(kThreads * kCallsPerThread));
}

}  // namespace
}  // namespace vantel3
