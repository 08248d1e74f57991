#include "qt/step_views.h"

#include <QApplication>
#include <QFontDatabase>

#include "qt/window_palette.h"
#include "ui/ui_texts.h"

namespace vantel3::qt {

namespace {

void MakeWhite(QWidget* widget) {
  widget->setPalette(ViewPalette(widget->palette(), QApplication::palette()));
  widget->setAutoFillBackground(true);
}

QRect ToQRect(const PixelRect& rect) {
  return QRect(rect.left, rect.top, rect.width(), rect.height());
}

}  // namespace

QString ChooseMessageFontFamily(const QStringList& installed) {
  for (const char* name : {ui_text::kMessageFontFamily, ui_text::kMessageFontFamilyLatinName}) {
    const QString family = QString::fromUtf8(name);
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
  }
  return QString::fromUtf8(ui_text::kMessageFontFallback);
}

QFont MakeMessageFont(const QString& family, int points, int dpi) {
  QFont font(family);
  font.setPixelSize(FontPixelHeight(points, dpi));
  return font;
}

CStepView::CStepView(ViewId id, QWidget* parent)
    : QWidget(parent), id_(id), messageLabel_(new CMessageLabel(this)) {
  MakeWhite(this);
  messageLabel_->setPalette(ViewPalette(messageLabel_->palette(), QApplication::palette()));
}

void CStepView::OnInitialUpdate(int dpiY, const DialogBaseUnits& units) {
  font_ = MakeMessageFont(ChooseMessageFontFamily(QFontDatabase::families()), ViewFontPoints(id_),
                          dpiY > 0 ? dpiY : 96);
  messageLabel_->setFont(font_);
  InitSecondControl();
  const ViewLayout layout = LayoutView(id_, width(), height(), units);
  laidOutLabel_ = layout.label;
  laidOutSecond_ = layout.second;
  messageLabel_->setGeometry(ToQRect(layout.label));
  if (id_ != ViewId::kMain && secondControl() != nullptr) {
    secondControl()->setGeometry(ToQRect(layout.second));
  }
}

void CStepView::SetMessageText(const QString& text) {
  if (!messageLabel_->SetMessage(text)) return;
  const int textHeight = text.isEmpty() ? 0 : messageLabel_->heightForWidth(laidOutLabel_.width());
  messageLabel_->setGeometry(ToQRect(FitLabelToText(laidOutLabel_, textHeight)));
  OnLabelFitted();
  OnMessageChanged(text);
  if (isVisible() && !text.isEmpty()) AnnounceMessage();
}

void CStepView::AnnounceMessage() {
  // A focused label announces its new name itself; moving the focus again would read it twice.
  if (!messageLabel_->hasFocus()) messageLabel_->setFocus(Qt::OtherFocusReason);
}

QWidget* CStepView::FocusTarget() {
  return messageLabel_->text().isEmpty() ? nullptr : messageLabel_;
}

void CStepView::FocusOnShow() {
  if (!isVisible()) return;
  if (QWidget* target = FocusTarget(); target != nullptr) {
    target->setFocus(Qt::OtherFocusReason);
  } else {
    ReleaseFocus();
  }
}

void CStepView::ReleaseFocus() {
  if (QWidget* focus = window()->focusWidget(); focus != nullptr) focus->clearFocus();
}

CMainView::CMainView(QWidget* parent)
    : CStepView(ViewId::kMain, parent), nextButton_(new QPushButton(this)) {
  nextButton_->setText(QString::fromUtf8(ui_text::kNextTemplateText));
  connect(nextButton_, &QPushButton::clicked, this, &CMainView::OnNextClicked);
}

void CMainView::InitSecondControl() {
  nextButton_->setFont(messageFont());
  // The update run places, labels and shows the button when it wants the click.
  nextButton_->hide();
}

void CMainView::OnNextClicked() {
  if (nextPressed_ != nullptr) nextPressed_->store(1);
  // Hiding a focused button would pass the focus on to the label and read the instruction
  // that was just answered; the label takes it with the next one instead.
  if (nextButton_->hasFocus()) ReleaseFocus();
  labelFocusPending_ = true;
  nextButton_->setEnabled(false);
  nextButton_->hide();
}

void CMainView::OnMessageChanged(const QString& text) {
  // A hidden Next keeps its description: a screen reader whose focus last rested on it would
  // read the change, before the label is read with the same text.
  if (nextButton_->isVisibleTo(this)) nextButton_->setAccessibleDescription(text);
}

void CMainView::AnnounceMessage() {
  // Before Next the instruction is read with Next, when it takes the focus.
  if (!labelFocusPending_) return;
  labelFocusPending_ = false;
  CStepView::AnnounceMessage();
}

QWidget* CMainView::FocusTarget() {
  // A new run starts here: what the label still shows belongs to the last one.
  labelFocusPending_ = false;
  if (nextButton_->isVisibleTo(this) && nextButton_->isEnabled()) return nextButton_;
  return nullptr;
}

void CMainView::DescribeNextByMessage() {
  nextButton_->setAccessibleDescription(messageLabel()->text());
}

CProgressView::CProgressView(ViewId id, QWidget* parent)
    : CStepView(id, parent), progressBar_(new QProgressBar(this)) {
  progressBar_->setRange(0, 100);
  progressBar_->setTextVisible(false);
  progressBar_->setFocusPolicy(Qt::StrongFocus);
}

void CProgressView::InitSecondControl() {
  progressBar_->setValue(0);
}

void CProgressView::OnLabelFitted() {
  const QRect label = messageLabel()->geometry();
  const PixelRect labelRect{label.left(), label.top(), label.left() + label.width(),
                            label.top() + label.height()};
  progressBar_->setGeometry(ToQRect(BarBelowLabel(laidOutSecond(), labelRect)));
}

void CProgressView::OnUpdateProgress(int percent) {
  progressBar_->setValue(ClampProgress(percent));
}

CRestoreView::CRestoreView(QWidget* parent) : CProgressView(ViewId::kRestore, parent) {
  progressBar()->setAccessibleName(QString::fromUtf8(ui_text::kRestoreProgressName));
}

CUpdateView::CUpdateView(QWidget* parent) : CProgressView(ViewId::kUpdate, parent) {
  progressBar()->setAccessibleName(QString::fromUtf8(ui_text::kUpdateProgressName));
}

CCheckView::CCheckView(QWidget* parent) : CStepView(ViewId::kCheck, parent) {}

CEndView::CEndView(QWidget* parent)
    : CStepView(ViewId::kEnd, parent), endButton_(new QPushButton(this)) {
  connect(endButton_, &QPushButton::clicked, this, &CEndView::OnEndButtonClicked);
}

void CEndView::InitSecondControl() {
  endButton_->setFont(messageFont());
}

void CEndView::OnMessageChanged(const QString& text) {
  // While the view is hidden the button keeps its description until it is shown (see Next).
  if (isVisible()) endButton_->setAccessibleDescription(text);
}

QWidget* CEndView::FocusTarget() {
  if (endButton_->text().isEmpty()) return CStepView::FocusTarget();
  endButton_->setAccessibleDescription(messageLabel()->text());
  return endButton_;
}

void CEndView::SetButtonText(const QString& text) {
  endButton_->setText(text);
}

void CEndView::OnEndButtonClicked() {
  endButton_->setFocus(Qt::OtherFocusReason);
  if (buttonAction_) {
    // The action may re-arm the view; run a copy.
    const std::function<void()> action = buttonAction_;
    action();
  }
}

}  // namespace vantel3::qt
