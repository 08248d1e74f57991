/*
 * Answers the package questions with Qt dialogs. ConfirmPackage and ChooseFolder return at once
 * when AnsweredUnattended reports an unattended run; otherwise each shows a modal dialog and turns
 * the user's choice into a bool or a path. ShowProblem reuses the failure box, with no owner
 * window.
 */
#include "qt/package_questions_qt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "qt/message_box.h"
#include "ui/unattended.h"

namespace vantel3::qt {

bool QtPackageQuestions::ConfirmPackage(const std::string& question) {
  if (AnsweredUnattended(question)) return true;  // unattended: Yes
  // No caption of its own: the window system shows the application's name, as for every box.
  QMessageBox box(QMessageBox::Question, QString(), QString::fromStdString(question));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* yes = box.addButton(QMessageBox::Yes);
  QPushButton* another =
      box.addButton(QString::fromUtf8(kChooseAnotherPackageLabel), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(another);
  box.exec();
  // Only the Yes button counts: "Choose another…", Escape and closing the box all give false.
  return box.clickedButton() == yes;
}

std::string QtPackageQuestions::ChooseFolder(const std::string& title,
                                             const std::string& startFolder) {
  if (AnsweredUnattended(title)) return {};  // unattended: cancelled
  QFileDialog dialog(nullptr, QString::fromStdString(title), QString::fromStdString(startFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setWindowModality(Qt::ApplicationModal);
  // A cancelled chooser returns an empty path, the same as the unattended answer, so callers read
  // an empty string as no choice.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  // The first selected folder, or empty when the dialog reports none.
  return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

void QtPackageQuestions::ShowProblem(const std::string& line) {
  ShowFailureBox(nullptr, QString::fromStdString(line));
}

}  // namespace vantel3::qt
