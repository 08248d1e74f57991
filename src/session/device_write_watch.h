// Tells whether the run has changed anything on the device's drive yet: a file system wrapper
// that notes the first write, copy, rename, removal or folder creation under the run's device
// drive root. The write probe (a folder created and removed at once) changes nothing and does
// not count. The window asks before it closes from that moment on, since stopping then can
// leave the device half updated.
#pragma once

#include <atomic>
#include <string>

#include "platform/file_system.h"

namespace vantel3 {

class DeviceWriteWatch final : public ForwardingFileSystem {
 public:
  explicit DeviceWriteWatch(FileSystem& target) : ForwardingFileSystem(target) {}

  // Watches the drive named by `deviceRoot` (the run's own field, read at each call on the
  // thread that makes the calls) from now on, and forgets any earlier write. Null: nothing
  // is watched.
  void Watch(const std::string* deviceRoot);
  // Whether a watched drive has been written since Watch; any thread may ask.
  [[nodiscard]] bool written() const { return written_.load(); }

  std::error_code CreateDirectory(const Path& path) override;
  std::error_code RemoveDirectory(const Path& path) override;
  std::error_code RemoveFile(const Path& path) override;
  std::error_code Rename(const Path& from, const Path& to) override;
  std::error_code CopyFile(const Path& from, const Path& to) override;
  std::error_code WriteFile(const Path& path, std::string_view data) override;

 private:
  // Notes a change at `path` when it lies on the device's drive; before the call, so that a
  // write that fails halfway counts as well.
  void Note(const Path& path);

  const std::string* deviceRoot_ = nullptr;
  std::atomic<bool> written_{false};
};

}  // namespace vantel3
