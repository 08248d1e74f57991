// What the window tells screen readers beyond a control's text, through the system's
// annotation service (IAccPropServices): a control's description, and a label that is a polite
// live region (UIA LiveSetting), whose changes Narrator and NVDA speak when the focus is
// elsewhere. Each call does nothing where the service is missing.
#pragma once

#include <windows.h>

#include <string>

namespace vantel3::win32 {

// The accessible name of a control that has no text of its own.
void SetAccessibleName(HWND control, const std::wstring& name);
// The accessible description, read after the name and role when the control takes the focus.
void SetAccessibleDescription(HWND control, const std::wstring& description);
// Marks `label` as a polite live region.
void MakePoliteLiveRegion(HWND label);
// Tells screen readers that the live region `label` has changed (EVENT_OBJECT_LIVEREGIONCHANGED).
void RaiseLiveRegionChanged(HWND label);

// Draws a focus mark around `label` while it has the keyboard focus (a static control draws
// none of its own).
void AddFocusMark(HWND label);

}  // namespace vantel3::win32
