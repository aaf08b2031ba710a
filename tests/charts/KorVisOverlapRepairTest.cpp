/*
 * Builds two triangles that are apart in double but overlap once rounded to float, and checks that
 * the overlap is found and then undone by moving one corner without turning either triangle over.
 * The junction cases drive one fixture three ways: straight through Overlapping and Repair,
 * through a chart that must hand its face the parted pair, and through a chart that holds the
 * overlap itself and must pass the coordinates on unchanged. The other tests place floats directly
 * to pin which pairs Overlapping reports.
 */
#include "charts/KorVisOverlapRepair.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "charts/KorVisRoundingRepair.h"
#include "tests/support/FaceBackedChart.h"
#include "tests/support/FloatRoundingFixtures.h"

namespace {

using korvis_test::CheckMoves;
using korvis_test::Magnified;
using Point = korvis_test::FixturePoint;
constexpr double kUlp = korvis_test::kQuarterUlp;

// Triangle A = (0, 1, 2) left of the edge 3–5 of triangle B = (3, 4, 5); the
// two share no corner. The edge leans `lean` units in the last place to the
// right over its height; A's corner 1 lies at `height` (a share of the
// edge's height), left of the edge in double but rounded across it in float.
struct JunctionCase {
  // Becomes part of the gtest name, so it must be unique in its table and made of letters, digits
  // and underscores.
  const char* name;
  double lean;
  double height;
  double corner;  // corner 1's x in units in the last place right of 0.3125
};

const std::vector<int> kTriangles = {0, 1, 2, 3, 4, 5};

// Corner 3 is the foot of the leaning edge and corner 5 its top, so at the share `height` the edge
// stands lean * height units right of 0.3125. Both triangles run counter-clockwise.
std::vector<Point> Fixture(const JunctionCase& junction) {
  return {{0.25, 0.25},    {0.3125 + junction.corner * kUlp, 0.25 + 0.125 * junction.height},
          {0.25, 0.375},   {0.3125, 0.25},
          {0.375, 0.3125}, {0.3125 + junction.lean * kUlp, 0.375}};
}

std::vector<KorVisOverlapRepair::Pair> Overlaps(const std::vector<float>& coords, std::size_t stride) {
  return KorVisOverlapRepair(kTriangles.data(), 2, 6).Overlapping(coords.data(), stride);
}

// A sign of 0 fails as well as -1, so a repair that parts the pair by flattening a triangle does
// not pass.
bool BothCounterClockwise(const std::vector<float>& coords, std::size_t stride) {
  for (int t = 0; t < 2; ++t) {
    const float* p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = &coords[stride * static_cast<std::size_t>(kTriangles[3 * static_cast<std::size_t>(t) + k])];
    if (KorVisRoundingRepair::OrientationSign(p[0], p[1], p[2]) != 1) return false;
  }
  return true;
}

class KorVisOverlapRepairJunctionTest : public ::testing::TestWithParam<JunctionCase> {};

const JunctionCase kJunctions[] = {
    {"CornerRoundsAQuarterStepAcross", 3.0, 0.25, 0.6},
    {"CornerRoundsAnEighthStepAcross", 7.0, 0.375, 2.55},
};

TEST_P(KorVisOverlapRepairJunctionTest, RepairPartsThePairRoundingMade) {
  const std::vector<Point> points = Fixture(GetParam());
  std::vector<float> coords = korvis_test::RoundedToFloat(points, 2);
  const std::vector<KorVisOverlapRepair::Pair> pairs = Overlaps(coords, 2);
  ASSERT_EQ(pairs, (std::vector<KorVisOverlapRepair::Pair>{{0, 1}})) << "the fixture no longer shows the fault";
  const std::vector<float> before = coords;
  std::vector<double> reference;
  for (const Point& p : points) reference.insert(reference.end(), {p.x, p.y});
  const std::vector<bool> wound = {true, true};
  EXPECT_EQ(KorVisOverlapRepair(kTriangles.data(), 2, 6).Repair(coords.data(), 2, reference.data(), 1.0, wound, pairs),
            0);
  EXPECT_TRUE(Overlaps(coords, 2).empty());
  EXPECT_TRUE(BothCounterClockwise(coords, 2));
  EXPECT_EQ(CheckMoves(before, coords, 2), std::vector<int>{1});
}

TEST_P(KorVisOverlapRepairJunctionTest, ChartHandsItsFaceThePartedPair) {
  const std::vector<Point> points = Fixture(GetParam());
  korvis_test::FaceBackedChart chart(Magnified(points), kTriangles);
  const std::vector<float> coords = korvis_test::RoundedToFloat(points, 3);
  ASSERT_EQ(chart.SetTextureCoordinates(coords.data()), S_OK);
  const std::vector<float>& written = chart.Written();
  ASSERT_EQ(written.size(), coords.size());
  EXPECT_TRUE(Overlaps(written, 3).empty());
  EXPECT_TRUE(BothCounterClockwise(written, 3));
  EXPECT_EQ(CheckMoves(coords, written, 3), std::vector<int>{1});
}

TEST_P(KorVisOverlapRepairJunctionTest, OverlapTheChartHoldsIsHandedOnAsItIs) {
  const std::vector<Point> points = Fixture(GetParam());
  korvis_test::FaceBackedChart chart(Magnified(points), kTriangles);
  // Corner 1 well inside B in the chart itself.
  chart.SetLocal(1, 80.0f, 32.0f);
  // These floats overlap just as in the test above; only the chart's own layout differs, so an
  // unchanged result shows that this layout decides whether a repair is made.
  const std::vector<float> coords = korvis_test::RoundedToFloat(points, 3);
  ASSERT_EQ(chart.SetTextureCoordinates(coords.data()), S_OK);
  EXPECT_EQ(chart.Written(), coords);
}

INSTANTIATE_TEST_SUITE_P(Junctions, KorVisOverlapRepairJunctionTest, ::testing::ValuesIn(kJunctions),
                         [](const ::testing::TestParamInfo<JunctionCase>& info) {
                           return std::string(info.param.name);
                         });

// Floats placed outright: which pairs count as overlapping.
struct PlacementCase {
  const char* name;
  std::vector<float> coords;  // u, v per vertex
  std::vector<int> triangles;
  std::vector<KorVisOverlapRepair::Pair> expected;
};

class KorVisOverlapRepairPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// One float step either side of 0.5. Both must stay above kPlacements, whose initialisers read
// them.
const float kUp = std::nextafter(0.5f, 1.0f);
const float kDown = std::nextafter(0.5f, 0.0f);

// The first three cases slide a corner of the left triangle across the vertical edge x = 0.5;
// contact alone must not count. In the fold, vertex 3 at (0.75, 0.25) lies on the same side of the
// diagonal as vertex 1, so the second triangle is clockwise and covers part of the first. In the
// last case the segment y = 0.5 runs through the first triangle but has no inside of its own.
const PlacementCase kPlacements[] = {
    {"CornerOnTheEdgeOnlyTouches", {0, 0, 0.5f, 0.5f, 0, 1, 0.5f, 0, 1, 0.5f, 0.5f, 1}, {0, 1, 2, 3, 4, 5}, {}},
    {"CornerOneStepInsideOverlaps", {0, 0, kUp, 0.5f, 0, 1, 0.5f, 0, 1, 0.5f, 0.5f, 1}, {0, 1, 2, 3, 4, 5}, {{0, 1}}},
    {"CornerOneStepOutsideIsApart", {0, 0, kDown, 0.5f, 0, 1, 0.5f, 0, 1, 0.5f, 0.5f, 1}, {0, 1, 2, 3, 4, 5}, {}},
    {"NeighboursAcrossASharedEdgeTouch", {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, {}},
    {"FoldOverASharedEdgeOverlaps", {0, 0, 1, 0, 1, 1, 0.75f, 0.25f}, {0, 1, 2, 0, 2, 3}, {{0, 1}}},
    {"TriangleWithoutAreaHasNoInterior", {0, 0, 1, 0, 1, 1, 0, 0.5f, 1, 0.5f, 2, 0.5f}, {0, 1, 2, 3, 4, 5}, {}},
};

TEST_P(KorVisOverlapRepairPlacementTest, OverlappingFindsExactlyTheInteriorsThatMeet) {
  const PlacementCase& placement = GetParam();
  const KorVisOverlapRepair repair(placement.triangles.data(), static_cast<int>(placement.triangles.size() / 3),
                                   static_cast<int>(placement.coords.size() / 2));
  EXPECT_EQ(repair.Overlapping(placement.coords.data(), 2), placement.expected);
}

INSTANTIATE_TEST_SUITE_P(Placements, KorVisOverlapRepairPlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           return std::string(info.param.name);
                         });

// Copies of one triangle, each shifted a little: every two overlap. Up to
// the triangles and 64 pairs they are all listed; beyond, they are the
// chart's own and none are.
TEST(KorVisOverlapRepairTest, StackOfOverlapsFarBeyondRoundingIsLeftAlone) {
  for (const int copies : {12, 13}) {
    std::vector<float> coords;
    std::vector<int> triangles;
    for (int c = 0; c < copies; ++c) {
      const float shift = 0.01f * static_cast<float>(c);
      coords.insert(coords.end(), {shift, 0.0f, 1.0f + shift, 0.0f, shift, 1.0f});
      triangles.insert(triangles.end(), {3 * c, 3 * c + 1, 3 * c + 2});
    }
    const std::vector<KorVisOverlapRepair::Pair> pairs =
        KorVisOverlapRepair(triangles.data(), copies, 3 * copies).Overlapping(coords.data(), 2);
    // 12 copies make 66 pairs, within the limit of 12 + 64 = 76; 13 make 78, just over 77. The two
    // counts straddle the limit.
    const std::size_t all = static_cast<std::size_t>(copies * (copies - 1) / 2);
    EXPECT_EQ(pairs.size(), all <= static_cast<std::size_t>(copies) + 64 ? all : 0u) << copies << " copies";
  }
}

}  // namespace
