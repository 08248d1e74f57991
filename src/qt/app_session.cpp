/*
 * Turns a RunSession into what the Qt application needs. Environment fills an AppEnvironment whose
 * callbacks capture the session by reference. Worker runs one run of the session on the worker
 * thread. When the session has a scripted user, wrapUi wraps the real window in a
 * ScriptedScreenStepUi on the virtual clock and keeps a non-owning pointer to it in scripted_.
 * Attach uses that pointer to tell the scripted user when each run ends.
 */
#include "qt/app_session.h"

#include <QApplication>
#include <QMetaObject>
#include <cstdio>

#include "qt/message_box.h"

namespace vantel3::qt {

AppSession::AppSession(std::unique_ptr<RunSession> session) : session_(std::move(session)) {}

AppSession::~AppSession() = default;

AppEnvironment AppSession::Environment() {
  RunSession& session = *session_;
  AppEnvironment environment;
  environment.services = &session.services();
  environment.loader = &session.loader();
  environment.libraryPath = session.libraryPath();
  // Every callback holds the session by reference, and session_ owns it, so the environment is
  // only usable while this AppSession lives.
  environment.goWithoutLibrary = [&session] { return session.GoWithoutLibrary(); };
  environment.onLibraryBound = [&session](void* module) {
    // A library that refuses the simulated device only produces a line on stderr; the run is not
    // stopped here.
    if (session.AttachDevice(module) == 0) {
      std::fputs("vantel3-updater: the package's library does not take the simulated device\n",
                 stderr);
    }
  };
  // The process ends without unwinding; a temporary workspace must not stay behind.
  environment.beforeAbruptExit = [&session] {
    // The exit is logged before the workspace is abandoned.
    session.LogExit(0);
    session.AbandonNow();
  };
  environment.beforeRetry = [&session] { session.PrepareRetry(); };
  environment.beforeExit = [&session] { session.NoteExit(); };
  environment.deviceWritten = [&session] { return session.deviceWritten(); };
  if (const SimulatedUser* user = session.scriptedUser(); user != nullptr) {
    environment.wrapUi = [this, &session, user](QtStepUi& window) -> std::unique_ptr<StepUi> {
      ScreenHands hands;
      // The click itself is carried out on the GUI thread, through the real button.
      hands.clickNext = [&window] {
        window.OnGuiThread([&window] {
          QPushButton* next = window.views().mainView->nextButton();
          // Only a visible and enabled Next button is clicked, so a scripted click at the wrong
          // moment does nothing, as a real user's click would.
          if (next->isVisible() && next->isEnabled()) next->click();
        });
      };
      hands.showAndCloseFailure = [&window](const std::string& message) {
        const QString text = QString::fromStdString(message);
        // Capturing `text` by reference holds because OnGuiThread waits until the request has run.
        // With closeAtOnce the box prints its text to stderr and closes as soon as it shows.
        window.OnGuiThread([&window, &text] {
          ShowFailureBox(window.views().owner, text, true);
          window.RefocusShownView();
        });
      };
      hands.clickEndButton = [&window] { window.views().endView->endButton()->click(); };
      hands.closeWindow = [&window] { window.views().owner->close(); };
      auto scripted = std::make_unique<ScriptedScreenStepUi>(window, std::move(hands),
                                                             *session.virtualClock(), *user);
      // Non-owning pointer: the returned unique_ptr goes to the caller, and scripted_ stays null
      // until wrapUi has run.
      scripted_ = scripted.get();
      return scripted;
    };
  }
  return environment;
}

WorkerFunction AppSession::Worker() {
  // The services argument is unused; the session runs with its own.
  return [this](UpdateContext& context, UpdateServices&, StepUi& ui) {
    return session_->RunOnce(context, ui);
  };
}

void AppSession::Attach(CVantel3UpdaterApp& app) {
  // Without a scripted user there is nothing to tell, so no end callback is installed.
  if (session_->scriptedUser() == nullptr) return;
  app.launcher().SetOnFinished([this] {
    // The notice is queued onto qApp's thread, so OnRunEnded runs on the GUI thread in a later
    // turn of the event loop.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
          if (scripted_ != nullptr) scripted_->OnRunEnded();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace vantel3::qt
