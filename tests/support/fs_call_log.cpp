/*
 * Answers questions about a recorded list of file system calls: it counts and finds calls by
 * operation and glob, lists the paths of successful calls of chosen operations, and replays a
 * prefix of the log to find writes that were never flushed. A call counts as successful when its
 * result error code is empty. WrittenNotFlushed keeps its pending writes under a normalised path
 * string, so a flush, removal or rename matches a write even when the two spell the path
 * differently.
 */
#include "fs_call_log.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

namespace vantel3::testing {

namespace {

// Rename and CopyFile also try their destination, so a pattern naming either end matches the call;
// other operations match only on their first path.
bool CallMatches(const FsCall& call, std::string_view pattern) {
  if (GlobMatchPath(pattern, call.path)) return true;
  return (call.op == FsOp::kRename || call.op == FsOp::kCopyFile) &&
         GlobMatchPath(pattern, call.to);
}

// The form in which WrittenNotFlushed compares paths: "a/./b/" and "a/b" are the same.
std::string Key(const Path& path) {
  // Example: "a/./b/" normalises to "a/b/", and the loop then trims it to "a/b"; the size check
  // keeps a lone "/" as the root.
  std::string text = path.lexically_normal().generic_string();
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

// True only for strict descendants: "a/b/c" is under "a/b", but "a/bc" is not, because the
// character after the prefix must be '/'; the root "/" takes every longer key.
bool IsUnder(const std::string& key, const std::string& folder) {
  return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 &&
         (key[folder.size()] == '/' || folder == "/");
}

// Keeps log order; with `destination` set, CopyFile and Rename give their `to` path instead of
// their source.
std::vector<Path> SuccessfulPaths(const std::vector<FsCall>& calls, std::initializer_list<FsOp> ops,
                                  bool destination) {
  std::vector<Path> paths;
  for (const FsCall& call : calls) {
    // A failed call or one of another operation is skipped.
    if (call.result || std::find(ops.begin(), ops.end(), call.op) == ops.end()) continue;
    const bool twoPaths = call.op == FsOp::kCopyFile || call.op == FsOp::kRename;
    paths.push_back(destination && twoPaths ? call.to : call.path);
  }
  return paths;
}

}  // namespace

std::size_t CountCalls(const std::vector<FsCall>& calls, FsOp op, std::string_view pattern) {
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const FsCall& c) {
    return c.op == op && CallMatches(c, pattern);
  }));
}

// A `from` at or past the end returns kNoSuchCall without scanning.
std::size_t FindCall(const std::vector<FsCall>& calls, FsOp op, std::string_view pattern,
                     std::size_t from) {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].op == op && CallMatches(calls[i], pattern)) return i;
  }
  return kNoSuchCall;
}

std::vector<Path> CreatedPaths(const std::vector<FsCall>& calls) {
  return SuccessfulPaths(calls, {FsOp::kCreateDirectory, FsOp::kWriteFile, FsOp::kCopyFile}, true);
}

std::vector<Path> RemovedPaths(const std::vector<FsCall>& calls) {
  return SuccessfulPaths(calls, {FsOp::kRemoveFile, FsOp::kRemoveDirectory}, false);
}

std::vector<Path> FlushedPaths(const std::vector<FsCall>& calls) {
  return SuccessfulPaths(calls, {FsOp::kFlushFile}, false);
}

std::vector<Path> SyncedPaths(const std::vector<FsCall>& calls) {
  return SuccessfulPaths(calls, {FsOp::kSyncFileSystem}, false);
}

std::vector<Path> WrittenNotFlushed(const std::vector<FsCall>& calls, std::size_t endIndex,
                                    std::string_view pattern) {
  // Pending writes as (key, path as first written), oldest first.
  std::vector<std::pair<std::string, Path>> pending;
  // With `withDescendants`, everything pending inside `key` as a folder goes too, as a removal or
  // rename needs.
  auto drop = [&pending](const std::string& key, bool withDescendants) {
    std::erase_if(pending, [&](const auto& entry) {
      return entry.first == key || (withDescendants && IsUnder(entry.first, key));
    });
  };
  // Dropping the earlier entry before appending keeps each key once and the list in order of last
  // write.
  auto write = [&](const Path& path) {
    const std::string key = Key(path);
    drop(key, false);
    pending.emplace_back(key, path);
  };
  // An endIndex past the log is clamped; 0 replays nothing and gives an empty result.
  const std::size_t end = std::min(endIndex, calls.size());
  for (std::size_t i = 0; i < end; ++i) {
    const FsCall& call = calls[i];
    // A failed call leaves the pending writes unchanged.
    if (call.result) continue;
    switch (call.op) {
      case FsOp::kCreateDirectory:
      case FsOp::kWriteFile:
        write(call.path);
        break;
      case FsOp::kCopyFile:
        write(call.to);
        break;
      case FsOp::kFlushFile:
        drop(Key(call.path), false);
        break;
      case FsOp::kRemoveFile:
      case FsOp::kRemoveDirectory:
        drop(Key(call.path), true);
        break;
      case FsOp::kRename: {
        const std::string from = Key(call.path);
        const std::string to = Key(call.to);
        drop(to, true);  // whatever stood at the destination is replaced
        // Entries at or under the source take the destination prefix: with from "r/t" and to
        // "r/final", "r/t/a" becomes "r/final/a", rebuilt from the normalised key.
        for (auto& entry : pending) {
          if (entry.first == from || IsUnder(entry.first, from)) {
            entry.first = to + entry.first.substr(from.size());
            entry.second = Path(entry.first);
          }
        }
        // The destination counts as a fresh write, so it moves to the end of the order.
        write(call.to);
        break;
      }
      default:
        break;
    }
  }
  std::vector<Path> result;
  for (const auto& entry : pending) {
    // The pattern is matched against the stored path, not the key.
    if (GlobMatchPath(pattern, entry.second)) result.push_back(entry.second);
  }
  return result;
}

}  // namespace vantel3::testing
