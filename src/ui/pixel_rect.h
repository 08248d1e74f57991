// A rectangle in pixels, as both windows place their controls.
#pragma once

namespace vantel3 {

// Pixels, in a view's client coordinates; right and bottom are exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

}  // namespace vantel3
