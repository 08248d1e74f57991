// The start of every front end, in one order for all: the session for the command line's
// options, the hand-over to the build for the other x86 architecture, then the one-update
// lock, so that the build which runs the update is the one that holds it. A front end parses
// its command line into StartOptions, calls StartRun and adds only its screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_services.h"
#include "platform/update_lock.h"
#include "session/exit_status.h"
#include "session/package_source.h"
#include "session/run_session.h"

namespace vantel3 {

// What the command line of every front end asks of the run.
struct StartOptions {
  // A scenario file: run against its simulated device. Empty: the real device.
  std::string scenarioPath;
  // Simulation only: the virtual clock (the scenario plays the user), the real clock's speed,
  // the folder the workspace is built and kept in, or the one an earlier run left.
  bool virtualClock = false;
  double speed = 1.0;
  std::string keepDir;
  std::string resumeDir;
  // Read every copy back before each hand-over (off: --no-verify).
  bool verifyCopies = true;
  // Where the log goes instead of the usual place; for tests.
  std::string logFolder;
  // --package: the package folder, the folder that holds it as "data", or a zip of either.
  // Empty: the search of package_source.h (a simulation keeps its generated package).
  std::string packagePath;
  // A package the front end has found or been given already (the window asks about it
  // first): the run takes it as it is.
  std::optional<FoundPackage> package;
};

// The program that starts: its name, which begins every line it says ("vantel3-updater"),
// and its version text, the log's first event ("vantel3-updater 1.0").
struct StartingProgram {
  std::string name;
  std::string versionText;
};

// The session's options for `options`, as `program` runs them.
[[nodiscard]] SessionOptions SessionOptionsFor(const StartOptions& options,
                                               const StartingProgram& program);

// How a start went.
struct Start {
  // The session the front end runs the update in; null when the program ends now with
  // `status` (after saying `errorLine` or `outputLine`, when set).
  std::unique_ptr<RunSession> session;
  int status = kExitSuccess;
  // For standard error, the program's name first: why the session cannot start.
  std::string errorLine;
  // With a session, for the terminal: the update goes ahead unguarded by the lock (the log
  // has this line as well).
  std::string warningLine;
  // For standard output: another update of a real device is running (its window has been
  // asked to come to the front); the program ends with kExitSuccess.
  std::string outputLine;
  // The package the run installs; none in a simulation without --package.
  std::optional<FoundPackage> package;
};

// The places the search of `system` reaches: its file system, the owner's settings and
// Downloads folder, and its packageDir().
PackagePlaces PackagePlacesOf(SystemServices& system);

// The one line a front end says about the package before any device step: its target
// version, the folder or zip it came from (the home written "~") and how it was found.
std::string PackageLine(const FoundPackage& package);

// Starts `program` on `system` (which must outlive the session): takes the package (the
// given or found one; without any the program ends now with kExitFailure and a line that
// says where it looked and how to name it), makes the session for `options`; hands the run to the
// sibling build with `args` (the command line without the program's name) when the package's
// library is of the other architecture, and then ends with the sibling's status, logged; claims
// `lock` for a real device, which the caller holds while the update runs, and keeps its package as
// the one used last.
[[nodiscard]] Start StartRun(const StartOptions& options, const StartingProgram& program,
                             const std::vector<std::string>& args, SystemServices& system,
                             UpdateLock& lock);

}  // namespace vantel3
