/*
 * Centres a window on a rectangle, which is either its monitor's work area or its owner's window.
 * It passes that rectangle, a work area and the window's current size to CentredWindowRect, then
 * moves the window to the corner that comes back. Only the position changes: size, z-order and
 * activation are left alone.
 */
#include "win32/window_placement.h"

#include "ui/window_placement.h"

namespace vantel3::win32 {

namespace {

PixelRect FromRect(const RECT& rect) {
  return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

PixelRect WorkAreaOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  // Without monitor information, the primary monitor's work area from SPI_GETWORKAREA is used
  // instead.
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return FromRect(area);
  }
  return FromRect(info.rcWork);
}

void Centre(HWND window, const PixelRect& over, const PixelRect& workArea) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const PixelRect place =
      CentredWindowRect(over, workArea, rect.right - rect.left, rect.bottom - rect.top);
  SetWindowPos(window, nullptr, place.left, place.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void CentreOnWorkArea(HWND window) {
  const PixelRect workArea = WorkAreaOf(window);
  Centre(window, workArea, workArea);
}

void CentreOnOwner(HWND box, HWND owner) {
  if (owner == nullptr) {
    CentreOnWorkArea(box);
    return;
  }
  RECT ownerRect{};
  GetWindowRect(owner, &ownerRect);
  // The bounding work area is that of the owner's monitor, not the box's own.
  Centre(box, FromRect(ownerRect), WorkAreaOf(owner));
}

}  // namespace vantel3::win32
