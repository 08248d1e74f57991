/*
 * Asks whether to stop the running update with a Yes/No warning box whose default button is No;
 * unattended runs print the question instead and answer No.
 */
#include "win32/close_question.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/text.h"
#include "ui/close_question.h"
#include "ui/ui_texts.h"
#include "win32/win32_step_ui.h"

namespace vantel3::win32 {

bool AskToStopUpdate(HWND owner) {
  if (std::getenv(ui_text::kAutoCloseMessagesEnv) != nullptr) {
    std::fprintf(stderr, "%s: %s\n", ui_text::kApplicationName, kStopUpdateQuestion);
    std::fflush(stderr);
    // Unattended, the answer is No, so the update goes on.
    return false;
  }
  const std::wstring caption = ApplicationName();
  return MessageBoxW(owner, Widen(kStopUpdateQuestion).c_str(), caption.c_str(),
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

}  // namespace vantel3::win32
