// The command line of vantel3-updater:
//   vantel3-updater [--package PATH] [--simulate SCENARIO [--speed N] [--virtual-clock]
//                   [--keep DIR]] [--no-verify]
//   vantel3-updater --help | --version
#pragma once

#include <string>
#include <vector>

#include "session/startup.h"
#include "vantel3_version.h"

namespace vantel3 {

enum class AppCommand { kRun, kHelp, kVersion, kError };

struct WindowOptions {
  AppCommand command = AppCommand::kRun;
  // Run against the simulated device of this scenario (a name or a scenario file).
  bool simulate = false;
  std::string scenario;
  // How much faster than real time the simulated run goes (real clock only).
  double speed = 1.0;
  // Run the simulation on a virtual clock (waits pass at once; the scenario clicks).
  bool virtualClock = false;
  // Keep the simulation's workspace in this folder.
  std::string keepDir;
  // Read every copy back from the drive before each hand-over (off: --no-verify).
  bool verifyCopies = true;
  // --package: the package folder, the folder that holds it as "data", or a zip of either.
  std::string packagePath;
  // The one-line complaint for kError.
  std::string error;
};

inline constexpr const char* kAppName = "vantel3-updater";
inline constexpr const char* kAppVersionText = "vantel3-updater " VANTEL3_VERSION_SHORT;

// The usage text for --help.
[[nodiscard]] std::string AppUsageText();

// `args` without the program name. Single-dash arguments belong to the window toolkit
// ("-platform offscreen", "-style fusion") and are skipped with their value.
[[nodiscard]] WindowOptions ParseWindowOptions(const std::vector<std::string>& args);

// What a window's run (AppCommand::kRun) asks of the start, and who starts it: both windows
// start through StartRun with these.
[[nodiscard]] StartOptions AppStartOptions(const WindowOptions& options);
[[nodiscard]] StartingProgram AppProgram();

}  // namespace vantel3
