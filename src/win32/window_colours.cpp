/*
 * Picks the views' colours: white unless the system reports a high-contrast theme, and then the
 * theme's window colour and brush; text always takes the system window-text colour.
 */
#include "win32/window_colours.h"

namespace vantel3::win32 {

bool HighContrastOn() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  // A failed query counts as high contrast being off.
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != 0 &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

COLORREF ViewBackgroundColour() {
  return HighContrastOn() ? GetSysColor(COLOR_WINDOW) : RGB(255, 255, 255);
}

HBRUSH ViewBackgroundBrush() {
  return HighContrastOn() ? GetSysColorBrush(COLOR_WINDOW)
                          : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

COLORREF ViewTextColour() {
  return GetSysColor(COLOR_WINDOWTEXT);
}

}  // namespace vantel3::win32
