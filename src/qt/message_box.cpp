/*
 * Creates the failure box, and shows it either until the user closes it or, in unattended mode,
 * logs its text and closes it on its first event-loop turn.
 */
#include "qt/message_box.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "ui/ui_texts.h"

namespace vantel3::qt {

std::unique_ptr<QMessageBox> MakeFailureBox(QWidget* owner, const QString& text) {
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Critical, QString(), text, QMessageBox::Ok, owner);
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

void ShowFailureBox(QWidget* owner, const QString& text, bool closeAtOnce) {
  std::unique_ptr<QMessageBox> box = MakeFailureBox(owner, text);
  if (closeAtOnce || std::getenv(ui_text::kAutoCloseMessagesEnv) != nullptr) {
    std::fprintf(stderr, "%s: %s\n", ui_text::kApplicationName, text.toUtf8().constData());
    std::fflush(stderr);
    // A zero-delay timer fires only after exec has started the box's event loop, so accept closes
    // the box that is already showing. With the box as its context, the timer cannot outlive it.
    QTimer::singleShot(0, box.get(), &QMessageBox::accept);
  }
  box->exec();
}

}  // namespace vantel3::qt
