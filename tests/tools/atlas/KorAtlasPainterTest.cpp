#include "tools/atlas/KorAtlasPainter.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "tests/support/AllocationFaults.h"
#include "tests/support/PngPixels.h"

namespace {

// One face: a rectangle of two triangles at u 0.25..0.75, v 0.25..0.5.
KorModel OneChart() {
  KorModel model;
  KorModelFace face;
  face.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
  face.triangles = {0, 1, 2, 0, 2, 3};
  face.uvs = {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.5f, 0.25f, 0.5f};
  model.faces.push_back(face);
  // A face not unwrapped is left out of the picture.
  face.uvs.clear();
  model.faces.push_back(face);
  return model;
}

KorAtlasPaintOptions Options() {
  KorAtlasPaintOptions options;
  options.size = 64;
  options.squareSide = 1.0;
  options.halfSpacing = 0.05;
  return options;
}

enum class Picture { Png, Svg };

std::string Paint(const KorModel& model, Picture picture) {
  std::ostringstream out;
  const KorAtlasPainter painter(Options());
  if (picture == Picture::Png)
    painter.WritePng({&model}, out);
  else
    painter.WriteSvg({&model}, out);
  return out.str();
}

TEST(KorAtlasPainterTest, ChartsAreFilledWhereTheirCoordinatesSay) {
  const KorModel model = OneChart();
  const korvis_test::PngPixels png = korvis_test::DecodePng(Paint(model, Picture::Png));
  ASSERT_EQ(png.width, 64);
  const auto pixel = [&](int x, int y) {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * 64 + x);
    return std::array<int, 3>{png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]};
  };
  const std::array<double, 3> colour = KorAtlasPainter::ChartColour(0);
  const std::array<int, 3> chart = {KorAtlasCanvas::Channel(colour[0]), KorAtlasCanvas::Channel(colour[1]),
                                    KorAtlasCanvas::Channel(colour[2])};
  // v points up: the chart is in the lower half of the picture.
  EXPECT_EQ(pixel(32, 40), chart);
  EXPECT_EQ(pixel(32, 20), (std::array<int, 3>{255, 255, 255}));
  // Its spacing shows in light grey just outside it.
  EXPECT_EQ(pixel(32, 49), (std::array<int, 3>{238, 238, 238}));
}

// A face the model colours is painted in that colour, not the palette's.
TEST(KorAtlasPainterTest, ColouredFaceIsFilledInItsColour) {
  KorModel model = OneChart();
  model.faces[0].coloured = true;
  model.faces[0].colour = {0.8f, 0.1f, 0.1f};
  const korvis_test::PngPixels png = korvis_test::DecodePng(Paint(model, Picture::Png));
  const std::size_t at = 3 * (40 * 64 + 32);
  EXPECT_EQ((std::array<int, 3>{png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]}),
            (std::array<int, 3>{KorAtlasCanvas::Channel(0.8f), KorAtlasCanvas::Channel(0.1f),
                                KorAtlasCanvas::Channel(0.1f)}));
}

TEST(KorAtlasPainterTest, SvgCoordinatesAreThePicturesPixels) {
  const std::string svg = Paint(OneChart(), Picture::Svg);
  EXPECT_NE(svg.find("<path d=\"M16 48L48 48L48 32Z\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<path d=\"M16 48L48 32L16 32Z\"/>"), std::string::npos) << svg;
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

class KorAtlasPainterFaultTest : public ::testing::TestWithParam<Picture> {};

// Whichever allocation fails, painting throws std::bad_alloc having written
// nothing, or it was one it could do without and the bytes are the same.
TEST_P(KorAtlasPainterFaultTest, AnyFailedAllocationIsOutOfMemory) {
  const KorModel model = OneChart();
  const std::size_t before = korvis_test::AllocationCount();
  const std::string expected = Paint(model, GetParam());
  const std::size_t allocations = korvis_test::AllocationCount() - before;
  ASSERT_GT(allocations, 0u);
  for (std::size_t n = 1; n <= allocations; ++n) {
    std::ostringstream out;
    out << std::string(1 << 16, ' ');  // the stream's room, so that it alone need not grow
    out.seekp(0);
    bool failed = false;
    {
      const korvis_test::AllocationFault fault(n);
      const KorAtlasPainter painter(Options());
      try {
        if (GetParam() == Picture::Png)
          painter.WritePng({&model}, out);
        else
          painter.WriteSvg({&model}, out);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    const std::string written = out.str().substr(0, static_cast<std::size_t>(out.tellp()));
    if (failed) {
      EXPECT_TRUE(written.empty()) << "allocation " << n;
    } else {
      EXPECT_EQ(written, expected) << "allocation " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, KorAtlasPainterFaultTest, ::testing::Values(Picture::Png, Picture::Svg),
                         [](const ::testing::TestParamInfo<Picture>& info) {
                           return std::string(info.param == Picture::Png ? "Png" : "Svg");
                         });

}  // namespace
