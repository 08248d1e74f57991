/*
 * Wraps a forwarding file system so that each changing call first passes its target path through
 * Note and only then forwards. Note sets the written_ flag once a path under the watched root is
 * touched, unless that path is the write probe folder itself. Watch points at the root string and
 * clears the flag. The string is read anew on each call, so a later assignment to it takes effect.
 */
#include "session/device_write_watch.h"

#include "formats/device_drive.h"

namespace vantel3 {

void DeviceWriteWatch::Watch(const std::string* deviceRoot) {
  deviceRoot_ = deviceRoot;
  written_.store(false);
}

void DeviceWriteWatch::Note(const Path& path) {
  // Once set, the flag stays set until the next Watch, so later calls skip the comparison.
  if (written_.load() || deviceRoot_ == nullptr || deviceRoot_->empty()) return;
  const std::string& root = *deviceRoot_;
  const std::string text = PathToUtf8(path);
  // A plain byte prefix test on the UTF-8 text: with root "/d/", "/d/x" counts and "/e/x" does
  // not.
  if (text.compare(0, root.size(), root) != 0) return;
  // The whole rest after the root must equal the probe name, so only the probe folder itself is
  // exempt.
  if (text.compare(root.size(), std::string::npos, kWriteProbeFolderName) == 0) return;
  written_.store(true);
}

std::error_code DeviceWriteWatch::CreateDirectory(const Path& path) {
  Note(path);
  return ForwardingFileSystem::CreateDirectory(path);
}

std::error_code DeviceWriteWatch::RemoveDirectory(const Path& path) {
  Note(path);
  return ForwardingFileSystem::RemoveDirectory(path);
}

std::error_code DeviceWriteWatch::RemoveFile(const Path& path) {
  Note(path);
  return ForwardingFileSystem::RemoveFile(path);
}

std::error_code DeviceWriteWatch::Rename(const Path& from, const Path& to) {
  // Both ends are noted, so moving a file off the drive counts as well as moving one onto it.
  Note(from);
  Note(to);
  return ForwardingFileSystem::Rename(from, to);
}

std::error_code DeviceWriteWatch::CopyFile(const Path& from, const Path& to) {
  // Only the destination is noted; reading the source leaves it unchanged.
  Note(to);
  return ForwardingFileSystem::CopyFile(from, to);
}

std::error_code DeviceWriteWatch::WriteFile(const Path& path, std::string_view data) {
  Note(path);
  return ForwardingFileSystem::WriteFile(path, data);
}

}  // namespace vantel3
