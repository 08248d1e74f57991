/*
 * Sets accessibility properties on controls through an IAccPropServices object that is created for
 * each call and released after it, so no COM object is kept between calls. Each setter returns
 * quietly when that creation fails. Also raises the live-region event for a label, and subclasses
 * labels so that a two-pixel focus frame is painted over the static control's own drawing.
 */
#include "win32/accessible_props.h"

#include <commctrl.h>
#include <oleacc.h>

namespace vantel3::win32 {

namespace {

// UIA's LiveSetting property and its Polite value, from the UI Automation documentation;
// mingw-w64's headers lack them.
// {C12BCD8E-2A8E-4950-8AE7-3625111D58EB}
const GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kLiveSettingPolite = 1;

#ifndef EVENT_OBJECT_LIVEREGIONCHANGED
#define EVENT_OBJECT_LIVEREGIONCHANGED 0x8019
#endif

IAccPropServices* PropServices() {
  IAccPropServices* services = nullptr;
  // A failed HRESULT yields nullptr, and the callers then do nothing.
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
    return nullptr;
  }
  return services;
}

void SetStringProp(HWND control, const MSAAPROPID& prop, const std::wstring& value) {
  if (IAccPropServices* services = PropServices(); services != nullptr) {
    (void)services->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, prop, value.c_str());
    services->Release();
  }
}

constexpr UINT_PTR kFocusMarkSubclass = 0x5646;  // any number unique to this subclass

LRESULT CALLBACK FocusMarkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Repaints the whole control so that the frame appears or is erased as the focus moves.
      InvalidateRect(hwnd, nullptr, TRUE);
      break;
    case WM_PAINT: {
      // The control paints itself first; the frame is then drawn on top through GetDC, after the
      // default painting.
      const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
      if (GetFocus() == hwnd) {
        // A solid frame in the text colour, two pixels wide: a dotted focus rectangle is too
        // faint to find on a large view.
        HDC dc = GetDC(hwnd);
        RECT rect{};
        GetClientRect(hwnd, &rect);
        HBRUSH brush = GetSysColorBrush(COLOR_WINDOWTEXT);
        FrameRect(dc, &rect, brush);
        // Shrinking by one pixel and framing again gives the frame its second pixel of width.
        InflateRect(&rect, -1, -1);
        FrameRect(dc, &rect, brush);
        ReleaseDC(hwnd, dc);
      }
      return result;
    }
    case WM_NCDESTROY:
      // Removes the subclass as the window is destroyed, so that the subclass does not outlive the
      // window.
      RemoveWindowSubclass(hwnd, &FocusMarkProc, kFocusMarkSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

void SetAccessibleName(HWND control, const std::wstring& name) {
  SetStringProp(control, PROPID_ACC_NAME, name);
}

void SetAccessibleDescription(HWND control, const std::wstring& description) {
  SetStringProp(control, PROPID_ACC_DESCRIPTION, description);
}

void MakePoliteLiveRegion(HWND label) {
  IAccPropServices* services = PropServices();
  if (services == nullptr) return;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  // The live setting is passed as a 4-byte integer VARIANT.
  value.lVal = kLiveSettingPolite;
  (void)services->SetHwndProp(label, OBJID_CLIENT, CHILDID_SELF, kLiveSettingProperty, value);
  services->Release();
}

void RaiseLiveRegionChanged(HWND label) {
  // Only the event is sent; the label's new text must already be set.
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, label, OBJID_CLIENT, CHILDID_SELF);
}

void AddFocusMark(HWND label) {
  (void)SetWindowSubclass(label, &FocusMarkProc, kFocusMarkSubclass, 0);
}

}  // namespace vantel3::win32
