/*
 * Checks the log helpers against calls made for real through the fault-injecting wrapper on a
 * temporary folder, so the paths and results are the ones the wrapper records. One test lists
 * created, flushed, synced and removed paths and finds calls by index; the other replays prefixes
 * of a single log through WrittenNotFlushed.
 */
#include "fs_call_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_injecting_folder.h"

namespace vantel3::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Real calls through a fault-injecting file system on a temporary folder, so that the log holds
// what the wrapper records, results included.
using FsCallLogTest = FaultInjectingFolderTest;

TEST_F(FsCallLogTest, LogListsCreatedRemovedFlushedAndSyncedInOrder) {
  EXPECT_EQ(fs_.CreateDirectory(At("d")), std::error_code{});
  EXPECT_EQ(fs_.WriteFile(At("d/f"), "1"), std::error_code{});
  EXPECT_EQ(fs_.CopyFile(At("d/f"), At("d/g")), std::error_code{});
  // The parent is missing, so this call is logged with an error and appears in none of the path
  // lists.
  EXPECT_EQ(fs_.CreateDirectory(At("missing/x")), std::errc::no_such_file_or_directory);
  EXPECT_EQ(fs_.FlushFile(At("d/g")), std::error_code{});
  EXPECT_EQ(fs_.FlushFile(At("d")), std::error_code{});
  EXPECT_EQ(fs_.SyncFileSystem(At("d")), std::error_code{});
  EXPECT_EQ(fs_.RemoveFile(At("d/f")), std::error_code{});
  EXPECT_FALSE(fs_.Exists(At("d/f")));

  const std::vector<FsCall> calls = fs_.Calls();
  EXPECT_THAT(CreatedPaths(calls), ElementsAre(At("d"), At("d/f"), At("d/g")));
  EXPECT_THAT(FlushedPaths(calls), ElementsAre(At("d/g"), At("d")));
  EXPECT_THAT(SyncedPaths(calls), ElementsAre(At("d")));
  EXPECT_THAT(RemovedPaths(calls), ElementsAre(At("d/f")));
  // Exists is logged as well, and a missing path gives it an error result.
  EXPECT_EQ(calls.back().op, FsOp::kExists);
  EXPECT_EQ(calls.back().result, std::errc::no_such_file_or_directory);
  // Indices count every logged call: the calls above take 0 to 3, so the first flush is 4, and a
  // search from 5 finds the second flush at 5.
  EXPECT_EQ(FindCall(calls, FsOp::kFlushFile), 4u);
  EXPECT_EQ(FindCall(calls, FsOp::kFlushFile, "*", 5), 5u);
  EXPECT_EQ(FindCall(calls, FsOp::kRename), kNoSuchCall);
  fs_.ClearLog();
  EXPECT_EQ(fs_.CallCount(), 0u);
}

TEST_F(FsCallLogTest, WrittenNotFlushedFollowsFlushesRemovalsAndRenames) {
  ASSERT_EQ(fs_.CreateDirectory(At("t")), std::error_code{});
  ASSERT_EQ(fs_.WriteFile(At("t/a"), "1"), std::error_code{});
  ASSERT_EQ(fs_.WriteFile(At("t/b"), "1"), std::error_code{});
  ASSERT_EQ(fs_.WriteFile(At("c"), "1"), std::error_code{});
  ASSERT_EQ(fs_.FlushFile(At("t/./a")), std::error_code{});     // same path, other spelling
  ASSERT_EQ(fs_.WriteFile(At("t/a"), "2"), std::error_code{});  // written again after the flush
  ASSERT_EQ(fs_.RemoveFile(At("c")), std::error_code{});
  // The count before the rename is the index the rename receives, so a replay up to it stops just
  // before the rename.
  const std::size_t beforeRename = fs_.CallCount();
  ASSERT_EQ(fs_.Rename(At("t") / "", At("final")), std::error_code{});
  ASSERT_EQ(fs_.FlushFile(At("final/b")), std::error_code{});
  ASSERT_EQ(fs_.WriteFile(At("marker"), "go"), std::error_code{});
  const std::vector<FsCall> calls = fs_.Calls();
  const std::size_t marker = FindCall(calls, FsOp::kWriteFile, "*/marker");

  // t/a leaves at its flush and returns last on its rewrite, and c is removed, which gives t, t/b,
  // t/a.
  EXPECT_THAT(WrittenNotFlushed(calls, beforeRename), ElementsAre(At("t"), At("t/b"), At("t/a")));
  // The rename moves t/b and t/a to final, and final itself goes last as a fresh write; the flush
  // of final/b then drops it. The marker index leaves out the marker's own write.
  EXPECT_THAT(WrittenNotFlushed(calls, marker), ElementsAre(At("final/a"), At("final")));
  EXPECT_THAT(WrittenNotFlushed(calls, marker, "*/final"), ElementsAre(At("final")));
  EXPECT_THAT(WrittenNotFlushed(calls, calls.size(), "*/marker"), ElementsAre(At("marker")));
  // Replaying no calls gives nothing.
  EXPECT_THAT(WrittenNotFlushed(calls, 0), IsEmpty());
}

}  // namespace
}  // namespace vantel3::testing
