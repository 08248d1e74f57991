// Where the windows open: the main window centred on the work area of the monitor it opens
// on, a box centred on the window that owns it; both kept on that monitor's work area.
#pragma once

#include <windows.h>

namespace vantel3::win32 {

// Centres `window` on the work area (the screen less the taskbar) of its monitor.
void CentreOnWorkArea(HWND window);
// Centres `box` on `owner`, kept inside the work area of the owner's monitor; on its own
// monitor's work area when there is no owner.
void CentreOnOwner(HWND box, HWND owner);

}  // namespace vantel3::win32
