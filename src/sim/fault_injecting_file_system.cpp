/*
 * Wraps another file system so that chosen calls fail, chosen copies are silently damaged, and
 * every call is logged. Each override first calls Intercept, which runs the hook with no lock held
 * and then looks for the first rule of that operation whose pattern matches; a match returns the
 * rule's error and logs the call as injected, otherwise the call goes to the wrapped file system
 * and Record logs the real result. Rules, corruption rules, the id counter, the log and the hook
 * all sit behind one mutex, so a counted rule is used up exactly once even under concurrent calls.
 * Counted rules are erased when they reach zero; kAlways rules never count down.
 */
#include "sim/fault_injecting_file_system.h"

#include <algorithm>
#include <utility>

namespace vantel3 {

namespace {

// The object whose hook is running on this thread, so its own calls do not re-enter it.
thread_local const FaultInjectingFileSystem* tHookRunning = nullptr;

}  // namespace

// Every enumerator has a case, so "?" is reached only for a value outside the enum, such as one
// cast from an integer.
const char* FsOpName(FsOp op) {
  switch (op) {
    case FsOp::kExists:
      return "Exists";
    case FsOp::kStatus:
      return "Status";
    case FsOp::kListDirectory:
      return "ListDirectory";
    case FsOp::kCreateDirectory:
      return "CreateDirectory";
    case FsOp::kRemoveDirectory:
      return "RemoveDirectory";
    case FsOp::kRemoveFile:
      return "RemoveFile";
    case FsOp::kRename:
      return "Rename";
    case FsOp::kCopyFile:
      return "CopyFile";
    case FsOp::kReadFile:
      return "ReadFile";
    case FsOp::kWriteFile:
      return "WriteFile";
    case FsOp::kFlushFile:
      return "FlushFile";
    case FsOp::kSyncFileSystem:
      return "SyncFileSystem";
    case FsOp::kOpenForReading:
      return "OpenForReading";
  }
  return "?";
}

// The id is taken even when the rule is not stored: a count of 0, or a negative count other than
// kAlways, adds nothing, and RemainingFailures then gives 0 for that id. Ids share one counter
// with AddCorruption, so each id names at most one rule of either kind.
int FaultInjectingFileSystem::AddFault(FsOp op, std::string_view pattern, std::error_code error,
                                       int count) {
  std::lock_guard lock(mutex_);
  const int id = nextRuleId_++;
  if (count == kAlways || count > 0) {
    rules_.push_back({id, op, std::string(pattern), error, count});
  }
  return id;
}

// Same id and count handling as AddFault; the offset is kept as given and clamped only when a copy
// is damaged.
int FaultInjectingFileSystem::AddCorruption(std::string_view pattern, uint64_t offset, int count) {
  std::lock_guard lock(mutex_);
  const int id = nextRuleId_++;
  if (count == kAlways || count > 0) {
    corruptions_.push_back({id, std::string(pattern), offset, count});
  }
  return id;
}

// Both lists are searched because the two kinds of rule share one id counter.
void FaultInjectingFileSystem::RemoveFault(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(rules_, [id](const Rule& rule) { return rule.id == id; });
  std::erase_if(corruptions_, [id](const Corruption& rule) { return rule.id == id; });
}

void FaultInjectingFileSystem::ClearFaults() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  corruptions_.clear();
}

// Stored rules hold kAlways or a positive count, so 0 here means used up and erased, or never
// stored.
int FaultInjectingFileSystem::RemainingFailures(int id) {
  std::lock_guard lock(mutex_);
  for (const Rule& rule : rules_) {
    if (rule.id == id) return rule.remaining;
  }
  for (const Corruption& rule : corruptions_) {
    if (rule.id == id) return rule.remaining;
  }
  return 0;
}

// Only the first matching corruption rule is used and consumed, under the lock; the file is read
// and rewritten after the lock is released.
void FaultInjectingFileSystem::CorruptAfterCopy(const Path& to) {
  uint64_t offset = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(corruptions_.begin(), corruptions_.end(),
                           [&](const Corruption& rule) { return GlobMatchPath(rule.pattern, to); });
    if (it == corruptions_.end()) return;
    offset = it->offset;
    // A counted rule is decremented and, at zero, erased in the same step: a count of 2 damages
    // two copies and then disappears.
    if (it->remaining != kAlways && --it->remaining == 0) corruptions_.erase(it);
  }
  // The test files are small; the whole file is rewritten with the one byte changed.
  std::string bytes;
  // The largest size_t as the limit reads the file whole; if the read fails, the copy is left
  // undamaged and still reports success.
  if (target().ReadFile(to, static_cast<std::size_t>(-1), bytes)) return;
  if (bytes.empty()) {
    bytes.assign(1, '\xFF');
  } else {
    // Example: offset 10 on a 4-byte file changes byte 3, the last; offset 2 changes byte 2.
    // Inverting every bit guarantees the byte differs from what it was.
    const std::size_t at =
        offset < bytes.size() ? static_cast<std::size_t>(offset) : bytes.size() - 1;
    bytes[at] = static_cast<char>(~static_cast<unsigned char>(bytes[at]));
  }
  (void)target().WriteFile(to, bytes);
}

// Intercept copies the hook out under the lock before calling it, so replacing the hook does not
// disturb a call already running the old one.
void FaultInjectingFileSystem::SetHook(Hook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// Returns a copy, so the caller can inspect it while other threads keep logging.
std::vector<FsCall> FaultInjectingFileSystem::Calls() {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t FaultInjectingFileSystem::CallCount() {
  std::lock_guard lock(mutex_);
  return log_.size();
}

void FaultInjectingFileSystem::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// tHookRunning is per thread and holds an object: a call the hook makes on this same object skips
// the hook, while a hook on another wrapper still runs, and the previous value is restored
// afterwards so nesting across objects unwinds.
bool FaultInjectingFileSystem::Intercept(FsOp op, const Path& path, const Path& to,
                                         std::error_code& error, ReadSource source) {
  if (tHookRunning != this) {
    Hook hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    // The hook runs with no lock held because it may call back into this object, whose methods
    // take the same non-recursive mutex.
    if (hook) {
      const FaultInjectingFileSystem* outer = tHookRunning;
      tHookRunning = this;
      hook(op, path);
      tHookRunning = outer;
    }
  }
  // kExists stops after the hook: no rule is consulted, and Exists records the real result itself.
  if (op == FsOp::kExists) return false;
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (it->op != op) continue;
    // For CopyFile a rule may match the destination as well; Rename and the others match only the
    // first path.
    const bool matches = GlobMatchPath(it->pattern, path) ||
                         (op == FsOp::kCopyFile && GlobMatchPath(it->pattern, to));
    if (!matches) continue;
    // The error is copied out before the rule may be erased on the next line; nothing reads the
    // rule after that.
    error = it->error;
    if (it->remaining != kAlways && --it->remaining == 0) rules_.erase(it);
    // An injected call is logged here, under the same lock as the rule lookup, so the overrides
    // return at once without calling Record.
    log_.push_back({op, path, to, error, true, source});
    return true;
  }
  return false;
}

// Returns the result unchanged so each override can log and return the wrapped call's result in
// one expression.
std::error_code FaultInjectingFileSystem::Record(FsOp op, const Path& path, const Path& to,
                                                 std::error_code result, ReadSource source) {
  std::lock_guard lock(mutex_);
  log_.push_back({op, path, to, result, false, source});
  return result;
}

bool FaultInjectingFileSystem::Exists(const Path& path) {
  // Intercept's answer is ignored because no rule applies to kExists; a missing path is logged as
  // no_such_file_or_directory so every log entry carries an error code.
  std::error_code unused;
  Intercept(FsOp::kExists, path, {}, unused);
  const bool exists = target().Exists(path);
  Record(FsOp::kExists, path, {},
         exists ? std::error_code{} : std::make_error_code(std::errc::no_such_file_or_directory));
  return exists;
}

std::error_code FaultInjectingFileSystem::Status(const Path& path, EntryType& type) {
  std::error_code ec;
  if (Intercept(FsOp::kStatus, path, {}, ec)) return ec;
  return Record(FsOp::kStatus, path, {}, target().Status(path, type));
}

std::error_code FaultInjectingFileSystem::ListDirectory(const Path& path,
                                                        std::vector<DirEntry>& entries) {
  std::error_code ec;
  if (Intercept(FsOp::kListDirectory, path, {}, ec)) {
    // An injected failure clears `entries`, so nothing the caller passed in comes back with the
    // error.
    entries.clear();
    return ec;
  }
  return Record(FsOp::kListDirectory, path, {}, target().ListDirectory(path, entries));
}

std::error_code FaultInjectingFileSystem::CreateDirectory(const Path& path) {
  std::error_code ec;
  if (Intercept(FsOp::kCreateDirectory, path, {}, ec)) return ec;
  return Record(FsOp::kCreateDirectory, path, {}, target().CreateDirectory(path));
}

std::error_code FaultInjectingFileSystem::RemoveDirectory(const Path& path) {
  std::error_code ec;
  if (Intercept(FsOp::kRemoveDirectory, path, {}, ec)) return ec;
  return Record(FsOp::kRemoveDirectory, path, {}, target().RemoveDirectory(path));
}

std::error_code FaultInjectingFileSystem::RemoveFile(const Path& path) {
  std::error_code ec;
  if (Intercept(FsOp::kRemoveFile, path, {}, ec)) return ec;
  return Record(FsOp::kRemoveFile, path, {}, target().RemoveFile(path));
}

std::error_code FaultInjectingFileSystem::Rename(const Path& from, const Path& to) {
  std::error_code ec;
  if (Intercept(FsOp::kRename, from, to, ec)) return ec;
  return Record(FsOp::kRename, from, to, target().Rename(from, to));
}

std::error_code FaultInjectingFileSystem::CopyFile(const Path& from, const Path& to) {
  std::error_code ec;
  if (Intercept(FsOp::kCopyFile, from, to, ec)) return ec;
  ec = target().CopyFile(from, to);
  // Damage is applied only after a real successful copy, and the log entry still shows that
  // success.
  if (!ec) CorruptAfterCopy(to);
  return Record(FsOp::kCopyFile, from, to, ec);
}

std::error_code FaultInjectingFileSystem::ReadFile(const Path& path, std::size_t maxBytes,
                                                   std::string& out) {
  std::error_code ec;
  if (Intercept(FsOp::kReadFile, path, {}, ec)) {
    // Cleared for the same reason as the directory listing above.
    out.clear();
    return ec;
  }
  return Record(FsOp::kReadFile, path, {}, target().ReadFile(path, maxBytes, out));
}

std::error_code FaultInjectingFileSystem::WriteFile(const Path& path, std::string_view data) {
  std::error_code ec;
  if (Intercept(FsOp::kWriteFile, path, {}, ec)) return ec;
  return Record(FsOp::kWriteFile, path, {}, target().WriteFile(path, data));
}

std::error_code FaultInjectingFileSystem::FlushFile(const Path& path) {
  std::error_code ec;
  if (Intercept(FsOp::kFlushFile, path, {}, ec)) return ec;
  return Record(FsOp::kFlushFile, path, {}, target().FlushFile(path));
}

std::error_code FaultInjectingFileSystem::SyncFileSystem(const Path& path) {
  std::error_code ec;
  if (Intercept(FsOp::kSyncFileSystem, path, {}, ec)) return ec;
  return Record(FsOp::kSyncFileSystem, path, {}, target().SyncFileSystem(path));
}

std::error_code FaultInjectingFileSystem::OpenForReading(const Path& path, ReadSource source,
                                                         std::unique_ptr<FileReader>& reader) {
  std::error_code ec;
  // The requested source goes to Intercept so that an injected failure is logged with it too.
  if (Intercept(FsOp::kOpenForReading, path, {}, ec, source)) {
    // The reader is reset so no earlier reader comes back alongside the error.
    reader.reset();
    return ec;
  }
  return Record(FsOp::kOpenForReading, path, {}, target().OpenForReading(path, source, reader),
                source);
}

}  // namespace vantel3
