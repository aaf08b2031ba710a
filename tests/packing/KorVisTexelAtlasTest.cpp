#include <gtest/gtest.h>

#include "packing/KorVisChartRaster.h"
#include "packing/KorVisTexelAtlas.h"

namespace {

// A rectangle of whole texels (a hair narrower, so that touching adds no
// column), dilated by `padding`.
KorVisChartRaster Block(int width, int height, int padding) {
  KorVisChartRaster::Shape shape;
  shape.width = width - 0.5;
  shape.height = height - 0.5;
  KorVisChartRaster raster;
  EXPECT_TRUE(raster.Build(shape, 1.0, 0.0, 1.0, padding, 64));
  EXPECT_EQ(raster.Width(), width);
  EXPECT_EQ(raster.Height(), height);
  return raster;
}

// A bar resting on a short pillar at its left end shuts in free texels under
// its right part. A small chart fits there, far lower than on top of the bar;
// only the search under overhangs finds that room.
TEST(KorVisTexelAtlas, RoomUnderAnOverhangIsFoundWhenAsked) {
  constexpr int kPadding = 1;
  const KorVisChartRaster pillar = Block(4, 4, kPadding);
  const KorVisChartRaster bar = Block(40, 4, kPadding);
  const KorVisChartRaster small = Block(2, 2, kPadding);
  for (const bool underOverhangs : {false, true}) {
    SCOPED_TRACE(underOverhangs);
    KorVisTexelAtlas atlas;
    atlas.Reset(64, underOverhangs);
    // Dilated corners: the pillar's texels at rows 1 to 4, the bar's at 6 to 9.
    atlas.Place(pillar, 0, 0);
    atlas.Place(bar, 0, 5);
    for (const bool byMiddle : {false, true}) {
      KorVisTexelAtlas::Spot spot;
      // Within the bar's span: beside it the floor is free to all.
      atlas.FindSpot(small, 0, 36, 0, 60, byMiddle, &spot);
      ASSERT_TRUE(spot.Found());
      if (underOverhangs) {
        EXPECT_LE(spot.y + 4, 6) << "under the bar, clear of it";
        EXPECT_GE(spot.x, 5) << "right of the pillar, clear of it";
      } else {
        EXPECT_GE(spot.y, 9) << "on top of the bar";
      }
    }
  }
}

}  // namespace
