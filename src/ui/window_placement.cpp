/*
 * Centres a window over a rectangle and then pulls it into the work area, and rescales pixel
 * values from one density to another with nearest rounding.
 */
#include "ui/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace vantel3 {

PixelRect CentredWindowRect(const PixelRect& over, const PixelRect& workArea, int width,
                            int height) {
  int left = over.left + (over.width() - width) / 2;
  int top = over.top + (over.height() - height) / 2;
  // Right and bottom edges first, so that the top-left corner wins when both cannot hold.
  left = std::max(std::min(left, workArea.right - width), workArea.left);
  top = std::max(std::min(top, workArea.bottom - height), workArea.top);
  return PixelRect{left, top, left + width, top + height};
}

int ScaleForDpi(int value, int toDpi, int fromDpi) {
  // A density of zero or less leaves the value unscaled instead of dividing by it.
  if (fromDpi <= 0) return value;
  const int64_t scaled = static_cast<int64_t>(value) * toDpi;
  const int64_t half = fromDpi / 2;
  // Rounds halves away from zero by adding or subtracting half the divisor before the truncating
  // division: −101 from 96 to 144 DPI is −14544, minus 48, over 96 gives −152.
  return static_cast<int>(scaled >= 0 ? (scaled + half) / fromDpi : (scaled - half) / fromDpi);
}

PixelRect ScaleRectForDpi(const PixelRect& rect, int toDpi, int fromDpi) {
  return PixelRect{ScaleForDpi(rect.left, toDpi, fromDpi), ScaleForDpi(rect.top, toDpi, fromDpi),
                   ScaleForDpi(rect.right, toDpi, fromDpi),
                   ScaleForDpi(rect.bottom, toDpi, fromDpi)};
}

}  // namespace vantel3
