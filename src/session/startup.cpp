#include "session/startup.h"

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
  return session;
}

Start StartRun(const StartOptions& options, const StartingProgram& program,
               const std::vector<std::string>& args, SystemServices& system, UpdateLock& lock) {
  Start start;
  std::string error;
  start.status = kExitFailure;
  std::unique_ptr<RunSession> session =
      RunSession::Create(SessionOptionsFor(options, program), system, error, start.status);
  if (!session) {
    start.errorLine = program.name + ": " + error;
    return start;
  }
  start.status = kExitSuccess;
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
  }
  start.session = std::move(session);
  return start;
}

}  // namespace vantel3
