// The window's boxes about the package, driven from the keyboard on the offscreen platform:
// the question box (Enter: Yes, Escape: Choose another…), the folder chooser (a typed folder
// and Enter; Escape cancels), the whole choice of a window that finds no package, and the
// program that ends with its message when the chooser is cancelled.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "formats/package_version_file.h"
#include "platform/system_services.h"
#include "qt/package_questions_qt.h"

namespace vantel3 {
using namespace vantel3::qt;

namespace {

// Calls `act` with the modal box as soon as one shows (the box's own event loop runs the
// timer: no waiting beyond the box's showing).
void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
    // A check that failed inside leaves the box open: close it so that the test ends.
    if (QTest::currentTestFailed()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && dialog->isVisible()) {
        dialog->reject();
      }
    }
  });
  timer->start();
}

void WritePackage(const QString& folder, const std::string& version) {
  std::string bytes;
  QVERIFY(EncodePackageVersionFile(version, "030108-002", bytes) == 1);
  QVERIFY(QDir().mkpath(folder));
  QFile file(folder + "/version.bin");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Types `folder` (relative to the folder shown) into the chooser's name field and presses
// Enter.
void TypeFolder(QWidget* modal, const QString& folder) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  QVERIFY(dialog != nullptr);
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(name != nullptr);
  // The keyboard starts where a folder's name is typed.
  QCOMPARE(dialog->focusWidget(), name);
  QTest::keyClicks(name, folder);
  QTest::keyClick(name, Qt::Key_Return);
}

}  // namespace

class PackageQuestionsTest : public QObject {
  Q_OBJECT

 private slots:
  void theQuestionBoxAnswersFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Enter: Yes") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape: Choose another") << int(Qt::Key_Escape) << false;
  }
  void theQuestionBoxAnswersFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(bool, yes);
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box != nullptr);
      text = box->text();
      icon = box->icon();
      for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
      QTest::keyClick(box, static_cast<Qt::Key>(key));
    });
    QtPackageQuestions questions;
    QCOMPARE(questions.ConfirmPackage("Update Vantel to 3.6.0 with the package in ~/p?"), yes);
    QCOMPARE(text, QStringLiteral("Update Vantel to 3.6.0 with the package in ~/p?"));
    QCOMPARE(icon, QMessageBox::Question);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QString::fromUtf8(kChooseAnotherPackageLabel), "Yes"}));
  }

  void theChooserTakesATypedFolderOrIsCancelled() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("vantel3-3.6.0"));
    QString title;
    QString shownFolder;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      title = dialog->windowTitle();
      shownFolder = dialog->directory().absolutePath();
      TypeFolder(modal, "vantel3-3.6.0");
    });
    QtPackageQuestions questions;
    QCOMPARE(QString::fromStdString(questions.ChooseFolder("Choose it", dir.path().toStdString())),
             dir.filePath("vantel3-3.6.0"));
    QCOMPARE(title, QStringLiteral("Choose it"));
    QCOMPARE(shownFolder, dir.path());

    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QCOMPARE(questions.ChooseFolder("Choose it", dir.path().toStdString()), std::string());
  }

  // A window that finds a package in Downloads asks about its newest one; "Choose another…"
  // opens the chooser in Downloads, where the owner types the folder of the one they want.
  void theWindowsChoiceFromQuestionToChooser() {
    QTemporaryDir dir;
    WritePackage(dir.filePath("Downloads/vantel3-3.6.0/data"), "3.6.0");
    WritePackage(dir.filePath("Downloads/vantel3-3.5.9/data"), "3.5.9");
    std::unique_ptr<FileSystem> fs = MakeNativeFileSystem();
    MemorySettingsStore settings;
    PackagePlaces places{*fs,
                         settings,
                         dir.filePath("cwd/data").toStdString(),
                         dir.filePath("Downloads").toStdString(),
                         {}};
    QString question;
    QString chooserFolder;
    WhenModal([&](QWidget* modal) {
      question = qobject_cast<QMessageBox*>(modal)->text();
      QTest::keyClick(modal, Qt::Key_Escape);
      WhenModal([&](QWidget* chooser) {
        chooserFolder = qobject_cast<QFileDialog*>(chooser)->directory().absolutePath();
        TypeFolder(chooser, "vantel3-3.5.9");
      });
    });
    QtPackageQuestions questions;
    const std::optional<FoundPackage> package =
        ChoosePackage(places, "", questions, dir.path().toStdString());
    QCOMPARE(
        question,
        QStringLiteral("Update Vantel to 3.6.0 with the package in ~/Downloads/vantel3-3.6.0?"));
    QCOMPARE(chooserFolder, dir.filePath("Downloads"));
    QVERIFY(package.has_value());
    QCOMPARE(QString::fromStdString(package->targetVersion), QStringLiteral("3.5.9"));
    QCOMPARE(QString::fromStdString(package->folder), dir.filePath("Downloads/vantel3-3.5.9/data"));
  }

  // Started from the menu in an empty home: the chooser opens (unattended here, which cancels
  // it), and the program ends with its message and a failure status.
  void theProgramEndsWhenNoPackageIsChosen() {
    QTemporaryDir home;
    QProcess process;
    process.setWorkingDirectory(home.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_CONFIG_HOME");
    env.insert("VANTEL3_TEST_AUTOCLOSE_MESSAGES", "1");
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("VANTEL3_UPDATER"), {});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(QString::fromUtf8(kChoosePackageTitle)), qPrintable(err));
    QVERIFY2(err.contains(QString::fromUtf8(kNoPackageChosenLine)), qPrintable(err));
  }
};

}  // namespace vantel3

QTEST_MAIN(vantel3::PackageQuestionsTest)
#include "package_questions_test.moc"
