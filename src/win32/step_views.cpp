#include "win32/step_views.h"

#include <commctrl.h>
#include <oleacc.h>

#include "platform/win32/text.h"
#include "ui/ui_texts.h"
#include "ui/window_placement.h"
#include "win32/accessible_props.h"
#include "win32/resource.h"
#include "win32/window_colours.h"

namespace vantel3::win32 {

namespace {

// The message font's face: the Korean name of Malgun Gothic.
constexpr const wchar_t* kMessageFontFace = L"맑은 고딕";

// The view's message font for a screen of `dpi`.
HFONT CreateMessageFont(ViewId id, int dpi) {
  LOGFONTW face{};
  face.lfHeight = -FontPixelHeight(ViewFontPoints(id), dpi);
  face.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(face.lfFaceName, kMessageFontFace, LF_FACESIZE);
  return CreateFontIndirectW(&face);
}

void MoveTo(HWND control, const PixelRect& rect) {
  MoveWindow(control, rect.left, rect.top, rect.width(), rect.height(), TRUE);
}

PixelRect ChildRect(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

// The height that `text` needs in `control`'s font at `width`, wrapped at word boundaries.
int TextHeight(HWND control, const std::wstring& text, int width) {
  if (text.empty()) return 0;
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT rect{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return rect.bottom - rect.top;
}

// Names a control that has no text of its own for screen readers: its window text (read by
// WM_GETTEXT) and, where the system offers it, the accessible name itself.
void NameForAssistiveTechnology(HWND control, const char* name) {
  const std::wstring wide = Widen(name);
  SetWindowTextW(control, wide.c_str());
  SetAccessibleName(control, wide);
}

std::wstring WindowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// An empty label is out of the tab order and disabled (it draws nothing either way), so that
// neither Tab nor the dialog manager, which falls back on the first enabled control when it
// has no tab stop to restore the focus to, ever focuses it.
void SetLabelReachable(HWND label, bool on) {
  LONG_PTR style = GetWindowLongPtrW(label, GWL_STYLE);
  style = on ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  SetWindowLongPtrW(label, GWL_STYLE, style);
  EnableWindow(label, on ? TRUE : FALSE);
}

}  // namespace

void RefocusShownView(std::initializer_list<CStepView*> views) {
  HWND focus = GetFocus();
  if (focus != nullptr && IsWindowVisible(focus)) return;
  for (CStepView* view : views) {
    if (view != nullptr && view->IsShown()) view->FocusOnShow();
  }
}

DialogBaseUnits DialogUnitsOf(HWND dialog) {
  RECT rect{0, 0, 4, 8};
  MapDialogRect(dialog, &rect);
  return DialogBaseUnits{rect.right, rect.bottom};
}

CStepView::CStepView(ViewId id, int templateId, int labelId, int secondId)
    : id_(id), templateId_(templateId), labelId_(labelId), secondId_(secondId) {}

CStepView::~CStepView() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
}

int CStepView::Create(HINSTANCE instance, HWND parent, const RECT& rect) {
  hwnd_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId_), parent, &DialogProc,
                             reinterpret_cast<LPARAM>(this));
  if (hwnd_ == nullptr) return 0;
  SetWindowLongPtrW(hwnd_, GWLP_ID, templateId_);
  SetWindowPos(hwnd_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  OnInitialUpdate();
  ShowWindow(hwnd_, SW_HIDE);
  return 1;
}

INT_PTR CALLBACK CStepView::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return FALSE;
  }
  auto* view = reinterpret_cast<CStepView*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (view == nullptr) return FALSE;
  return view->HandleMessage(message, wParam, lParam);
}

INT_PTR CStepView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd_, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, ViewBackgroundBrush());
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == messageLabel_) {
        return reinterpret_cast<INT_PTR>(
            OnCtlColorStatic(reinterpret_cast<HDC>(wParam), messageLabel_));
      }
      return FALSE;
    case WM_COMMAND:
      return OnCommand(wParam, lParam) ? TRUE : FALSE;
    case WM_SIZE:
      // The layout is made once; a size change moves nothing.
      return TRUE;
    default: {
      LRESULT result = 0;
      if (OnMessage(message, wParam, lParam, result)) {
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
        return TRUE;
      }
      return FALSE;
    }
  }
}

HBRUSH CStepView::OnCtlColorStatic(HDC dc, HWND) {
  SetBkColor(dc, ViewBackgroundColour());
  SetTextColor(dc, ViewTextColour());
  return ViewBackgroundBrush();
}

void CStepView::OnInitialUpdate() {
  const UINT dpi = GetDpiForWindow(hwnd_);
  dpi_ = createdDpi_ = dpi > 0 ? static_cast<int>(dpi) : 96;
  font_ = CreateMessageFont(id_, dpi_);

  messageLabel_ = GetDlgItem(hwnd_, labelId_);
  SendMessageW(messageLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SetLabelReachable(messageLabel_, false);
  MakePoliteLiveRegion(messageLabel_);
  AddFocusMark(messageLabel_);
  if (secondId_ != 0) second_ = GetDlgItem(hwnd_, secondId_);
  InitSecondControl();

  RECT client{};
  GetClientRect(hwnd_, &client);
  const ViewLayout layout = LayoutView(id_, client.right, client.bottom, DialogUnitsOf(hwnd_));
  laidOutLabel_ = layout.label;
  laidOutSecond_ = layout.second;
  createdLayout_ = layout;
  MoveTo(messageLabel_, layout.label);
  if (id_ != ViewId::kMain && second_ != nullptr) MoveTo(second_, layout.second);
}

void CStepView::SetMessageText(const std::wstring& text) {
  if (text == WindowText(messageLabel_)) return;
  SetWindowTextW(messageLabel_, text.c_str());
  SetLabelReachable(messageLabel_, !text.empty());
  const int height = TextHeight(messageLabel_, text, laidOutLabel_.width());
  MoveTo(messageLabel_, FitLabelToText(laidOutLabel_, height));
  OnLabelFitted();
  OnMessageChanged(text);
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, messageLabel_, OBJID_CLIENT, CHILDID_SELF);
  if (text.empty()) {
    if (GetFocus() == messageLabel_) SetFocus(nullptr);
    return;
  }
  if (!IsShown()) return;
  if (!TakeFocusForMessage() && !ButtonCarriesMessage()) RaiseLiveRegionChanged(messageLabel_);
}

bool CStepView::TakeFocusForMessage() {
  HWND focus = GetFocus();
  // A focused label's name change is read; focusing it again would read it twice.
  if (focus == messageLabel_) return true;
  // The user has put the focus on the view's other control (the bar, the end button): it
  // stays there, and the label speaks as a live region.
  if (focus != nullptr && focus == second_ && IsWindowVisible(focus)) return false;
  SetFocus(messageLabel_);
  return true;
}

void CStepView::Show(bool show) {
  ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE);
  if (show) FocusOnShow();
}

HWND CStepView::FocusTarget() {
  return GetWindowTextLengthW(messageLabel_) > 0 ? messageLabel_ : nullptr;
}

void CStepView::FocusOnShow() {
  if (!IsShown()) return;
  // Null: no control has the focus until the view has something to read.
  SetFocus(FocusTarget());
}

bool CStepView::OnCommand(WPARAM, LPARAM) {
  return false;
}

bool CStepView::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

CMainView::CMainView() : CStepView(ViewId::kMain, IDD_MAIN_VIEW, IDC_MAIN_LABEL, IDC_NEXT_BUTTON) {}

void CMainView::InitSecondControl() {
  SendMessageW(nextButton(), WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
  // The update run places, labels and shows the button when it wants the click.
  ShowWindow(nextButton(), SW_HIDE);
}

bool CMainView::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) != IDC_NEXT_BUTTON || HIWORD(wParam) != BN_CLICKED) return false;
  if (nextPressed_ != nullptr) nextPressed_->store(1);
  HWND next = nextButton();
  if (next != nullptr) {
    const bool hadFocus = GetFocus() == next;
    // Focusing the label now would read the instruction that was just answered.
    if (hadFocus) SetFocus(nullptr);
    EnableWindow(next, FALSE);
    ShowWindow(next, SW_HIDE);
  }
  labelFocusPending_ = true;
  return true;
}

void CMainView::OnMessageChanged(const std::wstring& text) {
  SetAccessibleDescription(nextButton(), text);
}

bool CMainView::TakeFocusForMessage() {
  // Before Next the instruction is read with Next, when it takes the focus.
  if (!labelFocusPending_) return false;
  labelFocusPending_ = false;
  return CStepView::TakeFocusForMessage();
}

void CMainView::ShowNextButton(bool show) {
  HWND next = nextButton();
  ShowWindow(next, show ? SW_SHOW : SW_HIDE);
  // Enter or Space answers the button as soon as it shows.
  if (show && IsWindowEnabled(next) && IsShown()) SetFocus(next);
}

HWND CMainView::FocusTarget() {
  // A new run starts here: what the label still shows belongs to the last one.
  labelFocusPending_ = false;
  HWND next = nextButton();
  return IsWindowVisible(next) && IsWindowEnabled(next) ? next : nullptr;
}

CProgressView::CProgressView(ViewId id, int templateId, int labelId, int barId, const char* barName)
    : CStepView(id, templateId, labelId, barId), barName_(barName) {}

void CProgressView::InitSecondControl() {
  SendMessageW(progressBar(), PBM_SETPOS, 0, 0);
  NameForAssistiveTechnology(progressBar(), barName_);
}

bool CProgressView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The number is the dialog's DM_SETDEFID too, which always names a control; the progress
  // message's first parameter is 0.
  if (message != WM_UPDATE_PROGRESS || wParam != 0) return false;
  SendMessageW(progressBar(), PBM_SETPOS,
               static_cast<WPARAM>(ClampProgress(static_cast<int>(lParam))), 0);
  result = 0;
  return true;
}

void CProgressView::OnLabelFitted() {
  MoveTo(progressBar(), BarBelowLabel(laidOutSecond(), ChildRect(messageLabel())));
}

CRestoreView::CRestoreView()
    : CProgressView(ViewId::kRestore, IDD_RESTORE_VIEW, IDC_RESTORE_LABEL, IDC_RESTORE_PROGRESS,
                    ui_text::kRestoreProgressName) {}

bool CRestoreView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_UPDATE_PROGRESS && wParam == 0 && lParam == 10) {
    // The update view's label number; this view has no such control, so nothing moves.
    if (HWND label = GetDlgItem(hwnd(), IDC_UPDATE_LABEL); label != nullptr) SetFocus(label);
  }
  return CProgressView::OnMessage(message, wParam, lParam, result);
}

CUpdateView::CUpdateView()
    : CProgressView(ViewId::kUpdate, IDD_UPDATE_VIEW, IDC_UPDATE_LABEL, IDC_UPDATE_PROGRESS,
                    ui_text::kUpdateProgressName) {}

CCheckView::CCheckView() : CStepView(ViewId::kCheck, IDD_CHECK_VIEW, IDC_CHECK_LABEL, 0) {}

CEndView::CEndView() : CStepView(ViewId::kEnd, IDD_END_VIEW, IDC_END_LABEL, IDC_END_BUTTON) {}

void CEndView::InitSecondControl() {
  SendMessageW(endButton(), WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
}

HWND CEndView::FocusTarget() {
  if (GetWindowTextLengthW(endButton()) > 0) return endButton();
  return CStepView::FocusTarget();
}

void CEndView::OnMessageChanged(const std::wstring& text) {
  SetAccessibleDescription(endButton(), text);
}

void CEndView::SetButtonText(const std::wstring& text) {
  SetWindowTextW(endButton(), text.c_str());
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, endButton(), OBJID_CLIENT, CHILDID_SELF);
}

bool CEndView::OnCommand(WPARAM wParam, LPARAM) {
  SetFocus(endButton());
  if (LOWORD(wParam) == IDC_END_BUTTON && HIWORD(wParam) == BN_CLICKED && buttonAction_) {
    // The action may re-arm the view; run a copy.
    const std::function<void()> action = buttonAction_;
    action();
  }
  return false;
}

void CStepView::ApplyDpi(int dpi, const RECT& rect) {
  if (hwnd_ == nullptr || dpi <= 0) return;
  const int oldDpi = dpi_;
  dpi_ = dpi;
  SetWindowPos(hwnd_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);

  // The old font goes only once no control draws with it.
  HFONT oldFont = font_;
  font_ = CreateMessageFont(id_, dpi);
  SendMessageW(messageLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (id_ == ViewId::kMain || id_ == ViewId::kEnd) {
    SendMessageW(second_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  if (oldFont != nullptr) DeleteObject(oldFont);

  // The layout of the creation density, scaled: the same proportions at every density, and
  // no rounding that adds up over moves between monitors.
  laidOutLabel_ = ScaleRectForDpi(createdLayout_.label, dpi, createdDpi_);
  laidOutSecond_ = ScaleRectForDpi(createdLayout_.second, dpi, createdDpi_);
  MoveTo(messageLabel_, laidOutLabel_);
  if (id_ == ViewId::kMain) {
    // The run placed the Next button for the old density; it keeps its place in the layout.
    MoveTo(second_, ScaleRectForDpi(ChildRect(second_), dpi, oldDpi));
  } else if (second_ != nullptr) {
    MoveTo(second_, laidOutSecond_);
  }

  const int length = GetWindowTextLengthW(messageLabel_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(messageLabel_, text.data(), length + 1)));
  MoveTo(messageLabel_,
         FitLabelToText(laidOutLabel_, TextHeight(messageLabel_, text, laidOutLabel_.width())));
  OnLabelFitted();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

}  // namespace vantel3::win32
