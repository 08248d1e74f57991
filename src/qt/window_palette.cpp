/*
 * Picks the view colours by measured contrast. ContrastRatio compares two colours' luminance,
 * IsHighContrastPalette uses it to spot a high-contrast theme, and ViewPalette either copies that
 * theme's colours or forces white with readable text.
 */
#include "qt/window_palette.h"

#include <cmath>

namespace vantel3::qt {

namespace {

double Luminance(const QColor& color) {
  auto linear = [](double c) {
    // Each channel, from 0 to 1, is linearised with the sRGB curve: small values scale linearly,
    // larger ones follow the 2.4 power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // Brighter over darker, so argument order does not matter; black and white give 1.05 / 0.05 =
  // 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsHighContrastPalette(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
  const bool pure =
      window.rgb() == QColor(Qt::black).rgb() || window.rgb() == QColor(Qt::white).rgb();
  return pure && ContrastRatio(window, text) >= 15.0;
}

QPalette ViewPalette(QPalette palette, const QPalette& theme) {
  if (IsHighContrastPalette(theme)) {
    for (QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text}) {
      for (QPalette::ColorGroup group :
           {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, role, theme.color(group, role));
      }
    }
    return palette;
  }
  // setColor without a group sets every group, so inactive and disabled windows are white too.
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      if (ContrastRatio(palette.color(group, role), Qt::white) < 4.5) {
        palette.setColor(group, role, group == QPalette::Disabled ? Qt::darkGray : Qt::black);
      }
    }
  }
  return palette;
}

}  // namespace vantel3::qt
