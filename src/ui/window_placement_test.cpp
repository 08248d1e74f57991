/*
 * Checks window centring and clamping to the work area on one monitor and on a monitor left of the
 * primary, and density scaling of rectangles, including negative edges and a round trip.
 */
#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vantel3 {
namespace {

// A tuple of the four edges lets EXPECT_EQ compare whole rectangles and print both of them on
// failure.
auto Edges(const PixelRect& r) {
  return std::make_tuple(r.left, r.top, r.right, r.bottom);
}

TEST(WindowPlacementTest, CentresOverTheAreaAndKeepsTheWindowInsideTheWorkArea) {
  struct Case {
    const char* name;
    PixelRect over;
    PixelRect workArea;
    int width;
    int height;
    PixelRect expected;
  };
  const PixelRect primary{0, 0, 1920, 1040};  // taskbar at the bottom
  // Half off the right edge: the centred left 1850 is pulled to 1920 − 340 = 1580, and the top
  // 1038 to 1040 − 124 = 916.
  const Case cases[] = {
      {"main window on the primary monitor", primary, primary, 640, 400, {640, 320, 1280, 720}},
      {"second monitor left of the primary, taskbar on its left",
       {-1860, 0, 0, 1080},
       {-1860, 0, 0, 1080},
       640,
       400,
       {-1250, 340, -610, 740}},
      {"window larger than the work area keeps its caption on screen",
       {0, 0, 800, 600},
       {0, 0, 800, 600},
       1000,
       700,
       {0, 0, 1000, 700}},
      {"box centred on its window", {100, 100, 740, 500}, primary, 340, 124, {250, 238, 590, 362}},
      {"box over a window half off the right edge stays on the monitor",
       {1700, 900, 2340, 1300},
       primary,
       340,
       124,
       {1580, 916, 1920, 1040}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Edges(CentredWindowRect(c.over, c.workArea, c.width, c.height)), Edges(c.expected));
  }
}

TEST(WindowPlacementTest, ScalesRectanglesBetweenDensitiesToTheNearestPixel) {
  // 7 × 144 / 96 = 10.5 rounds up to 11; 61 × 1.5 = 91.5 rounds up to 92.
  EXPECT_EQ(Edges(ScaleRectForDpi({7, 12, 101, 61}, 144, 96)), Edges({11, 18, 152, 92}));
  EXPECT_EQ(Edges(ScaleRectForDpi({-101, -7, 0, 3}, 144, 96)), Edges({-152, -11, 0, 5}));
  // There and back at the two densities gives the rectangle it started from.
  const PixelRect laidOut{14, 80, 626, 202};
  // All four edges are even, so 1.5 times each is a whole number and the trip back is exact.
  EXPECT_EQ(Edges(ScaleRectForDpi(ScaleRectForDpi(laidOut, 144, 96), 96, 144)), Edges(laidOut));
  EXPECT_EQ(ScaleForDpi(24, 120, 96), 30);
  EXPECT_EQ(ScaleForDpi(24, 120, 0), 24) << "an unknown density leaves the size alone";
}

}  // namespace
}  // namespace vantel3
