// Where a window goes when it opens, and where its rectangles go when its screen density
// changes: plain arithmetic on pixel rectangles, shared by the windows of every system.
#pragma once

#include "ui/pixel_rect.h"

namespace vantel3 {

// A window of width × height centred over `over` (the work area of a monitor, or the window
// that owns a box), then moved as little as needed to lie inside `workArea`: a window larger
// than the work area keeps its top-left corner (and so its caption) in it.
[[nodiscard]] PixelRect CentredWindowRect(const PixelRect& over, const PixelRect& workArea,
                                          int width, int height);

// `value` at `toDpi` for a size made at `fromDpi`, rounded to the nearest pixel.
[[nodiscard]] int ScaleForDpi(int value, int toDpi, int fromDpi);
// Every edge of `rect` scaled so (the origin stays where it is).
[[nodiscard]] PixelRect ScaleRectForDpi(const PixelRect& rect, int toDpi, int fromDpi);

}  // namespace vantel3
