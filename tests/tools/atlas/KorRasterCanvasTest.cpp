#include "tools/atlas/KorRasterCanvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using Pixel = std::array<int, 3>;
const KorAtlasCanvas::Colour kWhite = {1.0, 1.0, 1.0}, kBlack = {0.0, 0.0, 0.0};
const KorAtlasCanvas::Colour kRed = {1.0, 0.0, 0.0}, kBlue = {0.0, 0.0, 1.0};

Pixel At(const KorRasterCanvas& canvas, int x, int y) {
  const std::size_t at = 3 * (static_cast<std::size_t>(y) * canvas.Size() + x);
  return {canvas.Pixels()[at], canvas.Pixels()[at + 1], canvas.Pixels()[at + 2]};
}

KorRasterCanvas WhiteCanvas(int size) {
  KorRasterCanvas canvas(size);
  canvas.Clear(kWhite);
  return canvas;
}

// A square split along its diagonal into two triangles of two colours.
struct SquareCase {
  const char* name;
  double x, y, side;
};

const SquareCase kSquares[] = {
    {"OnPixelCorners", 2.0, 3.0, 10.0}, {"OnPixelCentres", 2.5, 3.5, 10.0}, {"Fractional", 1.3, 2.71, 9.37},
    {"Tiny", 4.45, 4.45, 0.3},          {"PastTheEdge", -3.2, 10.6, 20.0},
};

class KorRasterCanvasSquareTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(KorRasterCanvasSquareTest, NeighbourTrianglesLeaveNoSeam) {
  const SquareCase& square = GetParam();
  KorRasterCanvas canvas = WhiteCanvas(16);
  const double x0 = square.x, y0 = square.y, x1 = x0 + square.side, y1 = y0 + square.side;
  canvas.FillTriangles({x0, y0, x1, y0, x1, y1}, kRed);
  canvas.FillTriangles({x0, y0, x1, y1, x0, y1}, kBlue);
  // Exactly the pixels whose centre is in the square are painted, each in
  // the colour of the triangle holding its centre.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const bool inside = cx >= x0 && cx < x1 && cy >= y0 && cy < y1;
      const Pixel pixel = At(canvas, x, y);
      if (!inside) {
        EXPECT_EQ(pixel, (Pixel{255, 255, 255})) << x << ", " << y;
      } else if (cx - x0 > cy - y0) {
        EXPECT_EQ(pixel, (Pixel{255, 0, 0})) << x << ", " << y;
      } else if (cx - x0 < cy - y0) {
        EXPECT_EQ(pixel, (Pixel{0, 0, 255})) << x << ", " << y;
      } else {
        EXPECT_NE(pixel, (Pixel{255, 255, 255})) << "a centre on the diagonal, " << x << ", " << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Squares, KorRasterCanvasSquareTest, ::testing::ValuesIn(kSquares),
                         [](const ::testing::TestParamInfo<SquareCase>& info) { return std::string(info.param.name); });

TEST(KorRasterCanvasTest, CoverageBlendsByTheShareOfThePixel) {
  KorRasterCanvas canvas = WhiteCanvas(8);
  // Half of pixel 0, all of pixel 1, half of pixel 2; a quarter at the
  // corner of rows 4 and 5.
  canvas.FillRectangle(0.5, 0.0, 2.0, 1.0, kBlack);
  canvas.FillRectangle(3.5, 3.5, 1.0, 1.0, kBlack);
  EXPECT_EQ(At(canvas, 0, 0), (Pixel{127, 127, 127}));
  EXPECT_EQ(At(canvas, 1, 0), (Pixel{0, 0, 0}));
  EXPECT_EQ(At(canvas, 2, 0), (Pixel{127, 127, 127}));
  EXPECT_EQ(At(canvas, 3, 0), (Pixel{255, 255, 255}));
  for (const auto& [x, y] : {std::pair{3, 3}, {4, 3}, {3, 4}, {4, 4}}) {
    EXPECT_EQ(At(canvas, x, y), (Pixel{191, 191, 191})) << x << ", " << y;
  }
}

TEST(KorRasterCanvasTest, OverlappingSegmentsAreLaidOnOnce) {
  KorRasterCanvas once = WhiteCanvas(16), twice = WhiteCanvas(16);
  const std::vector<double> segment = {1.2, 2.7, 13.9, 11.1};
  once.StrokeSegments(segment, kBlack, 1.0);
  std::vector<double> both = segment;
  both.insert(both.end(), {13.9, 11.1, 1.2, 2.7, 5.0, 1.0, 5.0, 15.0});
  twice.StrokeSegments(both, kBlack, 1.0);
  bool partial = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const Pixel pixel = At(once, x, y);
      partial = partial || (pixel[0] > 0 && pixel[0] < 255);
      // Away from the crossing segment, the doubled line is the single one.
      if (x < 4 || x > 6) {
        EXPECT_EQ(At(twice, x, y), pixel) << x << ", " << y;
      }
    }
  EXPECT_TRUE(partial) << "a slanted line has anti-aliased pixels";
}

TEST(KorRasterCanvasTest, SegmentEndsAreCutSquare) {
  KorRasterCanvas canvas = WhiteCanvas(12);
  canvas.StrokeSegments({2.0, 5.5, 9.0, 5.5}, kBlack, 1.0);
  for (int x = 0; x < 12; ++x) {
    const int expected = x >= 2 && x < 9 ? 0 : 255;
    EXPECT_EQ(At(canvas, x, 5)[0], expected) << x;
    EXPECT_EQ(At(canvas, x, 4)[0], 255) << x;
    EXPECT_EQ(At(canvas, x, 6)[0], 255) << x;
  }
}

TEST(KorRasterCanvasTest, DashesRunOnRoundTheCorners) {
  KorRasterCanvas canvas = WhiteCanvas(32);
  // The top side covers pixel row 1 from x = 1 to 25, so that its third
  // dash (on from 20 to 26 along the outline) turns the top-right corner.
  canvas.StrokeRectangle(1.0, 1.5, 24.0, 12.0, kBlack, 1.0, {6.0, 4.0});
  for (int x = 1; x < 25; ++x) {
    const bool on = std::fmod(x + 0.5 - 1.0, 10.0) < 6.0;
    EXPECT_EQ(At(canvas, x, 1)[0], on ? 0 : 255) << x;
  }
  // The right side's line is half in column 24, half in column 25; the
  // mitre fills the corner, and the dash ends 2 down the side.
  EXPECT_EQ(At(canvas, 25, 1)[0], 127);
  EXPECT_EQ(At(canvas, 24, 2)[0], 127);
  EXPECT_EQ(At(canvas, 25, 2)[0], 127);
  EXPECT_EQ(At(canvas, 25, 3)[0], 191);
  EXPECT_EQ(At(canvas, 25, 4)[0], 255);
}

TEST(KorRasterCanvasTest, CoordinatesOutsideThePictureOrNotNumbersDrawNothingWrong) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> shapes = {{nan, 1.0, 5.0, 5.0, 1.0, 5.0},
                                                   {-1e300, -1e300, 1e300, 1e300, 1e300, -1e300},
                                                   {inf, 0.0, 0.0, inf, -inf, -inf},
                                                   {20.0, 20.0, 30.0, 20.0, 30.0, 30.0},
                                                   {3.0, 3.0, 3.0, 3.0, 3.0, 3.0}};
  for (const std::vector<double>& shape : shapes) {
    KorRasterCanvas canvas = WhiteCanvas(8);
    canvas.FillTriangles(shape, kBlack);
    canvas.StrokeSegments({shape[0], shape[1], shape[2], shape[3]}, kBlack, 1.0);
    canvas.FillRectangle(shape[0], shape[1], shape[2], shape[3], kBlack);
    canvas.StrokeRectangle(shape[0], shape[1], shape[2], shape[3], kBlack, 1.0, {6.0, 4.0});
    EXPECT_EQ(canvas.Pixels().size(), 3u * 8 * 8);
  }
}

}  // namespace
