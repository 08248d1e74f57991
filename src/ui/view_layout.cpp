/*
 * Turns dialog-unit sizes into pixel rectangles for the step views. Base units measured from font
 * metrics scale each control's own size, then LayoutView picks a placement per view: centred,
 * bottom-centred, or a label stacked over a bar. Most rounding goes through one integer helper
 * that rounds halves away from zero. FitLabelToText and BarBelowLabel adjust the laid-out
 * rectangles once the label's text height is known; the bar must be given the label that
 * FitLabelToText returned.
 */
#include "ui/view_layout.h"

#include <algorithm>
#include <cmath>

namespace vantel3 {

namespace {

// a × b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c) {
  // A zero divisor yields 0 instead of dividing.
  if (c == 0) return 0;
  // The product is taken in 64 bits so that a large a × b cannot overflow int before the division.
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  // Rounds the magnitude and restores the sign afterwards, so -535.5 becomes -536 just as 535.5
  // becomes 536, where integer division alone would truncate toward zero; 306 × 7 = 2142, (2142 +
  // 2) / 4 = 536.
  const long long magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

DialogBaseUnits DialogBaseUnitsFromMetrics(int alphabetWidth, int charHeight) {
  // The width of 52 letters divided by 26 is twice the average letter width, and adding 1 before
  // halving rounds it: 350 / 26 = 13, (13 + 1) / 2 = 7.
  return DialogBaseUnits{(alphabetWidth / 26 + 1) / 2, charHeight};
}

int DluToPixelsX(int dlu, const DialogBaseUnits& units) {
  // Four horizontal dialog units span one average character width: 306 units at x = 7 is 2142 / 4
  // = 535.5, which rounds to 536.
  return MulDivRound(dlu, units.x, 4);
}

int DluToPixelsY(int dlu, const DialogBaseUnits& units) {
  // Eight vertical units span one character height: 61 units at y = 16 is 976 / 8 = 122.
  return MulDivRound(dlu, units.y, 8);
}

PixelRect DluRectToPixels(int x, int y, int width, int height, const DialogBaseUnits& units) {
  const int left = DluToPixelsX(x, units);
  const int top = DluToPixelsY(y, units);
  // Width and height are converted on their own and added to the converted origin, rather than
  // converting the right and bottom edges as single values.
  return PixelRect{left, top, left + DluToPixelsX(width, units), top + DluToPixelsY(height, units)};
}

int FontPixelHeight(int points, int dpi) {
  // Points are 1/72 inch: 18 pt at 96 DPI is 1728 / 72 = 24 pixels.
  return MulDivRound(points, dpi, 72);
}

int ViewFontPoints(ViewId view) {
  return view == ViewId::kMain ? 17 : 18;
}

int ClampProgress(int percent) {
  return std::clamp(percent, 0, 100);
}

ViewControlSizes ViewControlSizesDlu(ViewId view) {
  // Each entry is {label size, second control size} in dialog units; a view with no second control
  // gets a zero size.
  switch (view) {
    case ViewId::kMain:
      return {{306, 61}, {62, 20}};
    case ViewId::kRestore:
    case ViewId::kUpdate:
      return {{306, 57}, {306, 18}};
    case ViewId::kCheck:
      return {{306, 41}, {0, 0}};
    case ViewId::kEnd:
      return {{306, 82}, {58, 25}};
  }
  // A ViewId outside the listed cases gets all-zero sizes.
  return {};
}

PixelRect NextButtonRect(int dpiX, int dpiY, const PixelRect& client, const PixelRect& label) {
  const auto scale = [](int value, int dpi) {
    // Scales in floating point and rounds with lround, so 150 at 144 DPI gives 225 and at 120 DPI
    // 187.5 becomes 188.
    return static_cast<int>(std::lround(value * (dpi > 0 ? dpi : 96) / 96.0));
  };
  const int width = scale(150, dpiX);
  const int height = scale(40, dpiY);
  const int gap = scale(20, dpiY);
  PixelRect rect;
  // The left edge is centred across the client's width, while the top follows the label's bottom
  // rather than the client's top.
  rect.left = client.left + (client.width() - width) / 2;
  rect.top = label.bottom + gap;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

PixelRect CentredRect(int vw, int vh, int w0, int h0) {
  // Clamping first keeps x and y at zero or more, so a control larger than the view fills it
  // exactly.
  const int w = std::min(vw, w0);
  const int h = std::min(vh, h0);
  const int x = (vw - w) / 2;
  const int y = (vh - h) / 2;
  return PixelRect{x, y, x + w, y + h};
}

PixelRect BottomCentredRect(int vw, int vh, int w0, int h0) {
  const int w = std::min(vw, w0);
  const int h = std::min(vh, h0);
  const int x = (vw - w) / 2;
  // Flush with the bottom edge: a control 20 pixels high in a view 50 high starts at 30.
  const int y = vh - h;
  return PixelRect{x, y, x + w, y + h};
}

LabelAndBar LayoutLabelAndBar(int vw, int vh, int labelW0, int labelH0, int barW0, int barH0) {
  const int labelW = std::min(vw, labelW0);
  const int barW = std::min(vw, barW0);
  int labelH = labelH0;
  int barH = barH0;
  // Halving happens only when one control alone is taller than the view; if each fits but their
  // sum does not, the heights stay and labelY goes negative: (130 − 114 − 36) / 2 = −10.
  if (vh < labelH0 || vh < barH0) {
    labelH = vh / 2;
    barH = vh / 2;
  }
  const int labelX = (vw - labelW) / 2;
  const int labelY = (vh - labelH - barH) / 2;
  const int barX = (vw - barW) / 2;
  const int barY = labelY + labelH;
  return LabelAndBar{PixelRect{labelX, labelY, labelX + labelW, labelY + labelH},
                     PixelRect{barX, barY, barX + barW, barY + barH}};
}

ViewLayout LayoutView(ViewId view, int vw, int vh, const DialogBaseUnits& units) {
  const ViewControlSizes sizes = ViewControlSizesDlu(view);
  // Sizes are converted once here, so the placement helpers below work in pixels only.
  const int labelW0 = DluToPixelsX(sizes.label.width, units);
  const int labelH0 = DluToPixelsY(sizes.label.height, units);
  const int secondW0 = DluToPixelsX(sizes.second.width, units);
  const int secondH0 = DluToPixelsY(sizes.second.height, units);
  ViewLayout layout;
  switch (view) {
    case ViewId::kRestore:
    case ViewId::kUpdate: {
      const LabelAndBar block = LayoutLabelAndBar(vw, vh, labelW0, labelH0, secondW0, secondH0);
      layout.label = block.label;
      layout.second = block.bar;
      break;
    }
    case ViewId::kEnd:
      layout.label = CentredRect(vw, vh, labelW0, labelH0);
      layout.second = BottomCentredRect(vw, vh, secondW0, secondH0);
      break;
    // The main and check views leave `second` as a default rectangle.
    case ViewId::kMain:
    case ViewId::kCheck:
      layout.label = CentredRect(vw, vh, labelW0, labelH0);
      break;
  }
  return layout;
}

PixelRect FitLabelToText(const PixelRect& laidOut, int textHeight) {
  PixelRect rect = laidOut;
  // Only grows, never shrinks: with top 111 and height 114, a text 126 high moves the bottom to
  // 237, while a text 114 high or less leaves the label as it is.
  if (textHeight > laidOut.height()) rect.bottom = laidOut.top + textHeight;
  return rect;
}

PixelRect BarBelowLabel(const PixelRect& laidOutBar, const PixelRect& label) {
  PixelRect rect = laidOutBar;
  // The bar moves only when the label's bottom passes its top, and it keeps its height: a label
  // ending at 237 over a bar at 225..261 gives 237..273.
  if (label.bottom > laidOutBar.top) {
    rect.top = label.bottom;
    rect.bottom = label.bottom + laidOutBar.height();
  }
  return rect;
}

}  // namespace vantel3
