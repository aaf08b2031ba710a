/*
 * Checks the free-rectangle bookkeeping of KorVisMaxRectsBin. Reset opens an empty square,
 * FindPosition proposes a spot without claiming it, and Place claims a cell, after which the free
 * list must shrink around it. The first test drives that loop with random sizes and checks the
 * whole free list after each step; the second follows one small layout with known numbers.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "packing/KorVisMaxRectsBin.h"

namespace {

using Rect = KorVisMaxRectsBin::Rect;

// Strict comparisons: rectangles that only share an edge, such as x 0..7 and x 7..10, do not
// overlap.
bool Overlap(const Rect& a, const Rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

bool Inside(const Rect& outer, const Rect& inner) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// After every placement: free rectangles lie in the square, overlap nothing
// placed, contain no other free rectangle, and the next FindPosition answer
// is a free spot.
TEST(KorVisMaxRectsBinTest, FreeRectanglesStayFreeAndMaximalOnesOnly) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> length(0.5, 4.0);
    constexpr double kSide = 20.0;
    const Rect square{0.0, 0.0, kSide, kSide};
    KorVisMaxRectsBin bin;
    bin.Reset(kSide);
    std::vector<Rect> placed;
    for (int k = 0; k < 60; ++k) {
      const double w = length(random);
      const double h = length(random);
      KorVisMaxRectsBin::Position position{};
      if (!bin.FindPosition(w, h, seed % 2 == 0, &position)) break;
      // A turned chart swaps its sides, so its cell is h wide and w high.
      const Rect cell = position.rotated ? Rect{position.x, position.y, position.x + h, position.y + w}
                                         : Rect{position.x, position.y, position.x + w, position.y + h};
      ASSERT_TRUE(Inside(square, cell)) << "seed " << seed << " chart " << k;
      for (const Rect& other : placed) ASSERT_FALSE(Overlap(cell, other)) << "seed " << seed << " chart " << k;
      bin.Place(cell);
      placed.push_back(cell);

      for (std::size_t i = 0; i < bin.FreeCount(); ++i) {
        const Rect space = bin.FreeRectangle(i);
        ASSERT_TRUE(Inside(square, space));
        for (const Rect& other : placed) ASSERT_FALSE(Overlap(space, other)) << "seed " << seed << " chart " << k;
        // Inside also holds for equal rectangles, so a duplicate in the free list fails here too.
        for (std::size_t j = 0; j < bin.FreeCount(); ++j)
          ASSERT_FALSE(j != i && Inside(bin.FreeRectangle(j), space)) << "seed " << seed << " chart " << k;
      }
    }
  }
}

TEST(KorVisMaxRectsBinTest, PicksTheBestSpaceAndTurnsOnlyWhenAllowed) {
  KorVisMaxRectsBin bin;
  bin.Reset(10.0);
  bin.Place({0.0, 0.0, 7.0, 10.0});  // leaves a 3 x 10 column
  bin.Place({7.0, 0.0, 10.0, 6.0});  // and a 3 x 4 box above it
  KorVisMaxRectsBin::Position position{};
  ASSERT_TRUE(bin.FindPosition(3.0, 4.0, false, &position));
  EXPECT_EQ(position.x, 7.0);
  EXPECT_EQ(position.y, 6.0);
  EXPECT_FALSE(position.rotated);
  // The one space left is x 7..10, y 6..10. A 4 x 3 chart is too wide for it upright and fits
  // exactly once turned to 3 x 4.
  EXPECT_FALSE(bin.FindPosition(4.0, 3.0, false, &position));
  ASSERT_TRUE(bin.FindPosition(4.0, 3.0, true, &position));
  EXPECT_TRUE(position.rotated);
  EXPECT_EQ(bin.FreeCount(), 1u);
  ASSERT_TRUE(bin.FindLargest(2.0, 2.0, &position));
  EXPECT_EQ(position.space.x0, 7.0);
  EXPECT_EQ(position.space.y1, 10.0);
  EXPECT_FALSE(bin.FindLargest(4.0, 3.0, &position)) << "upright only";
  // The last space is 3 wide, below 3.5, so it goes.
  bin.DropNarrowerThan(3.5);
  EXPECT_EQ(bin.FreeCount(), 0u);
}

}  // namespace
