// The commands of vantel3-tool (package version file, package check, device drive view,
// drive list, the updater's logs), apart from main() so that tests run them on fixtures with their
// own services. One table of commands makes both the help text and the dispatch.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/library_loader.h"
#include "platform/log_files.h"
#include "platform/volume_source.h"
#include "session/exit_status.h"
#include "vantel3_version.h"

namespace vantel3 {

inline constexpr const char* kToolVersionText = "vantel3-tool " VANTEL3_VERSION;

struct ToolServices {
  FileSystem& fs;
  LibraryLoader& loader;
  // The volumes list-drives shows: the machine's own for an empty `snapshotRoot`, else those
  // of a captured tree holding proc, sys and run/udev/data under that folder.
  std::function<std::unique_ptr<VolumeSource>(const std::string& snapshotRoot)> makeVolumes;
  // The updater's log folder (the system's; empty when it names none).
  std::string logFolder = {};
  // How to read it where that is not by its path (a run through sudo reads the user's logs
  // without following their links); null: by the path logFolder.
  LogFolder* logs = nullptr;
};

// Runs one command line (`args` without the program's name), writing its report to `out`
// and errors to `err`. Returns kExitSuccess, kExitFailure, or kExitUsage after one line
// on `err` for an unknown command, option or a missing argument.
[[nodiscard]] int RunTool(const std::vector<std::string>& args, ToolServices& services,
                          std::ostream& out, std::ostream& err);

// One line per volume ("<root>\t<removable|fixed>\t<\"label\"|(no label)>"), "no mounted
// volumes" when there are none, then "device drive: <root>" or "device drive: none" for the
// volume the updater would take.
void PrintVolumes(VolumeSource& volumes, std::ostream& out);

}  // namespace vantel3
