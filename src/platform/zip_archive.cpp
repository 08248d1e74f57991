/*
 * Platform-independent zip helpers: a file-name check and the removal of an unpack folder.
 */
#include "platform/zip_archive.h"

#include <filesystem>
#include <system_error>

#include "platform/file_system.h"

namespace vantel3 {

bool IsZipName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  // Only ASCII letters are lowered, so "a.ZIP" matches, and a name of exactly ".zip" matches too.
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".zip";
}

UnpackFolder::~UnpackFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(PathFromUtf8(path_), ignored);
}

}  // namespace vantel3
