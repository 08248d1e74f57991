// The five step views of the main window: a centred message on white, plus the Next button
// (main view), a progress bar (update and restore views) or the end button (end view). The
// views decide nothing about the update; the worker drives them through QtStepUi.
#pragma once

#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>

#include "qt/message_label.h"
#include "ui/view_layout.h"
#include "workflow/step_ui.h"

namespace vantel3::qt {

// The message font's family: "맑은 고딕" (also known as "Malgun Gothic") when it is among
// `installed`, else "Noto Sans CJK KR", which carries Hangul as well.
[[nodiscard]] QString ChooseMessageFontFamily(const QStringList& installed);

// The font of a view's message: `family` with an em height of points × dpi / 72 pixels.
[[nodiscard]] QFont MakeMessageFont(const QString& family, int points, int dpi);

class CStepView : public QWidget {
  Q_OBJECT

 public:
  CStepView(ViewId id, QWidget* parent);

  [[nodiscard]] ViewId viewId() const { return id_; }
  [[nodiscard]] QLabel* messageLabel() const { return messageLabel_; }
  [[nodiscard]] const QFont& messageFont() const { return font_; }

  // Creates the view's font for the screen's vertical density and lays the controls out once
  // in the view's current size (later size changes move nothing).
  void OnInitialUpdate(int dpiY, const DialogBaseUnits& units);

  // Sets the message (line feeds break lines); it becomes the label's accessible name. The
  // text the label already shows changes nothing and raises nothing. A new text in a showing
  // view is announced once it is in place: the label takes the focus, or, when it has it
  // already, its name change is read (the main view and the end view have their own rules).
  void SetMessageText(const QString& text);

  // Gives the keyboard focus to what the view offers a keyboard user when it is shown (its
  // label, when that has a text); with nothing to offer yet, the window keeps no focus, so
  // nothing empty or hidden is read. Does nothing while the view is hidden.
  void FocusOnShow();

 protected:
  // The second control, or null.
  virtual QWidget* secondControl() const { return nullptr; }
  // What the view does with its second control at initial update, after the font exists.
  virtual void InitSecondControl() {}
  // Called when the label has been fitted to a new text (it may have grown downwards).
  virtual void OnLabelFitted() {}
  // A new text is in place (the view may be hidden): controls that describe themselves with
  // it follow it.
  virtual void OnMessageChanged(const QString& text) { (void)text; }
  // A new text is in place in the showing view: how it reaches a screen reader.
  virtual void AnnounceMessage();
  // The control that takes the focus when the view is shown, or null.
  virtual QWidget* FocusTarget();
  // Takes the focus away from whatever has it in this window (nothing is focused).
  void ReleaseFocus();
  [[nodiscard]] CMessageLabel* label() const { return messageLabel_; }
  [[nodiscard]] const PixelRect& laidOutSecond() const { return laidOutSecond_; }

 private:
  ViewId id_;
  QFont font_;
  CMessageLabel* messageLabel_;
  PixelRect laidOutLabel_;
  PixelRect laidOutSecond_;
};

class CMainView final : public CStepView {
  Q_OBJECT

 public:
  explicit CMainView(QWidget* parent);

  [[nodiscard]] QPushButton* nextButton() const { return nextButton_; }
  // The flag that the Next click raises for the worker.
  void SetNextFlag(std::atomic<int32_t>* nextPressed) { nextPressed_ = nextPressed; }
  // The Next click: raises the flag once, then disables and hides the button. The label takes
  // the focus with the next text the worker sets (the instruction that follows Next), not
  // with the one it still shows.
  void OnNextClicked();
  // Next is about to show: it takes the instruction as its description.
  void DescribeNextByMessage();

 protected:
  QWidget* secondControl() const override { return nextButton_; }
  void InitSecondControl() override;
  // Next carries the instruction as its accessible description, so Next taking the focus
  // reads "Next, button, <instruction>".
  void OnMessageChanged(const QString& text) override;
  void AnnounceMessage() override;
  QWidget* FocusTarget() override;

 private:
  QPushButton* nextButton_;
  std::atomic<int32_t>* nextPressed_ = nullptr;
  // Set by the Next click: the next new text moves the focus to the label.
  bool labelFocusPending_ = false;
};

// The update and restore views: a message and a progress bar (0..100).
class CProgressView : public CStepView {
  Q_OBJECT

 public:
  CProgressView(ViewId id, QWidget* parent);

  [[nodiscard]] QProgressBar* progressBar() const { return progressBar_; }
  // The progress message: values above 100 show a full bar, below 0 an empty one.
  void OnUpdateProgress(int percent);

 protected:
  QWidget* secondControl() const override { return progressBar_; }
  void InitSecondControl() override;
  void OnLabelFitted() override;

 private:
  QProgressBar* progressBar_;
};

class CRestoreView final : public CProgressView {
  Q_OBJECT

 public:
  explicit CRestoreView(QWidget* parent);
};

class CUpdateView final : public CProgressView {
  Q_OBJECT

 public:
  explicit CUpdateView(QWidget* parent);
};

// Created and laid out like the others; the update run never shows it.
class CCheckView final : public CStepView {
  Q_OBJECT

 public:
  explicit CCheckView(QWidget* parent);
};

class CEndView final : public CStepView {
  Q_OBJECT

 public:
  explicit CEndView(QWidget* parent);

  [[nodiscard]] QPushButton* endButton() const { return endButton_; }
  void SetButtonText(const QString& text);
  // The action a click runs; empty (nothing runs) until the worker arms it.
  void SetButtonAction(std::function<void()> action) { buttonAction_ = std::move(action); }
  [[nodiscard]] bool hasButtonAction() const { return static_cast<bool>(buttonAction_); }
  // The end button's click: the focus goes to the button, then the armed action, if any, runs.
  void OnEndButtonClicked();

 protected:
  QWidget* secondControl() const override { return endButton_; }
  void InitSecondControl() override;
  // The end button carries the end text as its accessible description and, once it has its
  // caption, takes the focus when the view shows: "Retry, button, <end text>", one key away.
  void OnMessageChanged(const QString& text) override;
  QWidget* FocusTarget() override;

 private:
  QPushButton* endButton_;
  std::function<void()> buttonAction_;
};

}  // namespace vantel3::qt
