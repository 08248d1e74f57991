#include "qt/qt_step_ui.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <utility>

#include "qt/message_box.h"
#include "ui/view_layout.h"

namespace vantel3::qt {

namespace {

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

PixelRect FromQRect(const QRect& rect) {
  return PixelRect{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

}  // namespace

QtStepUi::QtStepUi(StepViewSet views, std::function<void()> retryRun,
                   std::function<void()> closeApplication)
    : views_(views),
      retryRun_(std::move(retryRun)),
      closeApplication_(std::move(closeApplication)) {}

CStepView* QtStepUi::View(ViewId view) const {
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

void QtStepUi::OnGuiThread(const std::function<void()>& request) {
  QObject* const gui = views_.owner;
  if (QThread::currentThread() == gui->thread()) {
    request();
    return;
  }
  // The GUI thread never waits for a worker, so this cannot deadlock; should the window be
  // closed meanwhile, the process ends with this thread still waiting here.
  QMetaObject::invokeMethod(gui, request, Qt::BlockingQueuedConnection);
}

void QtStepUi::ShowOnly(ViewId view) {
  OnGuiThread([this, view] {
    // Hide first, so that the focus never passes through a view on its way out.
    for (ViewId id :
         {ViewId::kMain, ViewId::kRestore, ViewId::kUpdate, ViewId::kCheck, ViewId::kEnd}) {
      if (id != view) View(id)->hide();
    }
    CStepView* shown = View(view);
    shown->show();
    shown->FocusOnShow();
  });
}

void QtStepUi::SetMessage(ViewId view, const std::string& text) {
  const QString qtext = ToQString(text);
  OnGuiThread([this, view, &qtext] { View(view)->SetMessageText(qtext); });
}

void QtStepUi::SetNextButtonText(const std::string& text) {
  const QString qtext = ToQString(text);
  OnGuiThread([this, &qtext] { views_.mainView->nextButton()->setText(qtext); });
}

void QtStepUi::SetNextButtonEnabled(bool enabled) {
  OnGuiThread([this, enabled] { views_.mainView->nextButton()->setEnabled(enabled); });
}

void QtStepUi::SetNextButtonVisible(bool visible) {
  OnGuiThread([this, visible] {
    QPushButton* button = views_.mainView->nextButton();
    if (visible) {
      // Below the message, scaled for the screen the view is on.
      const PixelRect place =
          NextButtonRect(views_.mainView->logicalDpiX(), views_.mainView->logicalDpiY(),
                         FromQRect(views_.mainView->rect()),
                         FromQRect(views_.mainView->messageLabel()->geometry()));
      button->setGeometry(place.left, place.top, place.width(), place.height());
      views_.mainView->DescribeNextByMessage();
    }
    button->setVisible(visible);
    // Enter or Space answers the button as soon as it shows.
    if (visible && button->isEnabled() && views_.mainView->isVisible()) {
      button->setFocus(Qt::OtherFocusReason);
    }
  });
}

void QtStepUi::SetProgress(ViewId view, int percent) {
  OnGuiThread([this, view, percent] {
    if (view == ViewId::kUpdate) views_.updateView->OnUpdateProgress(percent);
    if (view == ViewId::kRestore) views_.restoreView->OnUpdateProgress(percent);
  });
}

void QtStepUi::ShowFailureMessage(const std::string& message) {
  const QString qtext = ToQString(message);
  OnGuiThread([this, &qtext] {
    ShowFailureBox(views_.owner, qtext);
    RefocusShownView();
  });
}

void QtStepUi::RefocusShownView() {
  for (ViewId id :
       {ViewId::kMain, ViewId::kRestore, ViewId::kUpdate, ViewId::kCheck, ViewId::kEnd}) {
    CStepView* v = View(id);
    if (v->isVisible()) {
      // What had the focus may have been hidden while the box was open.
      QWidget* focus = views_.owner->focusWidget();
      if (focus == nullptr || !focus->isVisible()) v->FocusOnShow();
      break;
    }
  }
  // A window manager hands the activation back to the closed box's owner; without one, or with
  // one that leaves the keyboard nowhere, nothing of the window would be focused or read.
  if (QApplication::activeWindow() == nullptr) views_.owner->activateWindow();
}

void QtStepUi::ArmEndButton(const std::string& caption, EndAction action) {
  const QString qtext = ToQString(caption);
  OnGuiThread([this, &qtext, action] {
    CEndView* end = views_.endView;
    end->SetButtonText(qtext);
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

}  // namespace vantel3::qt
