/*
 * Implements StepUi for the window. Every request from the worker goes through OnGuiThread, which
 * runs it at once on the window's thread, or otherwise sends kRunRequestMessage so that the dialog
 * runs it, and returns only when it is done. Texts are widened on the calling thread and captured
 * by reference, which holds because the sender waits. SetProgress bypasses this and sends straight
 * to the view. The file also provides the application's name and the failure box that every error
 * uses.
 */
#include "win32/win32_step_ui.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/win32/text.h"
#include "ui/ui_texts.h"
#include "ui/view_layout.h"
#include "win32/resource.h"

namespace vantel3::win32 {

namespace {

PixelRect ClientRectOf(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

PixelRect RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

// The buffer starts at MAX_PATH and doubles whenever GetModuleFileNameW fills it completely (which
// signals truncation), for example 260 then 520. If the call fails, the built-in name is used.
std::wstring ApplicationName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return Widen(ui_text::kApplicationName);
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, so the whole path
  // is kept. The extension is cut at the last dot unless that dot comes first: "Tool.v2.exe"
  // becomes "Tool.v2", and ".exe" stays as it is.
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  const std::size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name;
}

void ShowFailureBox(HWND owner, const std::string& text) {
  // Only the variable's presence counts; any value, even an empty one, suppresses the box.
  if (std::getenv(ui_text::kAutoCloseMessagesEnv) != nullptr) {
    std::fprintf(stderr, "%s: %s\n", ui_text::kApplicationName, text.c_str());
    std::fflush(stderr);
    return;
  }
  const std::wstring caption = ApplicationName();
  (void)MessageBoxW(owner, Widen(text).c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

Win32StepUi::Win32StepUi(Win32Views views, std::function<void()> retryRun,
                         std::function<void()> closeApplication)
    : views_(views),
      retryRun_(std::move(retryRun)),
      closeApplication_(std::move(closeApplication)) {}

CStepView* Win32StepUi::View(ViewId view) const {
  switch (view) {
    case ViewId::kMain:
      return views_.mainView;
    case ViewId::kRestore:
      return views_.restoreView;
    case ViewId::kUpdate:
      return views_.updateView;
    case ViewId::kCheck:
      return views_.checkView;
    case ViewId::kEnd:
      return views_.endView;
  }
  return nullptr;
}

void Win32StepUi::OnGuiThread(const std::function<void()>& request) {
  // Already on the window's thread: sending to itself would only call the dialog procedure anyway,
  // so the request is run directly.
  if (GetWindowThreadProcessId(views_.owner, nullptr) == GetCurrentThreadId()) {
    request();
    return;
  }
  // The window's thread never waits for a worker, so this cannot deadlock; a nested modal
  // loop there (a message box, the About box, the system menu) still carries it out.
  SendMessageW(views_.owner, kRunRequestMessage, 0, reinterpret_cast<LPARAM>(&request));
}

void Win32StepUi::ShowOnly(ViewId view) {
  OnGuiThread([this, view] {
    // Hide first, so that the focus never rests in a hidden view.
    for (ViewId id :
         {ViewId::kMain, ViewId::kRestore, ViewId::kUpdate, ViewId::kCheck, ViewId::kEnd}) {
      // Each view other than the target is hidden first, and only then is the target shown.
      if (id != view) View(id)->Show(false);
    }
    View(view)->Show(true);
  });
}

void Win32StepUi::SetMessage(ViewId view, const std::string& text) {
  const std::wstring wide = Widen(text);
  // wide lives on this thread's stack and is read by reference on the window's thread; OnGuiThread
  // returns only after that read.
  OnGuiThread([this, view, &wide] { View(view)->SetMessageText(wide); });
}

void Win32StepUi::SetNextButtonText(const std::string& text) {
  const std::wstring wide = Widen(text);
  OnGuiThread([this, &wide] { SetWindowTextW(views_.mainView->nextButton(), wide.c_str()); });
}

void Win32StepUi::SetNextButtonEnabled(bool enabled) {
  OnGuiThread(
      [this, enabled] { EnableWindow(views_.mainView->nextButton(), enabled ? TRUE : FALSE); });
}

void Win32StepUi::SetNextButtonVisible(bool visible) {
  OnGuiThread([this, visible] {
    if (visible) {
      // Below the message, scaled for the monitor the window is on (square pixels: one
      // density for both directions; none to be had counts as 96).
      const HWND view = views_.mainView->hwnd();
      // One density serves both axes; NextButtonRect places the button relative to the message
      // label's rectangle in the view.
      const int dpi = static_cast<int>(GetDpiForWindow(view));
      const PixelRect place = NextButtonRect(dpi, dpi, ClientRectOf(view),
                                             RectInParent(views_.mainView->messageLabel()));
      MoveWindow(views_.mainView->nextButton(), place.left, place.top, place.width(),
                 place.height(), TRUE);
    }
    views_.mainView->ShowNextButton(visible);
  });
}

// Only the update and restore views have a bar; any other view is ignored. The percent travels as
// the message's LPARAM.
void Win32StepUi::SetProgress(ViewId view, int percent) {
  const CProgressView* target = nullptr;
  if (view == ViewId::kUpdate) target = views_.updateView;
  if (view == ViewId::kRestore) target = views_.restoreView;
  if (target == nullptr) return;
  // Addressed to the view as the parent of its bar, and handled before this returns.
  SendMessageW(GetParent(target->progressBar()), WM_UPDATE_PROGRESS, 0,
               static_cast<LPARAM>(percent));
}

void Win32StepUi::ShowFailureMessage(const std::string& message) {
  // The box blocks inside this request, so the worker waits until it is closed; afterwards the
  // focus goes back to whichever view is shown.
  OnGuiThread([this, &message] {
    ShowFailureBox(views_.owner, message);
    RefocusShownView(
        {views_.mainView, views_.restoreView, views_.updateView, views_.checkView, views_.endView});
  });
}

void Win32StepUi::ArmEndButton(const std::string& caption, EndAction action) {
  const std::wstring wide = Widen(caption);
  OnGuiThread([this, &wide, action] {
    CEndView* end = views_.endView;
    end->SetButtonText(wide);
    // kNone clears the button's action, so a click on it then does nothing through this path.
    switch (action) {
      case EndAction::kNone:
        end->SetButtonAction(nullptr);
        break;
      case EndAction::kRetry:
        end->SetButtonAction(retryRun_);
        break;
      case EndAction::kClose:
        end->SetButtonAction(closeApplication_);
        break;
    }
  });
}

}  // namespace vantel3::win32
