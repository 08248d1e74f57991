/*
 * Writes the marker files that steer the device and the program-side marker, each as a
 * create-or-replace followed by flushes. Device markers go in the drive's root via JoinPath.
 * WriteDeviceMarker flushes the whole drive first and only then calls WriteFlushedDeviceMarker, so
 * a caller using the two halves must keep that order. The program marker's place comes from the
 * executable's path, and GetProgramMarkerPaths gathers it with the earlier places for lookup.
 */
#include "formats/markers.h"

#include <algorithm>

#include <string_view>

#include "platform/path_limit.h"

namespace vantel3 {

namespace {

constexpr std::string_view kUpdateGoContent = "\x07";
constexpr std::string_view kProgramMarkerContent = "\x01";

// Only update_go carries a byte; the other markers are written empty.
std::string_view MarkerContent(DeviceMarker marker) {
  return marker == DeviceMarker::kUpdateGo ? kUpdateGoContent : std::string_view();
}

}  // namespace

const char* DeviceMarkerName(DeviceMarker marker) {
  switch (marker) {
    case DeviceMarker::kUpdateGo:
      return "update_go";
    case DeviceMarker::kFilesCopied:
      return "files_cp_ok_pc";
    case DeviceMarker::kFirmwareNo:
      return "firmware.no";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

int FlushDeviceDrive(FileSystem& fs, std::string_view deviceRoot) {
  const Path root{std::string(deviceRoot)};
  // The file-system calls return something true on failure. The || stops at the first failure, so
  // the root is not flushed when the sync fails, and 1 means both calls succeeded.
  return fs.SyncFileSystem(root) || fs.FlushFile(root) ? 0 : 1;
}

int WriteFlushedDeviceMarker(FileSystem& fs, std::string_view deviceRoot, DeviceMarker marker) {
  std::string path;
  if (!JoinPath(deviceRoot, DeviceMarkerName(marker), path)) return 0;
  const Path root{std::string(deviceRoot)};
  if (fs.WriteFile(path, MarkerContent(marker))) return 0;
  // Flushing the root folder after the file puts the new directory entry on the medium too; a
  // failed file flush skips it.
  if (fs.FlushFile(path) || fs.FlushFile(root)) return 0;
  return 1;
}

int WriteDeviceMarker(FileSystem& fs, std::string_view deviceRoot, DeviceMarker marker) {
  std::string path;
  if (!JoinPath(deviceRoot, DeviceMarkerName(marker), path)) return 0;
  // The device acts on the marker as soon as it sees it, so everything written before must
  // already be on the medium; if that cannot be promised, the marker is not written.
  if (FlushDeviceDrive(fs, deviceRoot) == 0) return 0;
  return WriteFlushedDeviceMarker(fs, deviceRoot, marker);
}

namespace {

std::string MarkerBeside(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  const std::size_t backslash = program.rfind('\\');
  std::size_t separator = std::string::npos;
  if (slash != std::string::npos) separator = slash;
  if (backslash != std::string::npos && (separator == std::string::npos || backslash > separator)) {
    separator = backslash;
  }
  if (separator == std::string::npos) return kProgramMarkerName;
  std::string path;
  if (!JoinPath(std::string_view(program).substr(0, separator + 1), kProgramMarkerName, path)) {
    // Empty means no usable place; callers skip it.
    return {};
  }
  return path;
}

}  // namespace

std::string GetProgramMarkerPath(ProgramPath& programPath) {
  return MarkerBeside(programPath.ExecutablePath());
}

std::vector<std::string> GetProgramMarkerPaths(ProgramPath& programPath) {
  std::vector<std::string> paths;
  auto add = [&paths](std::string path) {
    // A linear search keeps first-seen order, so the executable's own place stays first.
    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) {
      paths.push_back(std::move(path));
    }
  };
  add(GetProgramMarkerPath(programPath));
  for (const std::string& program : programPath.EarlierMarkerPlaces()) add(MarkerBeside(program));
  return paths;
}

void WriteProgramMarker(FileSystem& fs, ProgramPath& programPath) {
  const std::string path = GetProgramMarkerPath(programPath);
  if (path.empty()) return;
  if (fs.WriteFile(path, kProgramMarkerContent)) return;
  (void)fs.FlushFile(path);
}

}  // namespace vantel3
