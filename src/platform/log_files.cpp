/*
 * Implements the log-file functions with std::filesystem error codes, so nothing throws: failures
 * come back as 0, -1, an empty list or are ignored. AppendOnlyFile has two forms. On Windows it is
 * an ofstream flushed after each write. On POSIX it is a raw descriptor whose Open creates new
 * files with O_EXCL and mode 0600 and refuses a final symbolic link. PathLogFolder joins each name
 * to its folder and hands the call to these functions.
 */
#include "platform/log_files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/run_owner.h"
#endif

#include <filesystem>
#include <system_error>

namespace vantel3 {

namespace stdfs = std::filesystem;

int CreateLogFolder(const std::string& folder) {
#ifdef _WIN32
  std::error_code ec;
  stdfs::create_directories(stdfs::path(folder), ec);
  // A folder that already existed also gives 1, since only the check afterwards decides the
  // result.
  return stdfs::is_directory(stdfs::path(folder), ec);
#else
  return CreatePrivateFolders(folder);
#endif
}

std::vector<std::string> ListLogFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  stdfs::directory_iterator it(stdfs::path(folder), ec);
  if (ec) return {};
  for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
    // An error partway through gives an empty list, never a partial one.
    if (ec) return {};
    std::error_code typeError;
    // An entry whose type cannot be read counts as not a regular file and is skipped.
    if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
  }
  return names;
}

bool LogPathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return stdfs::symlink_status(stdfs::path(path), ec).type() != stdfs::file_type::not_found && !ec;
}

void RemoveLogFile(const std::string& path) {
  std::error_code ignored;
  stdfs::remove(stdfs::path(path), ignored);
}

int ReadLogFile(const std::string& path, std::size_t maxBytes, std::string& out) {
  out.clear();
  std::ifstream in(stdfs::path(path), std::ios::binary);
  if (!in) return 0;
  // Reads at most maxBytes and shrinks `out` to what arrived. A file shorter than maxBytes sets
  // eof but still returns 1; only badbit gives 0.
  out.resize(maxBytes);
  in.read(out.data(), static_cast<std::streamsize>(maxBytes));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return !in.bad();
}

int64_t SizeOfFile(const std::string& path) {
  std::error_code ec;
  const auto size = stdfs::file_size(stdfs::path(path), ec);
  // The size is checked for errors before the cast, so a failure is reported as -1.
  return ec ? -1 : static_cast<int64_t>(size);
}

#ifdef _WIN32

int AppendOnlyFile::Open(const std::string& path) {
  out_.open(stdfs::path(path), std::ios::binary | std::ios::app);
  return out_.is_open();
}

int AppendOnlyFile::Append(std::string_view text) {
  if (!out_.is_open()) return 0;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  // The flush after each write hands the text to the system at once, as the header promises.
  out_.flush();
  if (out_.good()) return 1;
  out_.close();  // nothing more is tried after a failed write
  return 0;
}

void AppendOnlyFile::Close() {
  if (out_.is_open()) out_.close();
}

#else

int AppendOnlyFile::Open(const std::string& path) {
  // Reopening closes any descriptor already held.
  Close();
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
  // O_EXCL creates only a new file and fails on any existing entry, symbolic links included.
  // O_CLOEXEC keeps the descriptor out of child processes.
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    // New: private whatever the umask.
    if (::fchmod(fd, 0600) != 0) {
      ::close(fd);
      return 0;
    }
  } else if (errno == EEXIST) {
    // An existing file is appended to. O_NOFOLLOW makes the open fail when the last component is a
    // symbolic link.
    fd = ::open(path.c_str(), kFlags);
  }
  if (fd < 0) return 0;
  fd_ = fd;
  return 1;
}

void AppendOnlyFile::Adopt(int fd) {
  // Any file already open is closed first; after this, this object owns fd.
  Close();
  fd_ = fd;
}

int AppendOnlyFile::Append(std::string_view text) {
  if (fd_ < 0) return 0;
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop resumes where it stopped until
    // everything is written.
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    // A write interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as a failure so the loop cannot spin forever.
    if (n <= 0) {
      Close();  // nothing more is tried after a failed write
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  return 1;
}

void AppendOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

#endif

std::string PathLogFolder::Join(const std::string& name) const {
  // For example, "logs/" or "logs\" with "a.log" gives the folder plus "a.log", while "logs" gets
  // the preferred separator added: '/' on POSIX, '\' on Windows.
  if (!folder_.empty() && (folder_.back() == '/' || folder_.back() == '\\')) return folder_ + name;
  return folder_ + static_cast<char>(stdfs::path::preferred_separator) + name;
}

}  // namespace vantel3
