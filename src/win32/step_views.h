// The five step views of the main window, each a borderless child dialog made from its own
// template: a centred message on white in the view's own font, plus the Next button (main
// view), a progress bar (update and restore views) or the end button (end view). The views
// decide nothing about the update; the worker drives them through Win32StepUi.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "ui/view_layout.h"
#include "workflow/step_ui.h"

namespace vantel3::win32 {

class CStepView {
 public:
  CStepView(ViewId id, int templateId, int labelId, int secondId);
  virtual ~CStepView();
  CStepView(const CStepView&) = delete;
  CStepView& operator=(const CStepView&) = delete;

  // Creates the view's window from its template as a hidden child of `parent` over `rect`
  // (parent's client pixels), with the template number as its control identifier, and runs
  // the initial update. 1, or 0 when the window cannot be created.
  int Create(HINSTANCE instance, HWND parent, const RECT& rect);

  [[nodiscard]] ViewId viewId() const { return id_; }
  [[nodiscard]] HWND hwnd() const { return hwnd_; }
  [[nodiscard]] HWND messageLabel() const { return messageLabel_; }
  [[nodiscard]] HWND secondControl() const { return second_; }

  // Sets the message ("\n" breaks lines), grows the label downwards when the text needs more
  // lines than it holds, and tells assistive technology that the label's name changed. The
  // text the label already shows changes nothing and raises nothing. A new text in a shown
  // view is announced once it is in place: the label takes the focus, or, when it has it
  // already, its name change is read; where the focus stays elsewhere the label raises a
  // live-region change (the main view and the end view have their own rules).
  void SetMessageText(const std::wstring& text);
  // Shows or hides the view; a shown view gives the focus to what a keyboard user needs.
  void Show(bool show);
  // Gives the focus to what the view offers a keyboard user (its label, when that has a
  // text); with nothing to offer yet, no control keeps the focus, so nothing empty or hidden
  // is read.
  void FocusOnShow();
  [[nodiscard]] bool IsShown() const { return hwnd_ != nullptr && IsWindowVisible(hwnd_); }
  // The window has moved to a screen of `dpi`: the view takes `rect` (parent's client
  // pixels) and a message font for that density, and lays its controls out again, the label
  // fitted to its current text and the Next button scaled where the run had put it.
  void ApplyDpi(int dpi, const RECT& rect);

 protected:
  // What each view adds to the initial update after the label has its font.
  virtual void InitSecondControl() {}
  // A command from one of the view's controls; true when handled.
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  // Any other message; true when handled, with the dialog result in `result`.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The control that takes the focus when the view is shown, or null.
  virtual HWND FocusTarget();
  // A new text is in place (the view may be hidden): controls described by it follow it.
  virtual void OnMessageChanged(const std::wstring& text) { (void)text; }
  // A new text is in place in the shown view: true when the label took the focus or had it.
  virtual bool TakeFocusForMessage();
  // Whether a focused button of the view reads the text as its description.
  virtual bool ButtonCarriesMessage() const { return false; }
  // Called after the label has been fitted to a new text (it may have grown downwards).
  virtual void OnLabelFitted() {}

  [[nodiscard]] HFONT font() const { return font_; }
  [[nodiscard]] const PixelRect& laidOutSecond() const { return laidOutSecond_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitialUpdate();
  HBRUSH OnCtlColorStatic(HDC dc, HWND control);

  ViewId id_;
  int templateId_;
  int labelId_;
  int secondId_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  HWND messageLabel_ = nullptr;
  HWND second_ = nullptr;
  PixelRect laidOutLabel_;
  PixelRect laidOutSecond_;
  // The density the view is laid out for, and its layout at the density it was created for.
  int dpi_ = 96;
  int createdDpi_ = 96;
  ViewLayout createdLayout_;
};

class CMainView final : public CStepView {
 public:
  CMainView();
  // The flag that the Next click raises for the worker.
  void SetNextFlag(std::atomic<int32_t>* nextPressed) { nextPressed_ = nextPressed; }
  [[nodiscard]] HWND nextButton() const { return secondControl(); }
  // Shows or hides the Next button; a shown, enabled button in the shown view takes the focus.
  void ShowNextButton(bool show);

 protected:
  void InitSecondControl() override;
  // The Next click: the label takes the focus with the next text (the instruction that follows
  // Next), not with the one it still shows.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  HWND FocusTarget() override;
  // Next carries the instruction as its description: "Next, button, <instruction>".
  void OnMessageChanged(const std::wstring& text) override;
  bool TakeFocusForMessage() override;
  bool ButtonCarriesMessage() const override { return !labelFocusPending_; }

 private:
  std::atomic<int32_t>* nextPressed_ = nullptr;
  bool labelFocusPending_ = false;
};

// The update and restore views: the label and the progress bar as one block.
class CProgressView : public CStepView {
 public:
  CProgressView(ViewId id, int templateId, int labelId, int barId, const char* barName);
  [[nodiscard]] HWND progressBar() const { return secondControl(); }

 protected:
  void InitSecondControl() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnLabelFitted() override;

 private:
  const char* barName_;
};

class CRestoreView final : public CProgressView {
 public:
  CRestoreView();

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

class CUpdateView final : public CProgressView {
 public:
  CUpdateView();
};

class CCheckView final : public CStepView {
 public:
  CCheckView();
};

class CEndView final : public CStepView {
 public:
  CEndView();
  [[nodiscard]] HWND endButton() const { return secondControl(); }
  void SetButtonText(const std::wstring& text);
  // The action the end button's click runs (UI thread); empty: the click only takes focus.
  void SetButtonAction(std::function<void()> action) { buttonAction_ = std::move(action); }

 protected:
  void InitSecondControl() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The end button carries the end text as its description and, once it has its caption,
  // takes the focus when the view shows: "Retry, button, <end text>", one key away.
  HWND FocusTarget() override;
  void OnMessageChanged(const std::wstring& text) override;

 private:
  std::function<void()> buttonAction_;
};

// After a box over the window has closed: when the focus has come back to a control that is
// no longer in sight (its view was hidden meanwhile), the shown view among `views` takes it.
void RefocusShownView(std::initializer_list<CStepView*> views);

// The dialog base units of a window made from a template: the pixels of 4 horizontal and
// 8 vertical dialog units, as the dialog manager converts them.
[[nodiscard]] DialogBaseUnits DialogUnitsOf(HWND dialog);

}  // namespace vantel3::win32
