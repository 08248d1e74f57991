// The files of the run logs: their folder, the files in it, appending one line at a time.
// Kept apart from FileSystem on purpose: writing the log must add no calls, faults or
// simulated-device reactions to the run it describes. Portable: std::filesystem, POSIX files
// and fstreams (which take wide paths on Windows). On POSIX the folders it creates are
// private (0700) and the log files too (0600). No function here throws or reports to the user.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantel3 {

// Creates `folder` and its parents; 1 when it is a folder afterwards, else 0.
[[nodiscard]] int CreateLogFolder(const std::string& folder);
// The names of the regular files in `folder`, in no particular order; empty on any error.
std::vector<std::string> ListLogFolder(const std::string& folder);
// True when anything exists at `path`.
[[nodiscard]] bool LogPathExists(const std::string& path);
// Removes one file; failures are ignored (an old log that stays is harmless).
void RemoveLogFile(const std::string& path);
// Up to `maxBytes` of a file; 1, or 0 when it cannot be read.
[[nodiscard]] int ReadLogFile(const std::string& path, std::size_t maxBytes, std::string& out);
// The size of a regular file in bytes, -1 when it cannot be had. For the log's copy events.
[[nodiscard]] int64_t SizeOfFile(const std::string& path);

// One log file open for appending. Each Append reaches the operating system before it returns
// (no buffer of ours is lost when the process ends abruptly); nothing is forced to the medium.
class AppendOnlyFile {
 public:
  AppendOnlyFile() = default;
  ~AppendOnlyFile() { Close(); }
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  // Creates the file (or appends to one that exists; POSIX: never through a link, a new file
  // private); 1, or 0 when it cannot be opened.
  [[nodiscard]] int Open(const std::string& path);
#ifndef _WIN32
  // Takes a file descriptor open for appending; it is closed with the file.
  void Adopt(int fd);
#endif
  // Adds `text` at the end; 1, or 0 when it could not be written.
  [[nodiscard]] int Append(std::string_view text);
  // Closes the file (nothing when it is not open).
  void Close();

 private:
#ifdef _WIN32
  std::ofstream out_;
#else
  int fd_ = -1;
#endif
};

// The folder a run writes its log into, and what the log does there: create it, list it,
// start a new file, remove old ones. Names are file names inside the folder.
class LogFolder {
 public:
  virtual ~LogFolder() = default;
  // The folder as the user names it (for the log's own path); empty: no folder, no log.
  [[nodiscard]] virtual std::string path() const = 0;
  // Creates the folder as needed; 1 when it is there to write into, else 0.
  [[nodiscard]] virtual int Create() = 0;
  // The names of the regular files in the folder, in no particular order.
  virtual std::vector<std::string> List() = 0;
  // True when anything has the name.
  [[nodiscard]] virtual bool Exists(const std::string& name) = 0;
  // Removes one file; failures are ignored.
  virtual void Remove(const std::string& name) = 0;
  // Opens `name` in `file`, created for appending; 1, or 0 when it cannot be.
  [[nodiscard]] virtual int Start(const std::string& name, AppendOnlyFile& file) = 0;
  // Up to `maxBytes` of the file `name`; 1, or 0 when it cannot be read.
  [[nodiscard]] virtual int Read(const std::string& name, std::size_t maxBytes,
                                 std::string& out) = 0;
  // The size of the regular file `name` in bytes, -1 when it cannot be had.
  [[nodiscard]] virtual int64_t Size(const std::string& name) = 0;
};

// A log folder named by its path and used as the process's own user (the functions above).
class PathLogFolder final : public LogFolder {
 public:
  explicit PathLogFolder(std::string folder) : folder_(std::move(folder)) {}
  std::string path() const override { return folder_; }
  int Create() override { return !folder_.empty() && CreateLogFolder(folder_) != 0 ? 1 : 0; }
  std::vector<std::string> List() override { return ListLogFolder(folder_); }
  bool Exists(const std::string& name) override { return LogPathExists(Join(name)); }
  void Remove(const std::string& name) override { RemoveLogFile(Join(name)); }
  int Start(const std::string& name, AppendOnlyFile& file) override {
    return file.Open(Join(name));
  }
  int Read(const std::string& name, std::size_t maxBytes, std::string& out) override {
    return ReadLogFile(Join(name), maxBytes, out);
  }
  int64_t Size(const std::string& name) override { return SizeOfFile(Join(name)); }

 private:
  // The folder and `name`, with the system's own separator between where the folder ends
  // without one.
  std::string Join(const std::string& name) const;

  std::string folder_;
};

}  // namespace vantel3
