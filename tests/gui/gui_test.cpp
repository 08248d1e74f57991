// The window on the offscreen platform: views, buttons, progress, message boxes, the About
// item, accessibility, and how the process ends.
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "gui_test_support.h"
#include "platform/update_lock.h"
#include "qt/about_dlg.h"
#include "qt/app_session.h"
#include "qt/front_request_listener.h"
#include "qt/step_views.h"
#include "qt/vantel3_updater_app.h"
#include "qt/window_palette.h"
#include "session/window_options.h"
#include "ui/close_question.h"
#include "ui/ui_texts.h"
#include "ui/view_layout.h"
#include "workflow/messages.h"

using namespace vantel3;
using namespace vantel3::qt;

namespace {

// What assistive technology was told.
std::vector<std::pair<QObject*, QAccessible::Event>> gAccessibleEvents;
void RecordAccessibleEvent(QAccessibleEvent* event) {
  gAccessibleEvents.emplace_back(event->object(), event->type());
}

bool Saw(QObject* object, QAccessible::Event type) {
  for (const auto& [o, t] : gAccessibleEvents) {
    if (o == object && t == type) return true;
  }
  return false;
}

// What a screen reader reads of a window, in order, the way it reads it: a control taking the
// focus reads its accessible name and description ("name | description"), and a focused
// control whose name changes reads the new name. Faults are read as "FAULT: ...": an empty
// label or a hidden control taking the focus. Works on any platform plugin: it follows the
// application's focus and the accessible interfaces themselves.
class Listener {
 public:
  Listener() {
    QObject::connect(qApp, &QApplication::focusChanged, &context_,
                     [this](QWidget*, QWidget* now) { OnFocus(now); });
  }
  // Runs one request of the worker, and hears a name change of the focused control.
  void Step(const std::function<void()>& request) {
    QWidget* before = QApplication::focusWidget();
    const QString name = NameOf(before);
    request();
    QWidget* after = QApplication::focusWidget();
    if (after != nullptr && after == before && NameOf(after) != name) heard_ << NameOf(after);
  }
  QStringList Take() { return std::exchange(heard_, {}); }

 private:
  static QString NameOf(QWidget* widget) {
    QAccessibleInterface* iface =
        widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
  }
  void OnFocus(QWidget* now) {
    if (now == nullptr) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(now);
    const QString name = iface->text(QAccessible::Name);
    const QString description = iface->text(QAccessible::Description);
    if (qobject_cast<QLabel*>(now) != nullptr && name.isEmpty()) {
      heard_ << QStringLiteral("FAULT: empty label focused");
    } else if (!now->isVisible()) {
      heard_ << QStringLiteral("FAULT: hidden control focused: ") + name;
    } else {
      heard_ << (description.isEmpty() ? name : name + QStringLiteral(" | ") + description);
    }
  }

  QObject context_;
  QStringList heard_;
};

// The application with a scripted worker and nothing real behind it.
struct Harness {
  explicit Harness(WorkerFunction worker, bool libraryLoads = true) {
    loader.loads = libraryLoads;
    AppEnvironment environment;
    environment.services = &quiet.services;
    environment.loader = &loader;
    environment.libraryPath = "fake";
    environment.deviceWritten = [this] { return deviceWritten.load(); };
    environment.launcherEntry = [this](const QVariantMap& properties) {
      launcherEntry.push_back(properties);
    };
    app = std::make_unique<CVantel3UpdaterApp>(environment, std::move(worker));
    app->SetExitHook([this](int status) { abruptExits.push_back(status); });
  }
  ~Harness() {
    gate.Open();
    if (app == nullptr) return;
    // A worker may be waiting for a request; keep the GUI thread answering until it ends (also
    // after a failed check, when the QTRY macros no longer wait).
    QDeadlineTimer deadline(30000);
    while (app->launcher().Running() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (app->launcher().Running()) qFatal("a fake worker did not end");
  }
  CVantel3UpdaterDlg& dialog() { return *app->dialog(); }
  QtStepUi& ui() { return *app->stepUi(); }
  // Starts the application and shows its window, exposed and active, as a person meets it;
  // false when any of that did not happen.
  [[nodiscard]] bool OpenWindow() {
    if (app->Start() != 0) return false;
    dialog().show();
    if (!QTest::qWaitForWindowExposed(&dialog())) return false;
    dialog().activateWindow();
    return true;
  }
  // OpenWindow, then the update view shown with a message, as a run in progress shows it.
  [[nodiscard]] bool OpenOnUpdateView() {
    if (!OpenWindow()) return false;
    ui().ShowOnly(ViewId::kUpdate);
    ui().SetMessage(ViewId::kUpdate, "updating");
    return true;
  }

  guitest::QuietServices quiet;
  guitest::FakeLoader loader;
  guitest::Gate gate;
  std::unique_ptr<CVantel3UpdaterApp> app;
  std::vector<int> abruptExits;
  std::atomic<bool> deviceWritten{false};
  // What the launcher's D-Bus signal carried, in order (GUI thread).
  std::vector<QVariantMap> launcherEntry;
};

int Idle(UpdateContext&, UpdateServices&, StepUi&) {
  return 0;
}

std::vector<CStepView*> AllViews(CVantel3UpdaterDlg& d) {
  return {d.mainView(), d.restoreView(), d.updateView(), d.checkView(), d.endView()};
}

// Runs `work` on a thread of its own, as a worker would, while the GUI thread answers.
void OnWorkerThread(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
  worker.join();
}

// Runs `action` once `ready` holds, checked at every few ms from inside whatever event loop
// runs (a modal box runs its own); given up when `context` goes.
void WhenReady(QObject* context, std::function<bool()> ready, std::function<void()> action) {
  auto* timer = new QTimer(context);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, context, [timer, ready, action] {
    if (!ready()) return;
    timer->stop();
    timer->deleteLater();
    action();
  });
  timer->start();
}

QString TestApp() {
  return qEnvironmentVariable("VANTEL3_GUI_TEST_APP");
}

}  // namespace

class GuiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    NameApplication();
    QAccessible::installUpdateHandler(RecordAccessibleEvent);
    QAccessible::setActive(true);
  }
  void init() { gAccessibleEvents.clear(); }

  void allViewsHiddenUntilTheWorkerShowsOne() {
    // The worker is held back until the views have been inspected.
    guitest::Gate gate;
    Harness held([&gate](UpdateContext&, UpdateServices&, StepUi& ui) {
      gate.Pass();
      ui.ShowOnly(ViewId::kMain);
      return 0;
    });
    QCOMPARE(held.app->Start(), 0);
    held.dialog().show();
    for (CStepView* view : AllViews(held.dialog())) QVERIFY(!view->isVisible());
    gate.Open();
    QTRY_VERIFY(held.dialog().mainView()->isVisible());

    // One view at a time, in every switch; the Next button stays hidden meanwhile.
    for (ViewId shown :
         {ViewId::kRestore, ViewId::kUpdate, ViewId::kCheck, ViewId::kEnd, ViewId::kMain}) {
      OnWorkerThread([&] { held.ui().ShowOnly(shown); });
      for (CStepView* view : AllViews(held.dialog())) {
        QCOMPARE(view->isVisible(), view->viewId() == shown);
      }
    }
    QVERIFY(!held.dialog().mainView()->nextButton()->isVisible());
  }

  void viewsAreLaidOutFromTheDialogFont() {
    Harness h(Idle);
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    const DialogBaseUnits units = d.baseUnits();
    QVERIFY(units.x > 0 && units.y > 0);
    const DialogBaseUnits measured = MeasureDialogBaseUnits(DialogFont(), &d);
    QCOMPARE(units.x, measured.x);
    QCOMPARE(units.y, measured.y);

    // Fixed size, 320 x 200 dialog units; the views in the frame at (7, 7), 306 x 186.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.width(), DluToPixelsX(320, units));
    QCOMPARE(d.height(), DluToPixelsY(200, units));
    const PixelRect frame = DluRectToPixels(7, 7, 306, 186, units);
    const int dpi = d.logicalDpiY();
    for (CStepView* view : AllViews(d)) {
      QCOMPARE(view->geometry(), QRect(frame.left, frame.top, frame.width(), frame.height()));
      const ViewLayout layout = LayoutView(view->viewId(), view->width(), view->height(), units);
      const QRect label = view->messageLabel()->geometry();
      QCOMPARE(label, QRect(layout.label.left, layout.label.top, layout.label.width(),
                            layout.label.height()));
      QCOMPARE(view->messageLabel()->font().pixelSize(),
               FontPixelHeight(ViewFontPoints(view->viewId()), dpi));
      QCOMPARE(view->messageLabel()->alignment(), Qt::AlignHCenter | Qt::AlignTop);
      QVERIFY(view->messageLabel()->wordWrap());
      QCOMPARE(view->palette().color(QPalette::Window), QColor(Qt::white));
      QVERIFY(view->autoFillBackground());
    }
    const ViewLayout end =
        LayoutView(ViewId::kEnd, d.endView()->width(), d.endView()->height(), units);
    QCOMPARE(d.endView()->endButton()->geometry(),
             QRect(end.second.left, end.second.top, end.second.width(), end.second.height()));
    QCOMPARE(d.endView()->endButton()->font().pixelSize(), FontPixelHeight(18, dpi));
    QCOMPARE(d.mainView()->nextButton()->font().pixelSize(), FontPixelHeight(17, dpi));
    const ViewLayout update =
        LayoutView(ViewId::kUpdate, d.updateView()->width(), d.updateView()->height(), units);
    QCOMPARE(d.updateView()->progressBar()->geometry(),
             QRect(update.second.left, update.second.top, update.second.width(),
                   update.second.height()));
    QCOMPARE(d.updateView()->progressBar()->value(), 0);
    // The same window in fixed pixels for the dialog font of the build machines (DejaVu Sans
    // standing in for "MS Shell Dlg" at 96 DPI: 7 x 14 pixel base units), so that a change in
    // the layout's arithmetic shows here as well as in its own tests.
    struct FixedLayout {
      int unitsX, unitsY;
      QSize dialog;
      QRect frame, updateLabel, updateBar, endButton;
    };
    const FixedLayout fixedLayouts[] = {
        {7, 14, QSize(560, 350), QRect(12, 12, 536, 326), QRect(0, 97, 536, 100),
         QRect(0, 197, 536, 32), QRect(217, 282, 102, 44)},
    };
    bool fixedChecked = false;
    for (const FixedLayout& f : fixedLayouts) {
      if (f.unitsX != units.x || f.unitsY != units.y || dpi != 96) continue;
      QCOMPARE(d.size(), f.dialog);
      QCOMPARE(d.updateView()->geometry(), f.frame);
      QCOMPARE(d.updateView()->messageLabel()->geometry(), f.updateLabel);
      QCOMPARE(d.updateView()->progressBar()->geometry(), f.updateBar);
      QCOMPARE(d.endView()->endButton()->geometry(), f.endButton);
      fixedChecked = true;
    }
    QCOMPARE(d.restoreView()->progressBar()->value(), 0);
    // A Hangul face: "맑은 고딕" where installed, else Noto Sans CJK KR.
    QCOMPARE(ChooseMessageFontFamily({"DejaVu Sans", "Noto Sans CJK KR"}),
             QStringLiteral("Noto Sans CJK KR"));
    QCOMPARE(ChooseMessageFontFamily({"Noto Sans CJK KR", "맑은 고딕"}),
             QStringLiteral("맑은 고딕"));
    QCOMPARE(ChooseMessageFontFamily({"Malgun Gothic"}), QStringLiteral("Malgun Gothic"));
    // A text that needs more lines than the label holds in the stand-in face: no line is cut
    // off and the bar stays directly below the label.
    for (CProgressView* view : {static_cast<CProgressView*>(d.restoreView()),
                                static_cast<CProgressView*>(d.updateView())}) {
      const QRect laidOutBar = view->progressBar()->geometry();
      view->SetMessageText(QStringLiteral(
          "We're cleaning up a previously interrupted update. Please be patient and don't "
          "unplug your cable. We're cleaning up a previously interrupted update."));
      const QRect label = view->messageLabel()->geometry();
      QVERIFY(label.height() >= view->messageLabel()->heightForWidth(label.width()));
      const QRect bar = view->progressBar()->geometry();
      QCOMPARE(bar.top(), std::max(laidOutBar.top(), label.top() + label.height()));
      QCOMPARE(bar.height(), laidOutBar.height());
    }
    // A text with line breaks keeps them.
    d.mainView()->SetMessageText(QStringLiteral("one\ntwo"));
    QCOMPARE(d.mainView()->messageLabel()->text(), QStringLiteral("one\ntwo"));
    QCOMPARE(d.mainView()->messageLabel()->textFormat(), Qt::PlainText);
    if (!fixedChecked) {
      QSKIP(qPrintable(QStringLiteral("no fixed layout recorded for base units %1 x %2 at %3 DPI")
                           .arg(units.x)
                           .arg(units.y)
                           .arg(dpi)));
    }
  }

  void windowTitleFlagsAndEscape() {
    Harness h(Idle);
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    QCOMPARE(d.windowTitle(), QStringLiteral("Vantel3 Update tool"));
    QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!d.windowIcon().isNull());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    QCOMPARE(QApplication::applicationName(), QStringLiteral("vantel3-updater"));
  }

  void nextClickRaisesTheFlagOnceAndHidesTheButton() {
    Harness h(Idle);
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QtStepUi& ui = h.ui();
    QPushButton* next = d.mainView()->nextButton();
    QCOMPARE(next->text(), QStringLiteral(" 다음"));
    std::atomic<int32_t>& flag = h.app->context().nextPressed;

    auto offer = [&] {
      ui.ShowOnly(ViewId::kMain);
      ui.SetNextButtonText("Next");
      ui.SetNextButtonEnabled(true);
      ui.SetNextButtonVisible(true);
      flag = 0;
    };
    offer();
    // The window places the button itself: 150 x 40 at 96 dots per inch, centred across the
    // view, 20 pixels below the message.
    QCOMPARE(d.mainView()->logicalDpiY(), 96);
    const QRect label = d.mainView()->messageLabel()->geometry();
    QCOMPARE(next->size(), QSize(150, 40));
    QCOMPARE(next->y(), label.y() + label.height() + 20);
    QCOMPARE(next->x(), (d.mainView()->width() - 150) / 2);
    QVERIFY(next->isVisible());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(flag.load(), 1);
    QVERIFY(!next->isVisible());
    QVERIFY(!next->isEnabled());
    // A second click meets a hidden, disabled button.
    flag = 0;
    next->click();
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(flag.load(), 0);

    // From the keyboard: the shown button has the focus; Space and Enter press it.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
      offer();
      QCOMPARE(d.focusWidget(), next);
      QTest::keyClick(next, key);
      QCOMPARE(flag.load(), 1);
      QVERIFY(!next->isVisible());
    }
  }

  void endButtonRunsOnlyAnArmedAction() {
    std::atomic<int> runs{0};
    Harness h([&runs](UpdateContext&, UpdateServices&, StepUi& ui) {
      ++runs;
      ui.ShowOnly(ViewId::kEnd);
      return 0;
    });
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_VERIFY(!h.app->launcher().Running());
    QCOMPARE(runs.load(), 1);
    CEndView* end = d.endView();
    QVERIFY(!end->hasButtonAction());
    end->messageLabel()->setFocus();
    QCOMPARE(d.focusWidget(), end->messageLabel());
    // Nothing armed: the click only moves the focus to the button.
    end->endButton()->click();
    QCOMPARE(d.focusWidget(), end->endButton());
    QVERIFY(d.isVisible());
    QCOMPARE(h.app->launcher().StartedCount(), 1);

    // Retry starts a new run.
    h.ui().ArmEndButton("Retry", EndAction::kRetry);
    QCOMPARE(end->endButton()->text(), QStringLiteral("Retry"));
    QTest::keyClick(end->endButton(), Qt::Key_Space);
    QCOMPARE(h.app->launcher().StartedCount(), 2);
    QTRY_VERIFY(!h.app->launcher().Running());
    QCOMPARE(runs.load(), 2);

    // Exit posts a close; the window closes with no worker running, so no abrupt end.
    h.ui().ArmEndButton("Exit", EndAction::kClose);
    QTest::keyClick(end->endButton(), Qt::Key_Return);
    QVERIFY(d.isVisible());  // posted, not done at once
    QTRY_VERIFY(!d.isVisible());
    QVERIFY(h.abruptExits.empty());
  }

  void doubleRetryLeavesOneWorker() {
    std::atomic<int> runs{0};
    guitest::Gate* gate = nullptr;
    Harness h([&runs, &gate](UpdateContext&, UpdateServices&, StepUi& ui) {
      const int run = ++runs;
      ui.ShowOnly(ViewId::kMain);
      if (run > 1) gate->Pass();
      ui.SetMessage(ViewId::kEnd, "VANTEL 3.5.2 version update failed, please try again.");
      ui.ArmEndButton("Retry", EndAction::kRetry);
      ui.ShowOnly(ViewId::kEnd);
      return -1;
    });
    gate = &h.gate;
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    d.show();
    QTRY_VERIFY(!h.app->launcher().Running());
    QVERIFY(d.endView()->isVisible());

    QPushButton* retry = d.endView()->endButton();
    QTest::mouseClick(retry, Qt::LeftButton);
    // The second run shows the main view and then waits; a quick second click meets the
    // armed Retry of the first run while that worker still runs.
    QTRY_COMPARE(h.gate.Waiting(), 1);
    QVERIFY(d.mainView()->isVisible());
    QVERIFY(!d.endView()->isVisible());
    d.endView()->OnEndButtonClicked();
    d.endView()->OnEndButtonClicked();
    QCOMPARE(h.app->launcher().StartedCount(), 2);
    QCOMPARE(runs.load(), 2);
    // The window keeps answering meanwhile.
    OnWorkerThread([&] { h.ui().SetProgress(ViewId::kUpdate, 5); });
    QCOMPARE(d.updateView()->progressBar()->value(), 5);

    h.gate.Open();
    QTRY_VERIFY(!h.app->launcher().Running());
    QCOMPARE(runs.load(), 2);
    QVERIFY(d.endView()->isVisible());
  }

  void progressFromTheWorker() {
    Harness h(Idle);
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    struct Step {
      ViewId view;
      int sent;
      int shown;
    };
    const Step steps[] = {
        {ViewId::kUpdate, 10, 10},    {ViewId::kUpdate, 43, 43},   {ViewId::kUpdate, 43, 43},
        {ViewId::kUpdate, 100, 100},  {ViewId::kUpdate, 150, 100}, {ViewId::kUpdate, 0, 0},
        {ViewId::kUpdate, -7, 0},     {ViewId::kRestore, 37, 37},  {ViewId::kRestore, 100, 100},
        {ViewId::kRestore, 255, 100}, {ViewId::kRestore, 10, 10},
    };
    for (const Step& step : steps) {
      // The request is complete when the worker's call returns.
      std::atomic<int> seen{-1};
      OnWorkerThread([&] {
        h.ui().SetProgress(step.view, step.sent);
        QMetaObject::invokeMethod(
            &d,
            [&] {
              seen = step.view == ViewId::kUpdate ? d.updateView()->progressBar()->value()
                                                  : d.restoreView()->progressBar()->value();
            },
            Qt::BlockingQueuedConnection);
      });
      QCOMPARE(seen.load(), step.shown);
    }
    // Each view has its own bar.
    QCOMPARE(d.updateView()->progressBar()->value(), 0);
  }

  void failureBoxHoldsTheWorkerUntilClosed() {
    std::atomic<bool> returned{false};
    Harness h([&returned](UpdateContext&, UpdateServices&, StepUi& ui) {
      ui.ShowOnly(ViewId::kMain);
      ui.ShowFailureMessage("SD0 has not closed.\nThe MCU may not have switched to update mode.");
      returned = true;
      return -1;
    });
    QCOMPARE(h.app->Start(), 0);
    h.dialog().show();
    // The box runs its own loop on the GUI thread; look at it from inside that loop.
    bool inspected = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || inspected) return;
      inspected = true;
      QCOMPARE(
          box->text(),
          QStringLiteral("SD0 has not closed.\nThe MCU may not have switched to update mode."));
      QCOMPARE(box->icon(), QMessageBox::Critical);
      QCOMPARE(box->windowTitle(), QString());
      QCOMPARE(box->buttons().size(), 1);
      QCOMPARE(box->standardButtons(), QMessageBox::Ok);
      QCOMPARE(box->parentWidget(), &h.dialog());
      QVERIFY(!returned.load());
      QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    QTRY_VERIFY(returned.load());
    QVERIFY(inspected);
  }

  void accessibleNamesRolesAndAnnouncements() {
    Harness h(Idle);
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QtStepUi& ui = h.ui();
    ui.ShowOnly(ViewId::kMain);
    ui.SetMessage(ViewId::kMain, "After connecting Vantel to the USB cable, click “Next.”");
    ui.SetNextButtonText("Next");
    ui.SetNextButtonEnabled(true);
    ui.SetNextButtonVisible(true);
    ui.SetMessage(ViewId::kUpdate, "The update is in progress.");
    ui.SetMessage(ViewId::kEnd, "VANTEL 3.5.2 version update failed, please try again.");
    ui.ArmEndButton("Retry", EndAction::kRetry);

    struct Expect {
      QWidget* widget;
      QAccessible::Role role;
      QString name;
    };
    const Expect expects[] = {
        {d.mainView()->messageLabel(), QAccessible::StaticText,
         QStringLiteral("After connecting Vantel to the USB cable, click “Next.”")},
        {d.mainView()->nextButton(), QAccessible::Button, QStringLiteral("Next")},
        {d.updateView()->messageLabel(), QAccessible::StaticText,
         QStringLiteral("The update is in progress.")},
        {d.updateView()->progressBar(), QAccessible::ProgressBar,
         QStringLiteral("Update progress")},
        {d.restoreView()->progressBar(), QAccessible::ProgressBar,
         QStringLiteral("Restore progress")},
        {d.endView()->messageLabel(), QAccessible::StaticText,
         QStringLiteral("VANTEL 3.5.2 version update failed, please try again.")},
        {d.endView()->endButton(), QAccessible::Button, QStringLiteral("Retry")},
    };
    for (const Expect& e : expects) {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(e.widget);
      QVERIFY(iface != nullptr);
      QCOMPARE(iface->role(), e.role);
      QCOMPARE(iface->text(QAccessible::Name), e.name);
    }
    // The bar tells its value.
    ui.SetProgress(ViewId::kUpdate, 43);
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(d.updateView()->progressBar());
    QVERIFY(bar->valueInterface() != nullptr);
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 43);
    // Every text change is announced as a change of the label's name (observable only where
    // an accessibility bridge is active; the offscreen platform has none).
    if (QAccessible::isActive()) {
      QVERIFY(Saw(d.mainView()->messageLabel(), QAccessible::NameChanged));
      QVERIFY(Saw(d.endView()->messageLabel(), QAccessible::NameChanged));
    }
  }

  // Ordinary themes keep the white views with readable text; a high-contrast theme's own
  // colours are kept.
  void viewColoursFollowTheTheme_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("highContrast");
    QTest::newRow("ordinary dark") << QColor(0x35, 0x35, 0x35) << QColor(Qt::white) << false;
    QTest::newRow("Adwaita-dark") << QColor(0x24, 0x24, 0x24) << QColor(Qt::white) << false;
    QTest::newRow("Fusion light") << QColor(0xef, 0xef, 0xef) << QColor(Qt::black) << false;
    QTest::newRow("high contrast, yellow on black")
        << QColor(Qt::black) << QColor(Qt::yellow) << true;
    QTest::newRow("high contrast, green on black")
        << QColor(Qt::black) << QColor(Qt::green) << true;
    QTest::newRow("high contrast inverse") << QColor(Qt::black) << QColor(Qt::white) << true;
  }
  void viewColoursFollowTheTheme() {
    QFETCH(QColor, window);
    QFETCH(QColor, text);
    QFETCH(bool, highContrast);
    const QPalette saved = QApplication::palette();
    QPalette theme = saved;
    theme.setColor(QPalette::Window, window);
    theme.setColor(QPalette::WindowText, text);
    theme.setColor(QPalette::Base, window);
    theme.setColor(QPalette::Text, text);
    QCOMPARE(IsHighContrastPalette(theme), highContrast);
    QApplication::setPalette(theme);
    {
      Harness h(Idle);
      QCOMPARE(h.app->Start(), 0);
      QCOMPARE(h.dialog().palette().color(QPalette::Window),
               highContrast ? window : QColor(Qt::white));
      for (CStepView* view : AllViews(h.dialog())) {
        const QPalette p = view->messageLabel()->palette();
        if (highContrast) {
          QCOMPARE(view->palette().color(QPalette::Window), window);
          QCOMPARE(p.color(QPalette::WindowText), text);
        } else {
          QCOMPARE(view->palette().color(QPalette::Window), QColor(Qt::white));
          QCOMPARE(p.color(QPalette::Window), QColor(Qt::white));
          QVERIFY(ContrastRatio(p.color(QPalette::WindowText), Qt::white) >= 4.5);
          QVERIFY(ContrastRatio(p.color(QPalette::Text), Qt::white) >= 4.5);
        }
      }
    }
    QApplication::setPalette(saved);
  }

  // What a screen reader reads through the requests of a failing run and of the Retry after
  // it, in the order the worker makes them: each message once, after it is in place, nothing
  // empty, nothing hidden, nothing twice.
  void eachMessageIsHeardOnceAfterItIsInPlace() {
    Harness h(Idle);
    QVERIFY(h.OpenWindow());
    CVantel3UpdaterDlg& d = h.dialog();
    QtStepUi& ui = h.ui();
    const QString cable = QString::fromUtf8(msg::kConnectCable);
    const QString power = QString::fromUtf8(msg::kSwitchToUpdateMode);
    const QString update = QString::fromUtf8(msg::kInProgress);
    const std::string failed = "VANTEL 3.5.2 version update failed, please try again.";
    Listener listener;
    auto connect = [&] {
      listener.Step([&] { ui.ShowOnly(ViewId::kMain); });
      listener.Step([&] { ui.SetMessage(ViewId::kMain, msg::kConnectCable); });
      listener.Step([&] { ui.SetNextButtonText("Next"); });
      listener.Step([&] { ui.SetNextButtonEnabled(true); });
      listener.Step([&] { ui.SetNextButtonVisible(true); });
      listener.Step([&] { QTest::keyClick(d.mainView()->nextButton(), Qt::Key_Return); });
      listener.Step([&] { ui.SetNextButtonEnabled(false); });
      listener.Step([&] { ui.SetNextButtonVisible(false); });
      listener.Step([&] { ui.SetMessage(ViewId::kMain, msg::kSwitchToUpdateMode); });
      listener.Step([&] { ui.ShowOnly(ViewId::kUpdate); });
      listener.Step([&] { ui.SetMessage(ViewId::kUpdate, msg::kInProgress); });
      // The main update sets it again.
      listener.Step([&] { ui.SetMessage(ViewId::kUpdate, msg::kInProgress); });
      for (int percent : {10, 20, 30}) {
        listener.Step([&] { ui.SetProgress(ViewId::kUpdate, percent); });
      }
      listener.Step([&] { ui.SetMessage(ViewId::kEnd, failed); });
      listener.Step([&] { ui.ArmEndButton("Retry", EndAction::kNone); });
      listener.Step([&] { ui.ShowOnly(ViewId::kEnd); });
    };
    const QStringList oneRun = {
        QStringLiteral("Next | ") + cable,
        power,
        update,
        QStringLiteral("Retry | ") + QString::fromStdString(failed),
    };
    connect();
    QCOMPARE(listener.Take(), oneRun);
    // A hidden Next keeps its description: Orca reads a description change of the control it
    // last had the focus on, which would read the instruction after Next a second time.
    QCOMPARE(d.mainView()->nextButton()->accessibleDescription(), cable);
    // The next run starts with every label still holding the last run's text: none of it is
    // read again before its turn, and the same texts are read once more in their turn.
    connect();
    QCOMPARE(listener.Take(), oneRun);
    // The progress bar keeps its name and value for a screen reader to follow its own way.
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(d.updateView()->progressBar());
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Update progress"));
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 30);
  }

  // The focus rules of each view, from the keyboard's side.
  void focusRulesOfTheViews() {
    Harness h(Idle);
    QVERIFY(h.OpenWindow());
    CVantel3UpdaterDlg& d = h.dialog();
    QtStepUi& ui = h.ui();
    // An empty label is out of the tab order; one with a text is in it.
    for (CStepView* view : AllViews(d)) {
      QCOMPARE(view->messageLabel()->focusPolicy(), Qt::NoFocus);
    }
    // Shown while empty: nothing in the view takes the focus.
    ui.ShowOnly(ViewId::kRestore);
    QCOMPARE(d.focusWidget(), nullptr);
    ui.SetMessage(ViewId::kRestore, "cleaning up");
    QCOMPARE(d.focusWidget(), d.restoreView()->messageLabel());
    QCOMPARE(d.restoreView()->messageLabel()->focusPolicy(), Qt::StrongFocus);
    // The same text again changes nothing: a person who moved to the bar stays there.
    d.restoreView()->progressBar()->setFocus();
    ui.SetMessage(ViewId::kRestore, "cleaning up");
    QCOMPARE(d.focusWidget(), d.restoreView()->progressBar());
    // A new text brings the person back to it.
    ui.SetMessage(ViewId::kRestore, "cleaning up, still");
    QCOMPARE(d.focusWidget(), d.restoreView()->messageLabel());
    // The main view never puts the focus on a text that Next has not answered yet.
    ui.ShowOnly(ViewId::kMain);
    ui.SetMessage(ViewId::kMain, "first instruction");
    QCOMPARE(d.focusWidget(), nullptr);
    // The end view: a text and no caption yet reads the label; with its caption, the button.
    ui.SetMessage(ViewId::kEnd, "end text");
    ui.ShowOnly(ViewId::kEnd);
    QCOMPARE(d.focusWidget(), d.endView()->messageLabel());
    ui.ArmEndButton("Exit", EndAction::kClose);
    ui.ShowOnly(ViewId::kEnd);
    QCOMPARE(d.focusWidget(), d.endView()->endButton());
    QCOMPARE(d.endView()->endButton()->accessibleDescription(), QStringLiteral("end text"));
    // One Tab away from the end text, one Tab back.
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(d.focusWidget(), d.endView()->messageLabel());
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(d.focusWidget(), d.endView()->endButton());
  }

  // A box over the window (the About box here; a failure box the same way) may close after
  // the view that had the focus was hidden: the shown view takes the focus back.
  void focusNeverRestsInAHiddenViewAfterABox() {
    Harness h(Idle);
    QVERIFY(h.OpenOnUpdateView());
    CVantel3UpdaterDlg& d = h.dialog();
    QtStepUi& ui = h.ui();
    QCOMPARE(d.focusWidget(), d.updateView()->messageLabel());
    WhenReady(
        &d, [&] { return d.openAboutBox() != nullptr; },
        [&] {
          // While the box is open, the run ends on the end view.
          ui.SetMessage(ViewId::kEnd, "end text");
          ui.ArmEndButton("Retry", EndAction::kNone);
          ui.ShowOnly(ViewId::kEnd);
          d.openAboutBox()->accept();
        });
    QVERIFY(d.OnSysCommand(ui_text::kAboutCommand));
    QTRY_VERIFY(d.focusWidget() != nullptr && d.focusWidget()->isVisible());
    QCOMPARE(d.focusWidget(), d.endView()->endButton());
  }

  // A failure box that closes leaves the window active again, also where no window manager
  // hands the activation back to the box's owner: otherwise no key and no screen reader would
  // reach the end view that follows.
  void windowTakesTheActivationBackAfterAFailureBox() {
    Harness h(Idle);
    QVERIFY(h.OpenOnUpdateView());
    CVantel3UpdaterDlg& d = h.dialog();
    QTRY_VERIFY(d.isActiveWindow());
    WhenReady(
        &d, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
        [] {
          // The person answers the box, and nothing hands the activation on.
          qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->accept();
          QApplication::setActiveWindow(nullptr);
        });
    h.ui().ShowFailureMessage("SD0 has not closed.");
    QTRY_VERIFY(d.isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), d.updateView()->messageLabel());
  }

  // A focused label shows where the keyboard is.
  void focusedLabelShowsAFocusMark() {
    Harness h(Idle);
    QVERIFY(h.OpenOnUpdateView());
    CVantel3UpdaterDlg& d = h.dialog();
    QLabel* label = d.updateView()->messageLabel();
    QTRY_VERIFY(label->hasFocus());
    const QImage focused = label->grab().toImage();
    d.updateView()->progressBar()->setFocus();
    QTRY_VERIFY(!label->hasFocus());
    const QImage unfocused = label->grab().toImage();
    QVERIFY(focused != unfocused);
    // The mark is on the edge, in the text colour; the unfocused edge is background.
    const QColor edge = focused.pixelColor(1, focused.height() / 2);
    QCOMPARE(edge, label->palette().color(QPalette::WindowText));
    QCOMPARE(unfocused.pixelColor(1, unfocused.height() / 2),
             label->palette().color(QPalette::Window));
  }

  void aboutBoxFromCommandsMenuAndF1() {
    Harness h(Idle);
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    int opened = 0;
    auto closeWhenOpen = [&] {
      WhenReady(
          &d, [&] { return d.openAboutBox() != nullptr; },
          [&] {
            QDialog* about = d.openAboutBox();
            ++opened;
            auto* box = static_cast<CAboutDlg*>(about);
            QCOMPARE(box->windowTitle(), QStringLiteral("Vantel3Updater 정보"));
            QCOMPARE(box->textLabel()->text(), QStringLiteral("Vantel3Updater, 버전 1.0"));
            QCOMPARE(box->okButton()->text(), QStringLiteral("확인"));
            QVERIFY(box->okButton()->isDefault());
            QVERIFY(!box->iconLabel()->pixmap().isNull());
            QCOMPARE(box->minimumSize(), box->maximumSize());
            QCOMPARE(box->width(), DluToPixelsX(170, d.baseUnits()));
            QCOMPARE(box->height(), DluToPixelsY(62, d.baseUnits()));
            QTest::keyClick(box->okButton(), Qt::Key_Return);
          });
    };
    for (int id : {16, 17, 24, 31}) {
      closeWhenOpen();
      QVERIFY(d.OnSysCommand(id));
    }
    QCOMPARE(opened, 4);
    for (int id : {0, 15, 32, 0xF060}) QVERIFY(!d.OnSysCommand(id));

    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    closeWhenOpen();
    QTest::keyClick(&d, Qt::Key_F1);
    QCOMPARE(opened, 5);

    // Right click anywhere in the window (here on a label): the window menu with the About item.
    d.mainView()->show();
    auto chooseAbout = [&] {
      WhenReady(
          &d, [&] { return d.openWindowMenu() != nullptr; },
          [&] {
            QMenu* menu = d.openWindowMenu();
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().front()->text(), QStringLiteral("Vantel3Updater 정보(&A)..."));
            closeWhenOpen();
            menu->actions().front()->trigger();
            menu->close();
          });
    };
    chooseAbout();
    QWidget* label = d.mainView()->messageLabel();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(5, 5),
                            label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &mouse);
    QCOMPARE(opened, 6);
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    chooseAbout();
    QTest::keyClick(&d, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(opened, 7);
  }

  void missingLibraryShowsNoWindowAndStartsNoWorker() {
    qputenv(ui_text::kAutoCloseMessagesEnv, "1");
    for (const char* missing : {"", "hidDfuGetResult", "hidDfuConnect"}) {
      std::atomic<int> runs{0};
      Harness h([&runs](UpdateContext&, UpdateServices&, StepUi&) { return ++runs; },
                /*libraryLoads=*/missing[0] != '\0');
      h.loader.missing = missing;
      QCOMPARE(h.app->Start(), -1);
      QVERIFY(!h.dialog().isVisible());
      QVERIFY(!h.dialog().testAttribute(Qt::WA_WState_ExplicitShowHide));
      QCOMPARE(h.app->launcher().StartedCount(), 0);
      QCOMPARE(runs.load(), 0);
    }
    qunsetenv(ui_text::kAutoCloseMessagesEnv);
  }

  void libraryFailuresEndWithStatus255_data() {
    QTest::addColumn<QString>("content");
    QTest::newRow("missing") << QString();
    QTest::newRow("one entry point missing") << qEnvironmentVariable("VANTEL3_INCOMPLETE_DFU");
    QTest::newRow("not a library") << QStringLiteral("text:not a shared object");
  }
  void libraryFailuresEndWithStatus255() {
    QFETCH(QString, content);
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    QVERIFY(QDir(cwd.path()).mkdir("data"));
    const QString library = cwd.path() + "/data/libhiddfu.so";
    if (content.startsWith("text:")) {
      QFile file(library);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content.mid(5).toUtf8());
    } else if (!content.isEmpty()) {
      QVERIFY(QFile::copy(content, library));
    }
    QProcess process;
    process.setWorkingDirectory(cwd.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ui_text::kAutoCloseMessagesEnv, "1");
    process.setProcessEnvironment(env);
    process.start(TestApp(), {"bind", "./data/libhiddfu.so"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 255);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("vantel3-updater: Could not load dfu libary.\n"), qPrintable(err));
  }

  // The program itself: its command line, and a current folder without the package.
  void theProgramsExitStatuses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // What the current folder's "data/libhiddfu.so" holds; null: no such file.
    QTest::addColumn<QByteArray>("library");
    // Without a library the real device's run waits for Next; one that cannot be bound fails.
    QTest::newRow("package library that is not one")
        << QStringList{} << 255 << QString()
        << QStringLiteral("vantel3-updater: Could not load dfu libary.\n")
        << QByteArray("not a library");
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringLiteral("Usage: vantel3-updater [--package PATH]") << QString()
                          << QByteArray();
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringLiteral("vantel3-updater 1.0\n") << QString()
                             << QByteArray();
    const QString scenarios = QStringLiteral(VANTEL3_SOURCE_DIR "/scenarios/");
    QTest::newRow("simulated update")
        << QStringList{"--simulate", scenarios + "ru3r-gen2-usb.json", "--virtual-clock"} << 0
        << QString() << QString() << QByteArray();
    QTest::newRow("simulated failure, failure box text on stderr")
        << QStringList{"--simulate", scenarios + "sd0-never-closes.json", "--virtual-clock"} << 0
        << QString() << QStringLiteral("vantel3-updater: SD0 has not closed.\n") << QByteArray();
    QTest::newRow("simulated package without library: the device's own Bluetooth update")
        << QStringList{"--simulate", scenarios + "no-library.json", "--virtual-clock"} << 0
        << QString() << QString() << QByteArray();
    QTest::newRow("simulated package without library, device in firmware-upgrade mode")
        << QStringList{"--simulate", scenarios + "no-library-dfu-mode.json", "--virtual-clock"} << 0
        << QString() << QStringLiteral("vantel3-updater: Vantel is in firmware-upgrade mode")
        << QByteArray();
    QTest::newRow("unreadable scenario")
        << QStringList{"--simulate", scenarios + "no-such-scenario.json"} << 2 << QString()
        << QStringLiteral("vantel3-updater: ") << QByteArray();
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << 2 << QString()
        << QStringLiteral("vantel3-updater: unknown option '--bogus' (try --help)\n")
        << QByteArray();
  }
  void theProgramsExitStatuses() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QByteArray, library);
    QTemporaryDir cwd;
    if (!library.isNull()) {
      QVERIFY(QDir(cwd.path()).mkpath(QStringLiteral("data")));
      QFile file(cwd.filePath(QStringLiteral("data/libhiddfu.so")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.write(library) == library.size());
    }
    QProcess process;
    process.setWorkingDirectory(cwd.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ui_text::kAutoCloseMessagesEnv, "1");
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("VANTEL3_UPDATER"), args);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    if (!out.isEmpty()) QVERIFY2(stdoutText.startsWith(out), qPrintable(stdoutText));
    if (!err.isEmpty()) QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
    if (status == 2) {
      // One line of complaint (the toolkit may add its own notes).
      QCOMPARE(stderrText.count(QStringLiteral("vantel3-updater: ")), 1);
    }
  }

  // Whole updates on the simulated device, through the real window and the real worker, on
  // the virtual clock with the scenario's user clicking.
  void simulatedUpdateThroughTheWindow_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("updateProgress");
    const QString success = QString::fromUtf8(msg::kSuccess);
    const QString failed = QStringLiteral("VANTEL 3.5.2 version update failed, please try again.");
    QTest::newRow("second generation, own Bluetooth upgrade")
        << QStringLiteral("ru3r-gen2-usb") << success << QStringLiteral("Exit") << 1 << 100;
    QTest::newRow("first generation")
        << QStringLiteral("gen1-vo3") << success << QStringLiteral("Exit") << 1 << 100;
    QTest::newRow("device in firmware-upgrade mode at start")
        << QStringLiteral("dfu-mode-at-start") << success << QStringLiteral("Exit") << 1 << 100;
    QTest::newRow("no library: the device updates its own Bluetooth")
        << QStringLiteral("no-library") << success << QStringLiteral("Exit") << 1 << 100;
    QTest::newRow("no library, device in firmware-upgrade mode")
        << QStringLiteral("no-library-dfu-mode") << failed << QStringLiteral("Retry") << 1 << 0;
    QTest::newRow("SD0 never closes")
        << QStringLiteral("sd0-never-closes") << failed << QStringLiteral("Retry") << 1 << 30;
    QTest::newRow("SD1 never opens, one retry")
        << QStringLiteral("sd1-never-opens") << failed << QStringLiteral("Retry") << 2 << 30;
  }
  void simulatedUpdateThroughTheWindow() {
    QFETCH(QString, scenario);
    QFETCH(QString, endText);
    QFETCH(QString, caption);
    QFETCH(int, workers);
    QFETCH(int, updateProgress);
    WindowOptions options;
    options.simulate = true;
    options.virtualClock = true;
    options.scenario =
        std::string(VANTEL3_SOURCE_DIR) + "/scenarios/" + scenario.toStdString() + ".json";
    std::unique_ptr<SystemServices> system = MakeSystemServices();
    UpdateLock lock;
    Start start = StartRun(AppStartOptions(options), AppProgram(), {}, *system, lock);
    QVERIFY2(start.session != nullptr, start.errorLine.c_str());
    auto session = std::make_unique<AppSession>(std::move(start.session));
    CVantel3UpdaterApp app(session->Environment(), session->Worker());
    std::vector<int> abrupt;
    app.SetExitHook([&abrupt](int s) { abrupt.push_back(s); });
    session->Attach(app);
    QCOMPARE(app.Start(), 0);
    CVantel3UpdaterDlg& d = *app.dialog();
    d.show();
    // The scripted user ends every run with Exit (or by closing the window after a failure).
    QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 60000);
    QTRY_VERIFY(!app.launcher().Running());
    QVERIFY(abrupt.empty());
    QCOMPARE(app.launcher().StartedCount(), workers);
    // The person retrying restarts the device first, once before each new run.
    const std::vector<std::string> events = session->session().workspace()->device().Events();
    const auto restarts = std::count_if(events.begin(), events.end(), [](const std::string& e) {
      return e.find("restarted by the user") != std::string::npos;
    });
    QCOMPARE(static_cast<int>(restarts), workers - 1);
    QVERIFY(d.endView()->isVisible() || d.endView()->isVisibleTo(&d));
    QCOMPARE(d.endView()->messageLabel()->text(), endText);
    QCOMPARE(d.endView()->endButton()->text(), caption);
    QCOMPARE(d.updateView()->progressBar()->value(), updateProgress);
    QVERIFY(d.checkView()->isHidden());
    // The log records the person's answer at the end view, as the terminal's does: Exit when
    // they pressed it; a window closed instead leaves no answer.
    QFile log(QString::fromStdString(session->session().logPath()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    const auto exits = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
      return line.endsWith(QStringLiteral(" Exit"));
    });
    QCOMPARE(static_cast<int>(exits), caption == QStringLiteral("Exit") ? 1 : 0);
  }

  void launcherIconFollowsTheRun() {
    Harness h([](UpdateContext&, UpdateServices&, StepUi& ui) {
      ui.ShowOnly(ViewId::kMain);
      ui.ShowOnly(ViewId::kUpdate);
      ui.SetProgress(ViewId::kUpdate, 43);
      ui.ArmEndButton("Retry", EndAction::kRetry);
      ui.ShowOnly(ViewId::kEnd);
      return -1;
    });
    QCOMPARE(h.app->Start(), 0);
    h.dialog().show();
    QTRY_VERIFY(!h.app->launcher().Running());
    QTRY_COMPARE(h.launcherEntry.size(), std::size_t{4});
    const QString visible = QStringLiteral("progress-visible");
    QCOMPARE(h.launcherEntry[0].value(visible).toBool(), false);  // the main view
    QCOMPARE(h.launcherEntry[1].value(visible).toBool(), true);
    QCOMPARE(h.launcherEntry[1].value(QStringLiteral("progress")).toDouble(), 0.0);
    QCOMPARE(h.launcherEntry[2].value(QStringLiteral("progress")).toDouble(), 0.43);
    // The failure end: no progress, and the icon asks to be looked at.
    QCOMPARE(h.launcherEntry[3].value(visible).toBool(), false);
    QCOMPARE(h.launcherEntry[3].value(QStringLiteral("urgent")).toBool(), true);
  }

  void frontRequestsReachTheRunningWindow() {
    QTemporaryDir dir;
    const std::string place = dir.path().toStdString();
    UpdateLock lock(place);
    QCOMPARE(lock.Acquire(), 1);
    int calls = 0;
    FrontRequestListener listener(lock.ListenForFrontRequests(), [&calls] { ++calls; });
    QVERIFY(listener.listening());
    UpdateLock second(place);
    QCOMPARE(second.Acquire(), 0);
    QCOMPARE(second.AskHolderToFront(""), 1);
    QTRY_COMPARE(calls, 1);
    // Another program's bytes on the socket bring nothing forward.
    QLocalSocket stranger;
    stranger.connectToServer(dir.path() + QStringLiteral("/vantel3-updater.socket"));
    QVERIFY(stranger.waitForConnected(5000));
    stranger.write("hello\n");
    stranger.flush();
    QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(calls, 1);
  }

  // A second start of either updater against a real device runs nothing: one line, status 0;
  // a simulation runs beside it.
  void aSecondStartLeavesTheUpdateToTheFirst() {
    QTemporaryDir runtime;
    QTemporaryDir folder;
    // A private runtime folder of this user's under a runtime root of the test's own.
    const QString own = runtime.path() + "/" + QString::number(::getuid());
    QVERIFY(QDir().mkdir(own));
    QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTEL3_RUNTIME_ROOT"), runtime.path());
    const QString updater = qEnvironmentVariable("VANTEL3_UPDATER");
    const QString text = QFileInfo(updater).dir().filePath(QStringLiteral("vantel3-updater-text"));
    // A package in the current folder, so that no start asks for one.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data")));
    QFile version(folder.filePath(QStringLiteral("data/version.bin")));
    QVERIFY(version.open(QIODevice::WriteOnly));
    version.close();
    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(folder.path());
    first.start(updater, {});
    // It listens for a second start once it holds the lock.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(own + "/vantel3-updater.socket"), 30000);
    const QString already = QStringLiteral(
        ": an update is already running; its window has been brought to the front.\n");
    for (const QString& program : {updater, text}) {
      QProcess second;
      second.setProcessEnvironment(env);
      second.setWorkingDirectory(folder.path());
      second.start(program, {});
      QVERIFY2(second.waitForFinished(30000), qPrintable(program));
      QCOMPARE(second.exitCode(), 0);
      QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()),
               QFileInfo(program).fileName() + already);
    }
    QProcess simulation;
    simulation.setProcessEnvironment(env);
    simulation.start(text, {QStringLiteral("--simulate"),
                            QStringLiteral(VANTEL3_SOURCE_DIR "/scenarios/ru3r-gen2-usb.json"),
                            QStringLiteral("--virtual-clock")});
    QVERIFY(simulation.waitForFinished(60000));
    QCOMPARE(simulation.exitCode(), 0);
    QVERIFY(QString::fromUtf8(simulation.readAllStandardOutput()).contains("[end] Exit"));
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    QVERIFY(first.waitForFinished(30000));
  }

  void closingAsksOnlyWhileTheDeviceIsWritten_data() {
    QTest::addColumn<bool>("runGoing");
    QTest::addColumn<bool>("endShown");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("answer");  // the button the user presses, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("abrupt");
    const int no = QMessageBox::No;
    const int yes = QMessageBox::Yes;
    QTest::newRow("before the first write") << true << false << false << 0 << false << true << true;
    QTest::newRow("written, No keeps the run")
        << true << false << true << no << true << false << false;
    QTest::newRow("written, Yes stops it") << true << false << true << yes << true << true << true;
    QTest::newRow("end view, worker finishing")
        << true << true << true << 0 << false << true << true;
    QTest::newRow("after the run") << false << true << true << 0 << false << true << false;
  }
  void closingAsksOnlyWhileTheDeviceIsWritten() {
    QFETCH(bool, runGoing);
    QFETCH(bool, endShown);
    QFETCH(bool, written);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QFETCH(bool, abrupt);
    guitest::Gate* gate = nullptr;
    Harness h([&gate, runGoing, endShown](UpdateContext&, UpdateServices&, StepUi& ui) {
      ui.ShowOnly(endShown ? ViewId::kEnd : ViewId::kUpdate);
      if (runGoing) gate->Pass();
      return 0;
    });
    gate = &h.gate;
    h.deviceWritten = written;
    QCOMPARE(h.app->Start(), 0);
    CVantel3UpdaterDlg& d = h.dialog();
    d.show();
    if (runGoing) {
      QTRY_COMPARE(gate->Waiting(), 1);
    } else {
      QTRY_VERIFY(!h.app->launcher().Running());
    }

    QString question;
    bool noIsDefault = false;
    WhenReady(
        &d, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
        [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          question = box->text();
          noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
          // A question where none belongs is answered No, and the test fails on `asked`.
          box->button(answer != 0 ? static_cast<QMessageBox::StandardButton>(answer)
                                  : QMessageBox::No)
              ->click();
        });
    d.close();
    QCOMPARE(!question.isEmpty(), asked);
    if (asked) {
      QCOMPARE(question, QString::fromUtf8(kStopUpdateQuestion));
      QVERIFY(noIsDefault);
    }
    QCOMPARE(!d.isVisible(), closed);
    QCOMPARE(h.abruptExits, abrupt ? std::vector<int>{0} : std::vector<int>{});
  }

  void closingTheWindowEndsTheProcess_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("abrupt");
    QTest::newRow("worker sending requests") << QStringLiteral("close-in-requests") << true;
    QTest::newRow("failure box open") << QStringLiteral("close-in-message") << true;
    QTest::newRow("worker blocked elsewhere") << QStringLiteral("close-sleeping") << true;
    QTest::newRow("Exit after the run") << QStringLiteral("exit-button") << false;
  }
  void closingTheWindowEndsTheProcess() {
    QFETCH(QString, mode);
    QFETCH(bool, abrupt);
    QProcess process;
    process.start(TestApp(), {mode});
    // A hang fails here instead of the test waiting for ever.
    QVERIFY2(process.waitForFinished(60000), qPrintable(mode));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(err.contains("abrupt exit"), abrupt);
  }
};

QTEST_MAIN(GuiTest)
#include "gui_test.moc"
