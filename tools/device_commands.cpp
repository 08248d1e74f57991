// The device commands of vantel3-tool: inspect-device and list-drives, and the volume list
// they print.
#include <ostream>

#include "formats/device_drive.h"
#include "formats/device_version_file.h"
#include "formats/package_version_file.h"
#include "platform/path_limit.h"
#include "tool_commands.h"

namespace vantel3 {

namespace {

// Appended after the folder name, so the failure reads like "E:/ is not a readable folder".
constexpr const char* kNotAFolderText = " is not a readable folder";
// Put before the root, so the failure line ends with the folder that was searched.
constexpr const char* kNoVersionFileText = "no device version file in ";

// Any model byte other than 1 or 2 prints "none", including 0, the value InspectDeviceCommand
// starts with before detection.
const char* ModelName(uint8_t model) {
  switch (model) {
    case 1:
      return "VO3";
    case 2:
      return "RU3R";
    default:
      return "none";
  }
}

}  // namespace

int InspectDeviceCommand(const ToolArgs& parsed, ToolServices& services, std::ostream& out,
                         std::ostream& err) {
  if (parsed.positional.size() != 1) {
    return ToolUsageError(err, "inspect-device needs one ROOT");
  }
  std::string root = parsed.positional[0];
  // Makes the root end in a separator so later reads can append file names directly: "E:" becomes
  // "E:/", a root already ending in a separator stays as it is, and an empty root becomes "/".
  if (root.empty() || !IsPathSeparator(root.back())) root.push_back('/');
  // A given --bt-version replaces kDefaultBtVersion as the version handed to
  // ReadDeviceVersionFile.
  const auto option = parsed.options.find("--bt-version");
  const std::string btVersion =
      option != parsed.options.end() ? option->second : std::string(kDefaultBtVersion);
  std::vector<DirEntry> entries;
  // A true result from ListDirectory is the failure here, so an unlistable root stops the command
  // before any version file is read.
  if (services.fs.ListDirectory(root, entries)) return ToolFailure(err, root + kNotAFolderText);

  // These starting values are printed as they are whenever the reads below do not set them.
  int32_t btUpdateNeeded = 1;
  int32_t btUpdateOverUsb = 1;
  int32_t versionFile2Found = 0;
  uint8_t model = 0;
  uint8_t generation = 0;
  // The order the updater uses: the version file first, then the generation.
  ReadDeviceVersionFile(services.fs, root, btVersion, btUpdateNeeded, btUpdateOverUsb,
                        versionFile2Found);
  // A zero result does not stop the report; the values are printed first and the failure follows
  // at the end.
  const int found = DetectGeneration(services.fs, root, model, generation);
  // The uint8_t fields are cast to int because an unsigned char would otherwise be written as a
  // character, not a number.
  out << "model: " << static_cast<int>(model) << " (" << ModelName(model) << ")\n"
      << "generation: " << static_cast<int>(generation) << "\n"
      << "versionFile2Found: " << versionFile2Found << "\n"
      << "btUpdateNeeded: " << btUpdateNeeded << "\n"
      << "btUpdateOverUsb: " << btUpdateOverUsb << "\n";
  if (!found) return ToolFailure(err, kNoVersionFileText + root);
  return kExitSuccess;
}

int ListDrivesCommand(const ToolArgs& parsed, ToolServices& services, std::ostream& out,
                      std::ostream& err) {
  if (!parsed.positional.empty()) return ToolUsageError(err, "list-drives takes no arguments");
  const auto root = parsed.options.find("--root");
  // Without --root the string stays empty, which makeVolumes receives to list the live volumes;
  // "--root" given with an empty value is refused below.
  const std::string snapshotRoot = root != parsed.options.end() ? root->second : std::string();
  if (root != parsed.options.end() && snapshotRoot.empty()) {
    return ToolUsageError(err, "--root needs a folder");
  }
  std::unique_ptr<VolumeSource> volumes = services.makeVolumes(snapshotRoot);
  // A null source from makeVolumes, for either the live system or a snapshot folder, is a failure
  // with no partial listing.
  if (!volumes) return ToolFailure(err, "the mounted volumes cannot be listed");
  PrintVolumes(*volumes, out);
  return kExitSuccess;
}

// One tab-separated line per volume, such as "E:/<TAB>removable<TAB>"MUSIC"", and then the
// device-drive verdict.
void PrintVolumes(VolumeSource& volumes, std::ostream& out) {
  const std::vector<Volume> list = volumes.ListVolumes();
  if (list.empty()) out << "no mounted volumes\n";
  for (const Volume& volume : list) {
    out << volume.root << "\t" << (volume.removable ? "removable" : "fixed") << "\t";
    if (volume.label.has_value()) {
      out << "\"" << *volume.label << "\"\n";
    } else {
      out << "(no label)\n";
    }
  }
  // The device search runs over the list just printed, so the verdict always matches the lines
  // above it rather than a second, possibly changed listing.
  StaticVolumeSource same(list);
  std::string device;
  if (FindDeviceDrive(same, device)) {
    out << "device drive: " << device << "\n";
  } else {
    out << "device drive: none\n";
  }
}

}  // namespace vantel3
