// Zips read with libarchive: entries checked one by one before anything is written, files
// created afresh (O_EXCL, O_NOFOLLOW) in folders this process made itself.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/zip_archive.h"

namespace vantel3 {

// Set true in this build, where UnpackZip and ReadZipEntry below are backed by libarchive.
const bool kCanReadZip = true;

namespace {

// Frees the libarchive reader when an ArchivePtr goes out of scope, so every early return in the
// functions below releases it.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// Returns a reader limited to the zip format and opened on `path` with a 64 KiB read block, or
// null with `error` set. On the null path the reader is still freed by ArchivePtr.
ArchivePtr OpenZip(const std::string& path, std::string& error) {
  ArchivePtr a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), std::size_t{64} * 1024) != ARCHIVE_OK) {
    const char* why = archive_error_string(a.get());
    error = path + ": cannot be read as a zip (" + (why != nullptr ? why : "unknown error") + ")";
    return nullptr;
  }
  return a;
}

// libarchive's last message for `a`, or "unknown error" when it has none, for building error
// texts.
std::string Why(archive* a) {
  const char* why = archive_error_string(a);
  return why != nullptr ? why : "unknown error";
}

// The entry's path as names, or false when it is absolute or climbs out with "..".
bool SplitEntryPath(std::string path, std::vector<std::string>& names) {
  // Backslashes become slashes first, so "..\\x" is checked exactly like "../x".
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // Refuses empty names, a leading slash and any name whose second character is a colon, such as
  // "C:x" or "a:b".
  if (path.empty() || path.front() == '/' || (path.size() >= 2 && path[1] == ':')) return false;
  names.clear();
  std::size_t start = 0;
  // The `<=` lets the piece after the last slash be visited; `start` then passes the end. Example:
  // "a/./b/" gives pieces "a", ".", "b", "" and leaves names {"a", "b"}.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    // A ".." anywhere refuses the whole entry instead of being resolved, so even "a/../b" is
    // refused.
    if (name == "..") return false;
    if (!name.empty() && name != ".") names.push_back(name);
    start = end + 1;
  }
  // A name made only of slashes and dots, such as "./", leaves no names and is refused.
  return !names.empty();
}

// Makes each folder of `names` (up to `count`) below `root` that is not there yet.
bool MakeFolders(const std::string& root, const std::vector<std::string>& names,
                 std::size_t count) {
  std::string path = root;
  for (std::size_t i = 0; i < count; ++i) {
    path += "/" + names[i];
    if (::mkdir(path.c_str(), 0700) == 0) continue;
    struct stat st {};
    // Only an existing real folder is accepted; lstat does not follow links, so a symlink in a
    // folder's place is refused. On failure errno is left from mkdir, from lstat, or as EEXIST
    // when the thing is not a folder, for the caller's strerror.
    if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

// Returns 1 once every entry is unpacked under `destination`, or 0 with `error` at the first
// refused or failed entry. Files from entries before that one stay on disk.
int UnpackZip(const std::string& archivePath, const std::string& destination,
              const ZipLimits& limits, std::string& error) {
  ArchivePtr a = OpenZip(archivePath, error);
  if (!a) return 0;
  // The shift rounds down, so a limit of 1.5 MiB reads "1 MB". It is used only in the refusal
  // message.
  const std::string megabytes = std::to_string(limits.maxBytes >> 20) + " MB";
  // Counts unpacked bytes over all entries, so maxBytes caps the whole archive, not each file.
  std::uint64_t total = 0;
  std::size_t entries = 0;
  archive_entry* entry = nullptr;
  std::vector<std::string> names;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    // Warnings are let through; only worse codes stop the unpacking.
    if (r < ARCHIVE_WARN) {
      error = archivePath + ": the archive is damaged (" + Why(a.get()) + ")";
      return 0;
    }
    // Every entry counts, folders included; entry number maxEntries + 1 is refused.
    if (++entries > limits.maxEntries) {
      error = archivePath + ": refused, it holds more than " + std::to_string(limits.maxEntries) +
              " entries";
      return 0;
    }
    const char* rawName = archive_entry_pathname(entry);
    // A missing name becomes "", which SplitEntryPath refuses.
    const std::string name = rawName != nullptr ? rawName : "";
    if (!SplitEntryPath(name, names)) {
      error = archivePath + ": refused, the entry \"" + name + "\" points outside the archive";
      return 0;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
        (type != AE_IFREG && type != AE_IFDIR)) {
      error = archivePath + ": refused, the entry \"" + name + "\" is a link or special file";
      return 0;
    }
    if (type == AE_IFDIR) {
      // A folder entry makes all of its pieces and moves on; it has no data to read.
      if (!MakeFolders(destination, names, names.size())) {
        error =
            archivePath + ": the folder \"" + name + "\" cannot be made: " + std::strerror(errno);
        return 0;
      }
      continue;
    }
    // For a file every piece but the last is a folder; `names` is never empty here, so size() - 1
    // does not wrap.
    if (!MakeFolders(destination, names, names.size() - 1)) {
      error =
          archivePath + ": the folder for \"" + name + "\" cannot be made: " + std::strerror(errno);
      return 0;
    }
    std::string path = destination;
    for (const std::string& part : names) path += "/" + part;
    // O_EXCL refuses anything already at the path, whether a second entry with the same name or a
    // file placed earlier; O_NOFOLLOW refuses a symlink as the last piece.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = archivePath + ": \"" + name + "\" cannot be unpacked: " +
              (errno == EEXIST ? std::string("the archive holds it twice") : std::strerror(errno));
      return 0;
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int rd = ARCHIVE_OK;
    bool written = true;
    while ((rd = archive_read_data_block(a.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      // The size is added before the check, so the crossing block is not written: with maxBytes
      // 100 and 60-byte blocks, the second block makes 120 and breaks unwritten.
      total += size;
      if (total > limits.maxBytes) break;
      const char* data = static_cast<const char*>(block);
      // Sparse blocks come with their offset; a zip has none, but the offset is honoured.
      if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) written = false;
      for (std::size_t done = 0; written && done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) written = false;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
      }
      if (!written) break;
    }
    // Kept before close, which can change errno.
    const int writeErrno = errno;
    ::close(fd);
    // Checked first, because a break over the limit leaves `rd` at ARCHIVE_OK and must not pass as
    // success.
    if (total > limits.maxBytes) {
      error = archivePath + ": refused, it unpacks to more than " + megabytes;
      return 0;
    }
    if (!written) {
      error = archivePath + ": \"" + name + "\" cannot be written: " + std::strerror(writeErrno);
      return 0;
    }
    // Any end other than ARCHIVE_EOF, a warning included, means the entry's data could not be read
    // through.
    if (rd != ARCHIVE_EOF) {
      error = archivePath + ": the archive is damaged (" + Why(a.get()) + ")";
      return 0;
    }
  }
  return 1;
}

// Looks for a regular file whose last name piece equals `name`, at most `maxDepth` folders deep,
// preferring the shallowest. Returns 1 with its raw path in `found` and up to maxBytes of it in
// `bytes`, or 0 when none matches or the archive is damaged.
int ReadZipEntry(const std::string& archivePath, const std::string& name, std::size_t maxDepth,
                 std::size_t maxBytes, std::string& found, std::string& bytes, std::string& error) {
  found.clear();
  bytes.clear();
  ArchivePtr a = OpenZip(archivePath, error);
  if (!a) return 0;
  // Depths 0 to maxDepth qualify, and each later match must be strictly shallower, so the first at
  // a depth wins. Example with maxDepth 2: "a/b/x" is taken, "c/x" replaces it, then "x" replaces
  // that and ends the scan.
  std::size_t bestDepth = maxDepth + 1;
  archive_entry* entry = nullptr;
  std::vector<std::string> names;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      error = archivePath + ": the archive is damaged (" + Why(a.get()) + ")";
      return 0;
    }
    const char* rawName = archive_entry_pathname(entry);
    // Entries failing any test, ".." paths among them, are skipped rather than refused.
    if (rawName == nullptr || archive_entry_filetype(entry) != AE_IFREG ||
        !SplitEntryPath(rawName, names) || names.back() != name || names.size() - 1 >= bestDepth) {
      continue;
    }
    std::string content;
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int rd = ARCHIVE_OK;
    // Reading stops at maxBytes and the last block is cut to fit, so longer content is truncated
    // without error. With maxBytes 0 nothing is read, yet the entry still counts as found.
    while (content.size() < maxBytes &&
           (rd = archive_read_data_block(a.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      content.append(static_cast<const char*>(block), std::min(size, maxBytes - content.size()));
    }
    if (rd != ARCHIVE_OK && rd != ARCHIVE_EOF) {
      error = archivePath + ": the archive is damaged (" + Why(a.get()) + ")";
      return 0;
    }
    bestDepth = names.size() - 1;
    found = rawName;
    bytes = std::move(content);
    // Depth 0 cannot be beaten, so the scan ends.
    if (bestDepth == 0) break;
  }
  // `found` is set only on a match, and a match always has a non-empty name.
  return found.empty() ? 0 : 1;
}

}  // namespace vantel3
