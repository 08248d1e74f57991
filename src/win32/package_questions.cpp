/*
 * Answers the package questions with the system's own boxes. Each method first passes its text to
 * AnsweredUnattended and, when that holds, shows nothing: ConfirmPackage returns true,
 * ChooseFolder returns an empty path and ShowProblem just returns. ConfirmPackage falls back to a
 * plain message box when the task dialog cannot be shown. ChooseFolder returns an empty string for
 * a cancel and for any failure alike.
 */
#include "win32/package_questions.h"

#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>

#include "platform/win32/text.h"
#include "ui/unattended.h"
#include "win32/win32_step_ui.h"

namespace vantel3::win32 {

namespace {

// "Choose another…" answers as the box's cancel: Escape and the close button press it, also
// where the task dialog only cancels through a button of this identifier (Wine).
constexpr int kChooseAnotherId = IDCANCEL;

}  // namespace

bool Win32PackageQuestions::ConfirmPackage(const std::string& question) {
  if (AnsweredUnattended(question)) return true;  // unattended: Yes
  const std::wstring caption = ApplicationName();
  const std::wstring text = Widen(question);
  const std::wstring another = Widen("Choose another\u2026");
  // Yes is a common button and "Choose another…" the one custom button, so the answer is IDYES or
  // the cancel identifier; anything but IDYES counts as "choose another".
  TASKDIALOG_BUTTON buttons[] = {{kChooseAnotherId, another.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_YES_BUTTON;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszContent = text.c_str();
  config.cButtons = 1;
  config.pButtons = buttons;
  config.nDefaultButton = IDYES;
  int pressed = 0;
  // A failing TaskDialogIndirect leaves `pressed` unused and drops to the message box below.
  if (SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return pressed == IDYES;
  // Without task dialogs: the plain box, its No standing for "Choose another…".
  const std::wstring plain = text + L"\n\n" + Widen("No: choose another package.");
  return MessageBoxW(nullptr, plain.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::string Win32PackageQuestions::ChooseFolder(const std::string& title,
                                                const std::string& startFolder) {
  if (AnsweredUnattended(title)) return {};  // unattended: cancelled
  IFileOpenDialog* dialog = nullptr;
  // CoCreateInstance needs COM on this thread; without it the chooser returns empty, as if
  // cancelled.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return {};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(Widen(title).c_str());
  IShellItem* start = nullptr;
  // A start folder that does not parse leaves the dialog at its own default folder.
  if (!startFolder.empty() && SUCCEEDED(SHCreateItemFromParsingName(
                                  Widen(startFolder).c_str(), nullptr, IID_PPV_ARGS(&start)))) {
    dialog->SetFolder(start);
    start->Release();
  }
  std::string chosen;
  IShellItem* result = nullptr;
  // A cancelled Show fails, so `chosen` stays empty.
  if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(&result))) {
    PWSTR path = nullptr;
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = Narrow(path);
    CoTaskMemFree(path);
    result->Release();
  }
  dialog->Release();
  return chosen;
}

void Win32PackageQuestions::ShowProblem(const std::string& line) {
  if (AnsweredUnattended(line)) return;
  MessageBoxW(nullptr, Widen(line).c_str(), ApplicationName().c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace vantel3::win32
