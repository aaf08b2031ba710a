#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/param/KorParamOverlapGrid_internal.h"

namespace {

struct OverlapCase {
  std::string name;
  std::vector<double> uv;
  std::vector<int> triangles;
  long long overlaps;
};

// Two or three triangles placed against one another in every way that matters.
std::vector<OverlapCase> Cases() {
  return {
      {"apart", {0, 0, 1, 0, 0, 1, 2, 2, 3, 2, 2, 3}, {0, 1, 2, 3, 4, 5}, 0},
      {"sharing_an_edge", {0, 0, 1, 0, 0, 1, 1, 1}, {0, 1, 2, 1, 3, 2}, 0},
      {"sharing_a_corner", {0, 0, 1, 0, 0, 1, -1, 0, 0, -1}, {0, 1, 2, 0, 3, 4}, 0},
      {"touching_along_a_line", {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1}, {0, 1, 2, 3, 4, 5}, 0},
      {"crossing", {0, 0, 2, 0, 0, 2, 1, -1, 1, 3, -1, 1}, {0, 1, 2, 3, 4, 5}, 1},
      {"one_inside_the_other", {0, 0, 10, 0, 0, 10, 1, 1, 2, 1, 1, 2}, {0, 1, 2, 3, 4, 5}, 1},
      {"folded_over_a_shared_edge", {0, 0, 1, 0, 0, 1, 0.2, 0.2}, {0, 1, 2, 0, 1, 3}, 1},
      {"wedges_overlapping_at_a_shared_corner", {0, 0, 2, 0, 0, 2, 2, 1, 1, 2}, {0, 1, 2, 0, 3, 4}, 1},
      {"identical", {0, 0, 1, 0, 0, 1}, {0, 1, 2, 0, 1, 2}, 1},
      {"clockwise_overlapping", {0, 0, 0, 2, 2, 0, 1, 1, 1, -1, 3, 1}, {0, 1, 2, 3, 4, 5}, 1},
      {"degenerate_has_no_interior", {0, 0, 2, 0, 0, 2, 0, 0, 1, 1, 2, 2}, {0, 1, 2, 3, 4, 5}, 0},
      // A sliver 1e-300 thin lying just outside a triangle's edge.
      {"sliver_outside_an_edge", {0, 0, 1, 0, 0, 1, 0.25, -1e-300, 0.75, -1e-300, 0.5, -2e-300}, {0, 1, 2, 3, 5, 4}, 0},
  };
}

class Overlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(Overlap, IsFoundExactly) {
  EXPECT_EQ(KorParamOverlapGrid(GetParam().uv, GetParam().triangles).CountOverlaps(100), GetParam().overlaps);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Overlap, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Many triangles over many cells: a grid of squares and a copy moved by half
// a cell overlaps in a known number of pairs, each counted once.
TEST(KorParamOverlapGrid, CountsEachPairOnceAcrossCells) {
  std::vector<double> uv;
  std::vector<int> triangles;
  const int n = 20;
  for (int copy = 0; copy < 2; ++copy)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double x = i * 2.0 + copy * 1000.0, y = j * 2.0;
        const int base = static_cast<int>(uv.size() / 2);
        uv.insert(uv.end(), {x, y, x + 1, y, x, y + 1});
        triangles.insert(triangles.end(), {base, base + 1, base + 2});
      }
  EXPECT_EQ(KorParamOverlapGrid(uv, triangles).CountOverlaps(1 << 30), 0);
  // Lay the second copy over the first, shifted a little: each triangle then overlaps its twin.
  for (std::size_t k = 2 * 3 * n * n; k < uv.size(); k += 2) {
    uv[k] -= 1000.0 - 0.25;
    uv[k + 1] += 0.25;
  }
  EXPECT_EQ(KorParamOverlapGrid(uv, triangles).CountOverlaps(1 << 30), n * n);
  EXPECT_EQ(KorParamOverlapGrid(uv, triangles).CountOverlaps(3), 3);
}

}  // namespace
