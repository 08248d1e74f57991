// What the window runs on: the run session StartRun made (the real device, or --simulate's
// workspace and clock) turned into the application's environment and worker, and on the
// virtual clock the scenario's scripted user acting through the real window.
#pragma once

#include <memory>
#include <string>

#include "qt/vantel3_updater_app.h"
#include "session/run_session.h"
#include "session/scripted_screen.h"

namespace vantel3::qt {

class AppSession {
 public:
  // The window over `session` (not null).
  explicit AppSession(std::unique_ptr<RunSession> session);
  ~AppSession();

  // The application's environment; valid while the session lives.
  [[nodiscard]] AppEnvironment Environment();
  // One run on the worker thread, through the session (sleep lock for a real device).
  [[nodiscard]] WorkerFunction Worker();
  // On the virtual clock, lets the scripted user answer each run's end. Call before Start().
  void Attach(CVantel3UpdaterApp& app);

  [[nodiscard]] RunSession& session() { return *session_; }

 private:
  std::unique_ptr<RunSession> session_;
  ScriptedScreenStepUi* scripted_ = nullptr;
};

}  // namespace vantel3::qt
