/*
 * Shows the About dialog from its resource template as a modal box centred on its owner, and
 * closes it on OK or Cancel.
 */
#include "win32/about_dlg.h"

#include "win32/resource.h"
#include "win32/window_placement.h"

namespace vantel3::win32 {

namespace {

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The dialog is centred on its owner before it first appears.
      CentreOnOwner(hwnd, GetWindow(hwnd, GW_OWNER));
      // The default button "확인" gets the focus.
      return TRUE;
    case WM_COMMAND:
      // Cancel also comes from Escape and the close box, so those end the dialog just as the OK
      // button does.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunAboutBox(HINSTANCE instance, HWND owner) {
  (void)DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, &AboutProc, 0);
}

}  // namespace vantel3::win32
