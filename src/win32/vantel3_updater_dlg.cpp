/*
 * Runs the main dialog modally and routes each message to this object, whose pointer
 * DialogBoxParamW passes in and WM_INITDIALOG stores in DWLP_USER. At init it adds the About item,
 * loads the icons for the window's density, replaces the frame placeholder with the five step
 * views and only then calls the host's OnViewsCreated; a 0 from the host ends the dialog with -1.
 * Afterwards HandleMessage runs the worker's requests (kRunRequestMessage) on this thread and
 * passes run-ended, close and any unhandled message to the host. Density changes rescale the views
 * from the rectangle stored at creation.
 */
#include "win32/vantel3_updater_dlg.h"

#include "platform/win32/text.h"
#include "ui/ui_texts.h"
#include "ui/window_placement.h"
#include "win32/about_dlg.h"
#include "win32/resource.h"
#include "win32/window_colours.h"
#include "win32/window_placement.h"

namespace vantel3::win32 {

namespace {

// True only for the "Button" class with a push or default push style, so that Enter never toggles
// a check box or radio button, which share that class.
bool IsPushButton(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (lstrcmpiW(name, L"Button") != 0) return false;
  const LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

CVantel3UpdaterDlg::CVantel3UpdaterDlg(HINSTANCE instance, std::atomic<int32_t>& nextPressed,
                                       DialogHost& host)
    : instance_(instance), nextPressed_(nextPressed), host_(host) {}

// Both icons come from LoadImageW without LR_SHARED, so this object owns them and must destroy
// them.
CVantel3UpdaterDlg::~CVantel3UpdaterDlg() {
  if (icon_ != nullptr) DestroyIcon(icon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

// The result is what EndDialog was given: -1 when the host refused in OnViewsCreated, IDCANCEL
// after End from a close. DialogBoxParamW also returns -1 when the dialog cannot be created.
INT_PTR CVantel3UpdaterDlg::DoModal() {
  return DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_VANTEL3UPDATER_DIALOG), nullptr,
                         &DialogProc, reinterpret_cast<LPARAM>(this));
}

// The pointers stay valid while this object lives; owner is null until WM_INITDIALOG has set
// hwnd_.
Win32Views CVantel3UpdaterDlg::Views() const {
  return Win32Views{
      hwnd_,         mainView_.get(), restoreView_.get(), updateView_.get(), checkView_.get(),
      endView_.get()};
}

// Messages that arrive before WM_INITDIALOG (such as WM_SETFONT) find DWLP_USER still 0 and get
// the default handling through the FALSE below.
INT_PTR CALLBACK CVantel3UpdaterDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CVantel3UpdaterDlg*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    dialog->hwnd_ = hwnd;
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CVantel3UpdaterDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (dialog == nullptr) return FALSE;
  return dialog->HandleMessage(message, wParam, lParam);
}

BOOL CVantel3UpdaterDlg::OnInitDialog() {
  // The About item, when its text is there.
  HMENU systemMenu = GetSystemMenu(hwnd_, FALSE);
  const wchar_t* aboutText = nullptr;
  // With a buffer length of 0, LoadStringW stores a read-only pointer into the resource and
  // returns its length; that text is not null-terminated, so it is copied with an explicit length.
  const int aboutLength =
      LoadStringW(instance_, IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&aboutText), 0);
  if (systemMenu != nullptr && aboutLength > 0) {
    const std::wstring text(aboutText, static_cast<std::size_t>(aboutLength));
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, text.c_str());
  }

  // The icon, at the sizes this monitor's density asks for.
  const UINT dpi = GetDpiForWindow(hwnd_);
  // Sized from the window's density rather than the system default, so the title bar and Alt+Tab
  // show an icon drawn for this monitor.
  icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                        GetSystemMetricsForDpi(SM_CXICON, dpi),
                                        GetSystemMetricsForDpi(SM_CYICON, dpi), 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                             GetSystemMetricsForDpi(SM_CXSMICON, dpi),
                                             GetSystemMetricsForDpi(SM_CYSMICON, dpi), 0));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  SetWindowTextW(hwnd_, Widen(ui_text::kMainWindowTitle).c_str());
  // The white background is not painted over the views.
  SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) | WS_CLIPCHILDREN);

  // The views must exist and the window must be placed before the host binds the library and
  // starts the worker, because the worker's first requests address these views.
  CreateViews();
  CentreOnWorkArea(hwnd_);
  if (host_.OnViewsCreated(*this) == 0) {
    EndDialog(hwnd_, -1);
    return FALSE;
  }
  // FALSE: the dialog manager must not focus its first control (an empty label); the shown
  // view gives the focus itself once it has something to read.
  return FALSE;
}

void CVantel3UpdaterDlg::CreateViews() {
  // The template's frame control only marks where the views go: its screen rectangle is converted
  // to client pixels, kept in viewRect_, and the control is destroyed so it is never shown.
  HWND frame = GetDlgItem(hwnd_, IDC_VIEW_FRAME);
  RECT rect{};
  GetWindowRect(frame, &rect);
  // Two points, so both corners of the RECT are converted.
  MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&rect), 2);
  DestroyWindow(frame);
  viewRect_ = rect;
  const UINT dpi = GetDpiForWindow(hwnd_);
  // GetDpiForWindow gives 0 on failure; 96 is then taken as the creation density.
  createdDpi_ = dpi > 0 ? static_cast<int>(dpi) : 96;

  mainView_ = std::make_unique<CMainView>();
  mainView_->SetNextFlag(&nextPressed_);
  restoreView_ = std::make_unique<CRestoreView>();
  updateView_ = std::make_unique<CUpdateView>();
  checkView_ = std::make_unique<CCheckView>();
  endView_ = std::make_unique<CEndView>();
  for (CStepView* view :
       {static_cast<CStepView*>(mainView_.get()), static_cast<CStepView*>(restoreView_.get()),
        static_cast<CStepView*>(updateView_.get()), static_cast<CStepView*>(checkView_.get()),
        static_cast<CStepView*>(endView_.get())}) {
    (void)view->Create(instance_, hwnd_, rect);
  }
}

void CVantel3UpdaterDlg::ShowAbout() {
  // The About box runs a nested loop in which F1 or the menu item can arrive again; the flag keeps
  // a second box from opening on top of the first.
  if (aboutOpen_) return;
  aboutOpen_ = true;
  // A nested modal loop: the worker's requests are still carried out while the box is open.
  RunAboutBox(instance_, hwnd_);
  aboutOpen_ = false;
  RefocusShownView(
      {mainView_.get(), restoreView_.get(), updateView_.get(), checkView_.get(), endView_.get()});
}

bool CVantel3UpdaterDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  // Enter clicks only a focused push button that is a visible, enabled child of this window; in
  // every other case it does nothing, but it is still consumed.
  if (id == IDOK) {
    // Enter: the focused button answers, as a click would.
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus) && IsPushButton(focus) &&
        IsWindowVisible(focus) && IsWindowEnabled(focus)) {
      SendMessageW(focus, BM_CLICK, 0, 0);
    }
    return true;
  }
  if (id == IDCANCEL) {
    // Escape never ends an update by accident; the window closes only on purpose.
    return true;
  }
  // Enter on a view's default button arrives here; the view that owns the button handles it.
  if (control != nullptr && IsChild(hwnd_, control) && GetParent(control) != hwnd_) {
    SendMessageW(GetParent(control), WM_COMMAND, wParam, lParam);
    return true;
  }
  return false;
}

INT_PTR CVantel3UpdaterDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // lParam points to the std::function held by the calling thread's OnGuiThread; it is still
    // alive because SendMessageW keeps that thread blocked until this returns.
    case kRunRequestMessage:
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      return TRUE;
    case kRunEndedMessage:
      host_.OnRunEnded();
      return TRUE;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of SC_ codes, so they are masked off before the menu ID
      // is compared.
      if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
        ShowAbout();
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    case WM_HELP:
      // F1 opens the About box too, as on the other systems' window.
      ShowAbout();
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(wParam, lParam) ? TRUE : FALSE;
    case WM_CLOSE:
      host_.OnCloseRequested(*this);
      return TRUE;
    // The whole client area is filled with the views' brush; a result of 1 tells the system that
    // the background is erased.
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd_, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, ViewBackgroundBrush());
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_PAINT:
      // When the window is minimised, its icon is drawn centred. For example, a 36-pixel client
      // with a 32-pixel icon gives (36 - 32 + 1) / 2 = 2.
      if (IsIconic(hwnd_)) {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(hwnd_, &paint);
        SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client{};
        GetClientRect(hwnd_, &client);
        const int cx = GetSystemMetrics(SM_CXICON);
        const int cy = GetSystemMetrics(SM_CYICON);
        DrawIcon(dc, (client.right - cx + 1) / 2, (client.bottom - cy + 1) / 2, icon_);
        EndPaint(hwnd_, &paint);
        return TRUE;
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      // For this message a dialog procedure returns the icon handle directly instead of setting
      // DWLP_MSGRESULT.
      return reinterpret_cast<INT_PTR>(icon_);
    case WM_DESTROY:
      if (mainView_ != nullptr && mainView_->hwnd() != nullptr) DestroyWindow(mainView_->hwnd());
      return FALSE;
    case WM_DPICHANGED:
      // The low word of wParam is the new density, and lParam points to the rectangle the system
      // suggests.
      OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      return TRUE;
    default: {
      LRESULT result = 0;
      if (!host_.OnOtherMessage(message, wParam, lParam, result)) return FALSE;
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
}

void CVantel3UpdaterDlg::OnDpiChanged(int dpi, const RECT& suggested) {
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // From the rectangle of the creation density each time, so that moves between monitors
  // never add up rounding.
  const PixelRect frame =
      ScaleRectForDpi(PixelRect{viewRect_.left, viewRect_.top, viewRect_.right, viewRect_.bottom},
                      dpi, createdDpi_);
  // Every view gets the same rectangle, as at creation, so they keep overlapping exactly.
  const RECT rect{frame.left, frame.top, frame.right, frame.bottom};
  for (CStepView* view :
       {static_cast<CStepView*>(mainView_.get()), static_cast<CStepView*>(restoreView_.get()),
        static_cast<CStepView*>(updateView_.get()), static_cast<CStepView*>(checkView_.get()),
        static_cast<CStepView*>(endView_.get())}) {
    if (view != nullptr) view->ApplyDpi(dpi, rect);
  }
}

}  // namespace vantel3::win32
