// Questions tests ask of the calls a FaultInjectingFileSystem recorded (its Calls()): how often
// something was called, where a call stands, and which paths were created, removed, flushed,
// synced, or written and never flushed.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "sim/fault_injecting_file_system.h"

namespace vantel3::testing {

// What FindCall returns when no call matches.
inline constexpr std::size_t kNoSuchCall = static_cast<std::size_t>(-1);

// Number of calls of `op` whose path (or, for Rename and CopyFile, either path) matches
// `pattern` (GlobMatchPath).
std::size_t CountCalls(const std::vector<FsCall>& calls, FsOp op, std::string_view pattern = "*");
// Index of the first call of `op` whose path matches, at or after `from`; kNoSuchCall when there
// is none.
std::size_t FindCall(const std::vector<FsCall>& calls, FsOp op, std::string_view pattern = "*",
                     std::size_t from = 0);

// Paths of successful calls, in order: folders created, files written and copy destinations;
// files and folders removed; paths flushed; paths whose file system was synced.
std::vector<Path> CreatedPaths(const std::vector<FsCall>& calls);
std::vector<Path> RemovedPaths(const std::vector<FsCall>& calls);
std::vector<Path> FlushedPaths(const std::vector<FsCall>& calls);
std::vector<Path> SyncedPaths(const std::vector<FsCall>& calls);

// Paths matching `pattern` that, among the first `endIndex` calls, were created or written
// (CreateDirectory, WriteFile, CopyFile or Rename destination) and were neither flushed
// (FlushFile of the same path) after their last write nor removed or renamed away since.
// A rename carries the pending paths under its source to its destination. In the order of
// their last write. Paths are compared after lexical normalisation without a trailing "/".
std::vector<Path> WrittenNotFlushed(const std::vector<FsCall>& calls, std::size_t endIndex,
                                    std::string_view pattern = "*");

}  // namespace vantel3::testing
