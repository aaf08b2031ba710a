#include "charts/KorVisRoundingRepair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/FaceBackedChart.h"
#include "tests/support/FloatRoundingFixtures.h"

namespace {

using korvis_test::CheckMoves;
using korvis_test::Magnified;
using Point = korvis_test::FixturePoint;
constexpr double kUlp = korvis_test::kQuarterUlp;

// A sliver a, b, c below the edge a–c (counter-clockwise, positive area in
// double) and a wide triangle a, c, d above it. Only the sliver's heights
// change from case to case; every x is a float already.
struct SliverCase {
  const char* name;
  double heightA;  // in units in the last place above 0.25
  double heightB;
  double heightC;
};

std::vector<Point> Fixture(const SliverCase& sliver) {
  return {{0.25, 0.25 + sliver.heightA * kUlp},
          {0.3125, 0.25 + sliver.heightB * kUlp},
          {0.375, 0.25 + sliver.heightC * kUlp},
          {0.3125, 0.375}};
}

const std::vector<int> kTriangles = {0, 1, 2, 0, 2, 3};

int Sign(const std::vector<float>& coords, std::size_t stride, int triangle) {
  const int* corner = &kTriangles[3 * static_cast<std::size_t>(triangle)];
  return KorVisRoundingRepair::OrientationSign(&coords[stride * static_cast<std::size_t>(corner[0])],
                                               &coords[stride * static_cast<std::size_t>(corner[1])],
                                               &coords[stride * static_cast<std::size_t>(corner[2])]);
}

// A chart over a face GP whose local coordinates are the magnified fixture.
class FixtureChart : public korvis_test::FaceBackedChart {
 public:
  explicit FixtureChart(const std::vector<Point>& points) : FaceBackedChart(Magnified(points), kTriangles) {}
  // Turns the chart's own triangle `t` over, as a fold it holds would be.
  void Fold(int t) {
    const int b = kTriangles[3 * static_cast<std::size_t>(t) + 1];
    double x = 0.0;
    double y = 0.0;
    GetUV(b, &x, &y);
    SetLocal(b, static_cast<float>(x), 1.0f);
  }
};

// Both triangles of `after` counter-clockwise, one corner of `before` moved.
void ExpectUnturnedByOneMove(const std::vector<float>& before, const std::vector<float>& after, std::size_t stride) {
  EXPECT_EQ(Sign(after, stride, 0), 1);
  EXPECT_EQ(Sign(after, stride, 1), 1);
  EXPECT_EQ(CheckMoves(before, after, stride).size(), 1u);
}

class KorVisRoundingRepairSliverTest : public ::testing::TestWithParam<SliverCase> {};

// Rounding carries the sliver's corner b across (or onto) the edge a–c.
const SliverCase kSlivers[] = {
    // a rounds down, c up, b up past the rounded edge: turned over.
    {"CornerCrossesTheEdge", 0.49, 0.98, 1.49},
    // All three round onto one line: no area left.
    {"CornersMeetOnALine", 0.1, 0.05, 0.1},
};

TEST_P(KorVisRoundingRepairSliverTest, RepairLeavesNoTurnedTriangle) {
  const std::vector<Point> points = Fixture(GetParam());
  std::vector<float> coords = korvis_test::RoundedToFloat(points, 2);
  ASSERT_LE(Sign(coords, 2, 0), 0) << "the fixture no longer shows the fault";
  const std::vector<float> before = coords;
  const std::vector<bool> wound = {true, true};
  EXPECT_EQ(KorVisRoundingRepair(kTriangles.data(), 2, 4, wound).Repair(coords.data(), 2), 0);
  ExpectUnturnedByOneMove(before, coords, 2);
}

TEST_P(KorVisRoundingRepairSliverTest, ChartHandsItsFaceTheRepairedCoordinates) {
  const std::vector<Point> points = Fixture(GetParam());
  FixtureChart chart(points);
  const std::vector<float> coords = korvis_test::RoundedToFloat(points, 3);
  ASSERT_EQ(chart.SetTextureCoordinates(coords.data()), S_OK);
  const std::vector<float>& written = chart.Written();
  ASSERT_EQ(written.size(), coords.size());
  ExpectUnturnedByOneMove(coords, written, 3);
}

TEST_P(KorVisRoundingRepairSliverTest, FoldTheChartHoldsIsHandedOnAsItIs) {
  const std::vector<Point> points = Fixture(GetParam());
  FixtureChart chart(points);
  chart.Fold(0);
  const std::vector<float> coords = korvis_test::RoundedToFloat(points, 3);
  ASSERT_EQ(chart.SetTextureCoordinates(coords.data()), S_OK);
  EXPECT_EQ(chart.Written(), coords);
}

INSTANTIATE_TEST_SUITE_P(Slivers, KorVisRoundingRepairSliverTest, ::testing::ValuesIn(kSlivers),
                         [](const ::testing::TestParamInfo<SliverCase>& info) { return std::string(info.param.name); });

TEST(KorVisRoundingRepairTest, ChartThatRoundingKeepsValidIsHandedOnBitForBit) {
  // Heights on the float grid: nothing to round.
  const std::vector<Point> points = Fixture({"OnTheGrid", 2.0, 1.0, 2.0});
  FixtureChart chart(points);
  const std::vector<float> coords = korvis_test::RoundedToFloat(points, 3);
  ASSERT_EQ(Sign(coords, 3, 0), 1);
  ASSERT_EQ(chart.SetTextureCoordinates(coords.data()), S_OK);
  EXPECT_EQ(chart.Written(), coords);
}

TEST(KorVisRoundingRepairTest, OrientationSignTellsOneUnitInTheLastPlaceFromALine) {
  // Points on the line through (0.5, 0.5) and (3, 3), and one unit in the
  // last place beside it.
  const float one = 1.0f;
  const float up = std::nextafter(one, 2.0f);
  const float a[2] = {0.5f, 0.5f};
  const float onLine[2] = {one, one};
  const float above[2] = {one, up};
  const float below[2] = {up, one};
  const float far[2] = {3.0f, 3.0f};
  EXPECT_EQ(KorVisRoundingRepair::OrientationSign(a, onLine, far), 0);
  EXPECT_EQ(KorVisRoundingRepair::OrientationSign(a, far, above), 1);
  EXPECT_EQ(KorVisRoundingRepair::OrientationSign(a, far, below), -1);
  EXPECT_EQ(KorVisRoundingRepair::OrientationSign(a, above, far), -1);
}

}  // namespace
