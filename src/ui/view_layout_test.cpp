/*
 * Checks the layout arithmetic against hand-worked numbers. The tests cover base units from font
 * metrics, the rounding of dialog units and font heights, each view's rectangles at two densities,
 * shrinking and overflow in small views, and a grown label pushing the bar down. They also cover
 * progress clamping and the Next button's placement. Each case table lists the inputs with the
 * expected edges, and each loop names the failing input through a streamed message or
 * SCOPED_TRACE.
 */
#include "ui/view_layout.h"

#include <gtest/gtest.h>

#include <climits>

namespace vantel3 {
namespace {

// Compares each edge on its own so that a failure names the edge that differs.
void ExpectRect(const PixelRect& actual, int left, int top, int right, int bottom) {
  EXPECT_EQ(actual.left, left);
  EXPECT_EQ(actual.top, top);
  EXPECT_EQ(actual.right, right);
  EXPECT_EQ(actual.bottom, bottom);
}

TEST(DialogUnitsTest, BaseUnitsRoundTheAverageCharacterWidth) {
  struct Case {
    int alphabetWidth;
    int charHeight;
    int x;
    int y;
  };
  // 546 / 26 = 21 and (21 + 1) / 2 = 11, the x used for 144 DPI in the tests below.
  const Case cases[] = {
      {364, 16, 7, 16},  // 14.0 per letter
      {350, 16, 7, 16},  // 13.46 rounds up
      {337, 15, 6, 15},  // 12.96 ... 12 per 26 letters, then (12 + 1) / 2
      {546, 24, 11, 24},
  };
  for (const Case& c : cases) {
    const DialogBaseUnits units = DialogBaseUnitsFromMetrics(c.alphabetWidth, c.charHeight);
    EXPECT_EQ(units.x, c.x) << c.alphabetWidth;
    EXPECT_EQ(units.y, c.y) << c.alphabetWidth;
  }
}

TEST(DialogUnitsTest, ConversionRoundsHalvesUp) {
  const DialogBaseUnits at96{7, 16};
  EXPECT_EQ(DluToPixelsX(306, at96), 536);  // 535.5
  EXPECT_EQ(DluToPixelsX(7, at96), 12);     // 12.25
  // 7 × 16 / 8 = 14 exactly, with no rounding.
  EXPECT_EQ(DluToPixelsY(7, at96), 14);
  EXPECT_EQ(DluToPixelsX(0, at96), 0);
  const DialogBaseUnits at144{11, 24};
  EXPECT_EQ(DluToPixelsX(58, at144), 160);  // 159.5
  // 61 × 24 / 8 = 183, the main label's height at 144 DPI.
  EXPECT_EQ(DluToPixelsY(61, at144), 183);
  // Left 12 and top 14, plus 536 wide and 372 high (186 × 16 / 8), give right 548 and bottom 386.
  ExpectRect(DluRectToPixels(7, 7, 306, 186, at96), 12, 14, 548, 386);
}

TEST(FontTest, PixelHeightFollowsTheScreenDensity) {
  struct Case {
    int points;
    int dpi;
    int pixels;
  };
  // 17 pt at 144 DPI is 2448 / 72 = 34; at 120 DPI 2040 / 72 = 28.33 rounds down to 28.
  const Case cases[] = {
      {18, 96, 24}, {17, 96, 23}, {18, 144, 36}, {17, 144, 34}, {17, 120, 28}, {9, 96, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FontPixelHeight(c.points, c.dpi), c.pixels) << c.points << " pt at " << c.dpi;
  }
  EXPECT_EQ(ViewFontPoints(ViewId::kMain), 17);
  for (ViewId view : {ViewId::kRestore, ViewId::kUpdate, ViewId::kCheck, ViewId::kEnd}) {
    EXPECT_EQ(ViewFontPoints(view), 18);
  }
}

// The five views in the view frame at 96 and 144 DPI, with the dialog font's units as
// measured at each density.
TEST(ViewLayoutTest, EveryViewAt96And144Dpi) {
  struct Case {
    int dpi;
    DialogBaseUnits units;
    ViewId view;
    PixelRect label;
    PixelRect second;
  };
  const DialogBaseUnits u96{7, 16};
  const DialogBaseUnits u144{11, 24};
  // The view frame is 536 × 372 pixels at 96 DPI and 842 × 558 at 144 (306 × 11 / 4 = 841.5 rounds
  // up). Main at 96: a label of 122 gives top (372 − 122) / 2 = 125. Restore: 114 + 36 gives top
  // (372 − 150) / 2 = 111. End: a 102 × 50 button sits at (536 − 102) / 2 = 217, 372 − 50 = 322.
  const Case cases[] = {
      {96, u96, ViewId::kMain, {0, 125, 536, 247}, {}},
      {96, u96, ViewId::kRestore, {0, 111, 536, 225}, {0, 225, 536, 261}},
      {96, u96, ViewId::kUpdate, {0, 111, 536, 225}, {0, 225, 536, 261}},
      {96, u96, ViewId::kCheck, {0, 145, 536, 227}, {}},
      {96, u96, ViewId::kEnd, {0, 104, 536, 268}, {217, 322, 319, 372}},
      {144, u144, ViewId::kMain, {0, 187, 842, 370}, {}},
      {144, u144, ViewId::kRestore, {0, 166, 842, 337}, {0, 337, 842, 391}},
      {144, u144, ViewId::kUpdate, {0, 166, 842, 337}, {0, 337, 842, 391}},
      {144, u144, ViewId::kCheck, {0, 217, 842, 340}, {}},
      {144, u144, ViewId::kEnd, {0, 156, 842, 402}, {341, 483, 501, 558}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " DPI, view " << static_cast<int>(c.view));
    // The view's own size comes from the same units as its controls.
    const int vw = DluToPixelsX(kViewFrameDlu.width, c.units);
    const int vh = DluToPixelsY(kViewFrameDlu.height, c.units);
    const ViewLayout layout = LayoutView(c.view, vw, vh, c.units);
    ExpectRect(layout.label, c.label.left, c.label.top, c.label.right, c.label.bottom);
    ExpectRect(layout.second, c.second.left, c.second.top, c.second.right, c.second.bottom);
  }
  // The window around them: 320 x 200 dialog units.
  EXPECT_EQ(DluToPixelsX(kMainDialogClientDlu.width, u96), 560);
  EXPECT_EQ(DluToPixelsY(kMainDialogClientDlu.height, u96), 400);
  EXPECT_EQ(DluToPixelsX(kMainDialogClientDlu.width, u144), 880);
  EXPECT_EQ(DluToPixelsY(kMainDialogClientDlu.height, u144), 600);
}

TEST(ViewLayoutTest, ControlsLargerThanTheViewShrinkToIt) {
  // A 200 × 80 control in a 100 × 50 view is clamped to the view, so it starts at 0, 0.
  ExpectRect(CentredRect(100, 50, 200, 80), 0, 0, 100, 50);
  ExpectRect(BottomCentredRect(100, 50, 60, 80), 20, 0, 80, 50);
  // (100 − 61) / 2 = 19 by integer division, so the odd leftover pixel goes to the right-hand
  // side.
  ExpectRect(BottomCentredRect(100, 50, 61, 20), 19, 30, 80, 50);
}

TEST(ViewLayoutTest, LabelAndBarInAShortView) {
  // Lower than the label: each gets half the height, the pair fills the view.
  LabelAndBar block = LayoutLabelAndBar(500, 100, 536, 114, 536, 36);
  // The view is lower than the 114-pixel label, so each control is 50 high and labelY is (100 −
  // 100) / 2 = 0.
  ExpectRect(block.label, 0, 0, 500, 50);
  ExpectRect(block.bar, 0, 50, 500, 100);
  // Each fits, the two together do not: the block overflows 10 pixels at either end.
  block = LayoutLabelAndBar(536, 130, 536, 114, 536, 36);
  ExpectRect(block.label, 0, -10, 536, 104);
  ExpectRect(block.bar, 0, 104, 536, 140);
  // Narrower controls are centred across, the bar directly below the label.
  block = LayoutLabelAndBar(600, 400, 500, 100, 300, 20);
  // labelY = (400 − 100 − 20) / 2 = 140; the bar's x is (600 − 300) / 2 = 150.
  ExpectRect(block.label, 50, 140, 550, 240);
  ExpectRect(block.bar, 150, 240, 450, 260);
}

TEST(ViewLayoutTest, ALabelGrowsDownForTextThatNeedsMoreLines) {
  const PixelRect label{0, 111, 536, 225};
  const PixelRect bar{0, 225, 536, 261};
  // Text that fits leaves both where they were laid out.
  ExpectRect(FitLabelToText(label, 70), 0, 111, 536, 225);
  // A text exactly as high as the label (114) is not taller, so neither rectangle moves.
  ExpectRect(BarBelowLabel(bar, FitLabelToText(label, 114)), 0, 225, 536, 261);
  // Three lines of a face with a wide line spacing: the label grows, the bar moves below it.
  const PixelRect grown = FitLabelToText(label, 126);
  // 126 > 114, so the bottom becomes 111 + 126 = 237.
  ExpectRect(grown, 0, 111, 536, 237);
  ExpectRect(BarBelowLabel(bar, grown), 0, 237, 536, 273);
}

TEST(ProgressTest, OutOfRangeValuesShowTheNearestEnd) {
  // INT_MIN and INT_MAX check that the extremes land on the nearest end.
  const int cases[][2] = {{INT_MIN, 0}, {-1, 0},    {0, 0},     {43, 43},
                          {100, 100},   {101, 100}, {255, 100}, {INT_MAX, 100}};
  for (const auto& c : cases) EXPECT_EQ(ClampProgress(c[0]), c[1]) << c[0];
}

TEST(NextButtonPlacementTest, ScalesWithTheScreenDensityAndCentresBelowTheLabel) {
  struct Case {
    int dpiX, dpiY;
    PixelRect expected;
  };
  // At 96 DPI the left is (459 − 150) / 2 = 154 and the top is the label's bottom 152 plus 20.
  const PixelRect client{0, 0, 459, 279};
  const PixelRect label{0, 60, 459, 152};
  // At 144 DPI the button is 225 × 60 with a gap of 30: left (459 − 225) / 2 = 117, top 182. At
  // 120 × 96 only the width scales (188); 0 and −1 fall back to 96.
  for (const Case& c : {Case{96, 96, {154, 172, 304, 212}}, Case{144, 144, {117, 182, 342, 242}},
                        Case{120, 96, {135, 172, 323, 212}}, Case{0, -1, {154, 172, 304, 212}}}) {
    const PixelRect r = NextButtonRect(c.dpiX, c.dpiY, client, label);
    EXPECT_EQ(r.left, c.expected.left) << c.dpiX;
    EXPECT_EQ(r.top, c.expected.top) << c.dpiX;
    // Width and height are compared instead of the right and bottom edges.
    EXPECT_EQ(r.width(), c.expected.width()) << c.dpiX;
    EXPECT_EQ(r.height(), c.expected.height()) << c.dpiX;
  }
}
}  // namespace
}  // namespace vantel3
