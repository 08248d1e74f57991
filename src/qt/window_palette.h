// The colours of the views and the main window: white with readable text, as the program's
// look asks, except under a high-contrast theme, whose own colours the user chose in order to
// read the screen at all.
#pragma once

#include <QColor>
#include <QPalette>

namespace vantel3::qt {

// Contrast of two colours as accessibility guidelines measure it (1 to 21).
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);

// A high-contrast theme: a pure black or pure white window with text at 15:1 or more on it
// (GNOME's HighContrast and HighContrastInverse, Windows' high-contrast black, white, yellow
// and green schemes). Ordinary light and dark themes have tinted windows (Fusion's #efefef,
// Adwaita's #f6f5f4, Adwaita-dark's #242424) and keep the program's white views.
[[nodiscard]] bool IsHighContrastPalette(const QPalette& palette);

// `palette` made into a view's: under a high-contrast `theme` the theme's own colours;
// otherwise a white window, and text with too little contrast on white (below 4.5:1, the
// light text of a dark theme) turned black.
[[nodiscard]] QPalette ViewPalette(QPalette palette, const QPalette& theme);

}  // namespace vantel3::qt
