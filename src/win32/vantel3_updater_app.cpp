#include "win32/vantel3_updater_app.h"

#include <cstdio>
#include <filesystem>

#include "dfu/dfu_binding.h"
#include "ui/close_question.h"
#include "ui/ui_texts.h"
#include "win32/close_question.h"
#include "win32/shell_messages.h"

namespace vantel3::win32 {

CVantel3UpdaterApp::CVantel3UpdaterApp(HINSTANCE instance, RunSession& session,
                                       std::wstring transcriptPath)
    : instance_(instance), session_(session), transcriptPath_(std::move(transcriptPath)) {
  launcher_ = std::make_unique<WorkerLauncher>(context_.workerThread, [this] {
    // The run's result is on screen already (the end view); the thread has nothing to add.
    (void)session_.RunOnce(context_, *workerUi_);
  });
}

CVantel3UpdaterApp::~CVantel3UpdaterApp() = default;

int CVantel3UpdaterApp::InitInstance() {
  dialog_ = std::make_unique<CVantel3UpdaterDlg>(instance_, context_.nextPressed, *this);
  const INT_PTR result = dialog_->DoModal();
  if (launcher_->Running()) EndWithWorker();
  return result == -1 ? -1 : 0;
}

int CVantel3UpdaterApp::OnViewsCreated(CVantel3UpdaterDlg& dialog) {
  if (!transcriptPath_.empty()) {
    transcript_.open(std::filesystem::path(transcriptPath_), std::ios::binary | std::ios::trunc);
  }
  std::string warning;
  if (session_.BindLibrary(context_.dfuApi, warning) == 0) {
    if (transcript_.is_open()) transcript_ << "[error] " << kDfuLoadFailedMessage << std::endl;
    ShowFailureBox(dialog.hwnd(), kDfuLoadFailedMessage);
    return 0;
  }
  if (!warning.empty()) std::fprintf(stderr, "vantel3-updater: %s\n", warning.c_str());

  stepUi_ = std::make_unique<Win32StepUi>(
      dialog.Views(), [this] { RetryRun(); }, [this] { CloseApplication(); });
  workerUi_ = stepUi_.get();
  if (const SimulatedUser* user = session_.scriptedUser(); user != nullptr) {
    Win32StepUi& window = *stepUi_;
    ScreenHands hands;
    hands.clickNext = [&window] {
      window.OnGuiThread([&window] {
        HWND next = window.views().mainView->nextButton();
        if (IsWindowVisible(next) && IsWindowEnabled(next)) SendMessageW(next, BM_CLICK, 0, 0);
      });
    };
    // The box is not shown at all: its text goes to stderr, as with
    // VANTEL3_TEST_AUTOCLOSE_MESSAGES.
    hands.showAndCloseFailure = [](const std::string& message) {
      std::fprintf(stderr, "%s: %s\n", ui_text::kApplicationName, message.c_str());
      std::fflush(stderr);
    };
    hands.clickEndButton = [&window] {
      SendMessageW(window.views().endView->endButton(), BM_CLICK, 0, 0);
    };
    hands.closeWindow = [&window] { PostMessageW(window.views().owner, WM_CLOSE, 0, 0); };
    scripted_ = std::make_unique<ScriptedScreenStepUi>(window, std::move(hands),
                                                       *session_.virtualClock(), *user);
    workerUi_ = scripted_.get();
  }
  taskbar_ = std::make_unique<Win32Taskbar>(*stepUi_);
  taskbarUi_ = std::make_unique<TaskbarStepUi>(*workerUi_, *taskbar_);
  workerUi_ = taskbarUi_.get();
  if (transcript_.is_open()) {
    tee_ = std::make_unique<TranscriptStepUi>(*workerUi_, transcript_);
    workerUi_ = tee_.get();
  }
  HWND window = dialog.hwnd();
  AllowShellMessages(window);
  launcher_->SetOnFinished([window] { PostMessageW(window, kRunEndedMessage, 0, 0); });
  (void)launcher_->Start();
  return 1;
}

void CVantel3UpdaterApp::RetryRun() {
  // A click while a run still goes on is ignored, and so restarts nothing.
  if (launcher_->Running()) return;
  session_.PrepareRetry();
  (void)launcher_->Start();
}

void CVantel3UpdaterApp::CloseApplication() {
  session_.NoteExit();
  PostMessageW(dialog_->hwnd(), WM_CLOSE, 0, 0);
}

void CVantel3UpdaterApp::OnCloseRequested(CVantel3UpdaterDlg& dialog) {
  // Closing is the only way to stop a run early. Once the run has written to the device's
  // drive it asks first; before that, and once the end view shows (also in the last moments
  // of its worker), it closes at once.
  const bool runGoing = launcher_->Running() && !dialog.Views().endView->IsShown();
  if (CloseNeedsQuestion(runGoing, session_.deviceWritten()) && !AskToStopUpdate(dialog.hwnd())) {
    return;
  }
  if (launcher_->Running()) EndWithWorker();
  dialog.End(IDCANCEL);
}

bool CVantel3UpdaterApp::OnOtherMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message == TaskbarButtonCreatedMessage()) {
    if (taskbar_) taskbar_->OnButtonCreated();
    result = 0;
    return true;
  }
  if (message == BringToFrontMessage()) {
    // A second start of the updater: this window is the one the user wants, and a box it
    // must answer (a failure, the close question) comes forward with it.
    HWND window = dialog_->hwnd();
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(GetLastActivePopup(window));
    result = 0;
    return true;
  }
  if (message == QueryCancelAutoPlayMessage()) {
    // No Explorer window or AutoPlay prompt takes the focus while the device's drives come
    // and go; between runs AutoPlay does what the user set.
    result = launcher_->Running() ? TRUE : FALSE;
    return true;
  }
  return false;
}

void CVantel3UpdaterApp::OnRunEnded() {
  if (scripted_) scripted_->OnRunEnded();
}

void CVantel3UpdaterApp::EndWithWorker() {
  session_.AbandonNow();
  if (transcript_.is_open()) transcript_.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // No unwinding and no library detach: the worker may hold a lock or wait for this thread.
  TerminateProcess(GetCurrentProcess(), 0);
  for (;;) Sleep(INFINITE);
}

}  // namespace vantel3::win32
