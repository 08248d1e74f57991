/*
 * Makes the modal stop-update question and asks it. With the auto-close variable set, the question
 * goes to stderr instead and the answer is No.
 */
#include "qt/close_question_box.h"

#include <cstdio>
#include <cstdlib>

#include "ui/close_question.h"
#include "ui/ui_texts.h"

namespace vantel3::qt {

std::unique_ptr<QMessageBox> MakeStopUpdateQuestion(QWidget* owner) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(),
                                           QString::fromUtf8(kStopUpdateQuestion),
                                           QMessageBox::Yes | QMessageBox::No, owner);
  box->setTextFormat(Qt::PlainText);
  // No is both the default and the Escape answer, so Enter or Escape keeps the update going.
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

bool AskToStopUpdate(QWidget* owner) {
  if (std::getenv(ui_text::kAutoCloseMessagesEnv) != nullptr) {
    std::fprintf(stderr, "%s: %s\n", ui_text::kApplicationName, kStopUpdateQuestion);
    std::fflush(stderr);
    return false;
  }
  // The temporary box is destroyed once exec returns; every answer but Yes counts as not stopping.
  return MakeStopUpdateQuestion(owner)->exec() == QMessageBox::Yes;
}

}  // namespace vantel3::qt
