// Reading a .zip the owner downloaded: its package's version file without unpacking it, and
// the whole archive unpacked into a private temporary folder that goes with the run. Entries
// that would land outside that folder (absolute paths, "..", links), archives beyond a sane
// size or entry count and damaged archives are refused with one line; nothing is ever
// written outside the folder. Linux reads zips with libarchive; a build without a zip reader
// (Windows) refuses every archive with a line that asks for it to be extracted first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantel3 {

// Whether this build can read a zip at all.
extern const bool kCanReadZip;

struct ZipLimits {
  // The bytes of all files together once unpacked, and the number of entries.
  std::uint64_t maxBytes = std::uint64_t{16} << 30;
  std::size_t maxEntries = 200000;
};

// True when `path` names a .zip (by its name, in any letter case).
bool IsZipName(const std::string& path);

// Unpacks the zip at `archive` into the empty folder `destination`, which only this process
// can reach (files 0600, folders 0700). Returns 1, or 0 with a one-line `error` that names
// the archive and the reason; what was unpacked before the refusal stays for the caller to
// remove with the folder.
[[nodiscard]] int UnpackZip(const std::string& archive, const std::string& destination,
                            const ZipLimits& limits, std::string& error);

// Reads a file the archive holds, without unpacking the rest: the first entry, among those
// no more than `maxDepth` folders deep, whose last name is `name`, taking the shallowest.
// Returns 1 with its path inside the archive in `entry` and its first `maxBytes` bytes in
// `bytes`; 0 when there is none or the archive cannot be read (`error`).
[[nodiscard]] int ReadZipEntry(const std::string& archive, const std::string& name,
                               std::size_t maxDepth, std::size_t maxBytes, std::string& entry,
                               std::string& bytes, std::string& error);

// A folder made for unpacking (MakeTempFolder, private to this process), removed with
// everything in it when the object goes.
class UnpackFolder {
 public:
  UnpackFolder() = default;
  explicit UnpackFolder(std::string path) : path_(std::move(path)) {}
  ~UnpackFolder();
  UnpackFolder(const UnpackFolder&) = delete;
  UnpackFolder& operator=(const UnpackFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vantel3
