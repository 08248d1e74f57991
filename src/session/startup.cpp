#include "session/startup.h"

#include <filesystem>
#include <system_error>

#include "platform/desk_user_home.h"
#include "session/only_update.h"

namespace vantel3 {

SessionOptions SessionOptionsFor(const StartOptions& options, const StartingProgram& program) {
  SessionOptions session;
  session.scenarioPath = options.scenarioPath;
  session.virtualClock = options.virtualClock;
  session.speed = options.speed;
  session.keepDir = options.keepDir;
  session.resumeDir = options.resumeDir;
  session.verifyCopies = options.verifyCopies;
  session.logFolder = options.logFolder;
  session.program = program.versionText;
  if (options.package) {
    session.packageDir = options.package->folder;
    session.unpackedPackage = options.package->unpacked;
  }
  return session;
}

PackagePlaces PackagePlacesOf(SystemServices& system) {
  return PackagePlaces{
      system.fs(), system.settings(), system.packageDir(), system.downloadsFolder(), {}};
}

std::string PackageLine(const FoundPackage& package) {
  return "version " + package.targetVersion + " from " +
         ShownPath(package.source, DeskUserHome(ProcessDeskUserEnvironment())) + " (" +
         OriginWords(package.origin) + ")";
}

Start StartRun(const StartOptions& options, const StartingProgram& program,
               const std::vector<std::string>& args, SystemServices& system, UpdateLock& lock) {
  Start start;
  std::string error;
  start.status = kExitFailure;
  if (!options.packagePath.empty() && !options.resumeDir.empty()) {
    start.status = kExitUsage;
    start.errorLine = program.name + ": --package cannot be used with --resume (the workspace " +
                      "keeps the package it had)";
    return start;
  }
  StartOptions withPackage = options;
  // A simulation keeps its generated package unless one is named.
  if (!withPackage.package && (options.scenarioPath.empty() || !options.packagePath.empty())) {
    PackagePlaces places = PackagePlacesOf(system);
    PackageLookup lookup = LocatePackage(places, options.packagePath);
    if (!lookup.package) {
      start.errorLine =
          program.name + ": " + (lookup.problem.empty() ? NoPackageLine(lookup) : lookup.problem);
      return start;
    }
    withPackage.package = std::move(lookup.package);
  }
  start.package = withPackage.package;
  std::unique_ptr<RunSession> session =
      RunSession::Create(SessionOptionsFor(withPackage, program), system, error, start.status);
  if (!session) {
    start.errorLine = program.name + ": " + error;
    return start;
  }
  start.status = kExitSuccess;
  if (start.package) session->log().Event("package " + PackageLine(*start.package));
  // A library of the other architecture: the sibling build runs the update (and shows its
  // screen) while this process waits to end with its status.
  if (int handedOver = 0; session->HandOverToSibling(args, handedOver) != 0) {
    session->LogExit(handedOver);
    start.status = handedOver;
    return start;
  }
  // One update of a real device at a time; a simulation has a device of its own.
  if (options.scenarioPath.empty()) {
    std::string line;
    if (!ClaimOnlyUpdate(lock, program.name, line)) {
      start.outputLine = line;
      return start;
    }
    if (!line.empty()) {
      start.warningLine = line;
      session->log().Notice(line);
    }
    // The next run of the owner's finds it again, wherever it starts.
    std::error_code ec;
    const Path absolute = std::filesystem::absolute(PathFromUtf8(start.package->source), ec);
    RememberPackage(system.settings(), *start.package,
                    ec ? start.package->source : PathToUtf8(absolute.lexically_normal()));
  }
  start.session = std::move(session);
  return start;
}

}  // namespace vantel3
