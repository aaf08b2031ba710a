#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charts/KorVisChartCollection.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "platform/system/list.h"
#include "tests/support/PackingChecks.h"
#include "tests/support/RectangleSets.h"
#include "tests/support/StandInChart.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using korvis_test::AppendRectCharts;
using korvis_test::AppendStandIns;
using korvis_test::ChartLog;
using korvis_test::RectSize;
using korvis_test::SetKind;
using korvis_test::StandInChart;
using korvis_test::UVBox;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The side Pack starts from, as the packer computes it.
float StartSide(KorVisChartCollection& collection, float ratio) { return std::sqrt(collection.GetTotalArea()) * ratio; }

// The written rectangles of rectangle charts.
std::vector<UVBox> BoxesOf(const std::vector<StandInChart*>& charts) {
  std::vector<UVBox> boxes;
  for (const StandInChart* chart : charts) boxes.push_back(korvis_test::BoxOf(chart->Coordinates()));
  return boxes;
}

// Every written rectangle is the chart at full size, upright or turned, at
// least half a spacing inside the unit square and a spacing from every other.
void ExpectSoundPlacement(const std::vector<RectSize>& sizes, const std::vector<UVBox>& boxes, double side,
                          double spacing, const std::string& context) {
  constexpr double kTolerance = 1e-6;
  // Half a spacing at each border and a full one between charts, both divided by the side as the
  // coordinates are. For side 10 and spacing 1 the margin is 0.05 and the gap 0.1.
  const double margin = spacing / 2.0 / side;
  // Bounds are checked twice: the unit square with no tolerance, since no coordinate may leave it
  // even by rounding, then the margin, where rounding is allowed for.
  EXPECT_EQ(korvis_test::FindOutside(boxes, 0.0, 1.0, 0.0), "") << context;
  EXPECT_EQ(korvis_test::FindOutside(boxes, margin, 1.0 - margin, kTolerance), "") << context;
  EXPECT_EQ(korvis_test::FindCrowding(boxes, spacing / side, kTolerance), "") << context;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const double bw = boxes[i].u1 - boxes[i].u0;
    const double bh = boxes[i].v1 - boxes[i].v0;
    const double w = sizes[i].width / side;
    const double h = sizes[i].height / side;
    // Width and height are tested together for each orientation, so a 1 x 3 chart written as 3 x 3
    // fails both. A square chart passes as both.
    const bool upright = std::abs(bw - w) < kTolerance && std::abs(bh - h) < kTolerance;
    const bool turned = std::abs(bw - h) < kTolerance && std::abs(bh - w) < kTolerance;
    EXPECT_TRUE(upright || turned) << context << ": chart " << i << " written at the wrong size";
  }
}

struct RandomSet {
  SetKind kind;
  std::size_t minCount, maxCount;  // beyond kLargeSingles, small charts fill in rows
  float spacing;
  bool rotation;
  // Each seed from 1 up to this number is one run with its own chart count and sizes.
  unsigned seeds;
};

class KorVisMaxRectsChartPackerRandomTest : public ::testing::TestWithParam<RandomSet> {};

// The unwrapper's bisection on random sets: after every Pack the placement is
// complete, S_OK keeps the starting side and S_FALSE grows it; the final
// coordinates are sound.
TEST_P(KorVisMaxRectsChartPackerRandomTest, BisectionLeavesASoundPlacement) {
  const RandomSet& c = GetParam();
  for (unsigned seed = 1; seed <= c.seeds; ++seed) {
    std::mt19937 random(seed);
    const std::size_t count = c.minCount + random() % (c.maxCount - c.minCount + 1);
    const std::vector<RectSize> sizes = korvis_test::MakeSizes(c.kind, count, seed);
    KorVisChartCollection collection;
    const std::vector<StandInChart*> charts = AppendRectCharts(collection, sizes);
    KorVisMaxRectsChartPacker packer(&collection);
    packer.SetSpacing(c.spacing);
    packer.SetAllowRotation(c.rotation);
    const std::string context =
        std::string(korvis_test::Name(c.kind)) + " seed " + std::to_string(seed) + " n " + std::to_string(count);

    // One packer serves all steps, so whatever it remembers from an earlier ratio is exercised
    // too. A fit moves the right end down, a grown side moves the left end up, and eight steps
    // bring the length from 2 to 0.0078.
    float left = 1.0f;
    float right = 3.0f;
    while (right - left > 0.01f) {
      const float ratio = (left + right) / 2.0f;
      ASSERT_EQ(packer.SetSquareRatio(ratio), S_OK);
      const HRESULT result = packer.Pack();
      ASSERT_TRUE(result == S_OK || result == S_FALSE) << context;
      const float start = StartSide(collection, ratio);
      // The S_OK case compares exactly, so this goes through the same float side instead of the
      // shorter 1 / ratio^2, which it equals only up to rounding: about 0.25 for ratio 2.
      const float startEfficiency = collection.GetTotalArea() / (start * start);
      if (result == S_OK) {
        EXPECT_EQ(packer.GetPackingEfficiency(), startEfficiency) << context << " ratio " << ratio;
        right = ratio;
      } else {
        // Only an upper bound: how far the side grows depends on the set, but any growth lowers
        // area / side^2.
        EXPECT_LT(packer.GetPackingEfficiency(), startEfficiency) << context << " ratio " << ratio;
        left = ratio;
      }
    }
    // Writes the layout of the last Pack, whether that one fitted or grew; the side recovered
    // below belongs to the same Pack.
    ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK) << context;
    const double side = std::sqrt(static_cast<double>(collection.GetTotalArea()) / packer.GetPackingEfficiency());
    ExpectSoundPlacement(sizes, BoxesOf(charts), side, c.spacing, context);
  }
}

INSTANTIATE_TEST_SUITE_P(MaxRects, KorVisMaxRectsChartPackerRandomTest,
                         ::testing::Values(RandomSet{SetKind::LogNormal, 1, 60, 0.0f, true, 12},
                                           RandomSet{SetKind::LogNormal, 1, 60, 1.5f, true, 12},
                                           RandomSet{SetKind::Uniform, 1, 60, 0.5f, false, 8},
                                           RandomSet{SetKind::NearSquare, 1, 60, 0.0f, true, 8},
                                           RandomSet{SetKind::HugeAndTiny, 1, 60, 2.0f, true, 8},
                                           RandomSet{SetKind::LogNormal, 121, 700, 0.0f, true, 3},
                                           RandomSet{SetKind::HugeAndTiny, 121, 700, 1.0f, true, 2},
                                           RandomSet{SetKind::UniformWhole, 121, 700, 0.25f, false, 2}),
                         [](const ::testing::TestParamInfo<RandomSet>& info) {
                           const RandomSet& c = info.param;
                           // The suffixes keep the names unique, as the test library requires: the
                           // two LogNormal sets of up to 60 charts differ only in "_spaced".
                           return std::string(korvis_test::Name(c.kind)) + "_" + std::to_string(c.maxCount) +
                                  (c.spacing > 0.0f ? "_spaced" : "") + (c.rotation ? "" : "_upright");
                         });

// Three charts that fill a 4 x 4 square only when the last one is turned:
// 1 x 4 stands at the left, 3 x 3 beside it, and 1 x 3 must lie in the 3 x 1
// strip left on top.
struct TurnFixture {
  KorVisChartCollection collection;
  std::shared_ptr<ChartLog> turned;
  std::shared_ptr<ChartLog> standing;

  TurnFixture() {
    AppendStandIns(collection, {{1, 4}, {3, 3}});
    auto* triangle = new StandInChart(1, 3, {{0.0, 0.0}, {1.0, 0.0}, {0.0, 3.0}});
    turned = triangle->Log();
    collection.Append(triangle);
    standing = static_cast<StandInChart*>(collection[0])->Log();
  }
};

TEST(KorVisMaxRectsChartPackerTest, TurnedChartGetsItsCoordinatesTurned) {
  TurnFixture fixture;
  KorVisMaxRectsChartPacker packer(&fixture.collection);
  // Area 4 + 9 + 3 = 16 makes the starting side exactly 4, so S_OK with efficiency 1 means that no
  // gap is left.
  packer.SetSquareRatio(1.0f);
  ASSERT_EQ(packer.Pack(), S_OK);
  EXPECT_EQ(packer.GetPackingEfficiency(), 1.0f);
  ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);

  // The cell's lower-left corner is (1, 3); local (x, y) turns to (3 - y, x).
  ASSERT_EQ(fixture.turned->offsets.size(), 1u);
  EXPECT_EQ(fixture.turned->offsets[0], std::make_pair(1.0f, 3.0f));
  // Vertex (0, 0) turns to (3, 0), moves to (4, 3) and becomes (1, 0.75) over side 4. Likewise (1,
  // 0) ends at (4, 4), and (0, 3) at (1, 3), that is (0.25, 0.75).
  const std::vector<float> expected = {1.0f, 0.75f, 0.0f, 1.0f, 1.0f, 0.0f, 0.25f, 0.75f, 0.0f};
  EXPECT_EQ(fixture.turned->coordinates.at(0), expected);
  const std::vector<float> upright = {0, 0, 0, 0.25f, 0, 0, 0.25f, 1, 0, 0, 1, 0};
  EXPECT_EQ(fixture.standing->coordinates.at(0), upright);
}

TEST(KorVisMaxRectsChartPackerTest, WithoutRotationNothingTurnsAndTheSquareGrows) {
  TurnFixture fixture;
  KorVisMaxRectsChartPacker packer(&fixture.collection);
  EXPECT_TRUE(packer.GetAllowRotation());
  EXPECT_EQ(packer.SetAllowRotation(false), S_OK);
  EXPECT_FALSE(packer.GetAllowRotation());
  packer.SetSquareRatio(1.0f);
  // At side 4 the charts would have to fill the square completely, but the 1 x 4 and 3 x 3 charts
  // leave a strip only 1 high, and the upright 1 x 3 chart needs height 3.
  ASSERT_EQ(packer.Pack(), S_FALSE);
  ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
  const float side = std::sqrt(fixture.collection.GetTotalArea() / packer.GetPackingEfficiency());
  const auto [ox, oy] = fixture.turned->offsets.at(0);
  const std::vector<float>& uv = fixture.turned->coordinates.at(0);
  const double local[3][2] = {{0, 0}, {1, 0}, {0, 3}};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(uv[3 * j], (local[j][0] + ox) / side, 1e-6) << "vertex " << j;
    EXPECT_NEAR(uv[3 * j + 1], (local[j][1] + oy) / side, 1e-6) << "vertex " << j;
  }
}

// A chart's coordinates are its own local coordinates, turned or not, moved
// by its offset and half the spacing, over the side: checked on charts with
// vertices inside them, in a set big enough to have charts of both kinds.
TEST(KorVisMaxRectsChartPackerTest, CoordinatesAreTheLocalOnesTurnedAndMoved) {
  constexpr float kSpacing = 0.5f;
  const std::vector<RectSize> sizes = korvis_test::MakeSizes(SetKind::LogNormal, 40, 3);
  KorVisChartCollection collection;
  std::vector<std::shared_ptr<ChartLog>> logs;
  std::vector<korvis_test::Vertices> vertices;
  for (const RectSize& size : sizes) {
    korvis_test::Vertices local = korvis_test::Corners(size.width, size.height);
    // An inner vertex away from the centre shows the direction of the turn: in a 1 x 3 chart it is
    // (0.25, 2.25) and turns to (0.75, 0.25), while the opposite turn would give (2.25, 0.75).
    local.emplace_back(size.width * 0.25, size.height * 0.75);
    auto* chart = new StandInChart(size.width, size.height, local);
    logs.push_back(chart->Log());
    vertices.push_back(local);
    collection.Append(chart);
  }
  KorVisMaxRectsChartPacker packer(&collection);
  packer.SetSpacing(kSpacing);
  ASSERT_GE(korvis_test::RunBisection(packer).result, 0);
  ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
  const double side = std::sqrt(static_cast<double>(collection.GetTotalArea()) / packer.GetPackingEfficiency());

  int turnedCount = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::vector<float>& uv = logs[i]->coordinates.at(0);
    // Each Pack of the bisection logs an offset; the last one belongs to the layout that was
    // written.
    const auto [ox, oy] = logs[i]->offsets.back();
    const UVBox box = korvis_test::BoxOf(uv);
    // The turn is read off the written width: a chart counts as turned when that width, scaled
    // back by the side, equals its height. For a square chart the width cannot tell, so it is
    // taken as upright.
    const bool turned =
        sizes[i].width != sizes[i].height && std::abs((box.u1 - box.u0) * side - sizes[i].height) < 1e-4;
    turnedCount += turned ? 1 : 0;
    for (std::size_t j = 0; j < vertices[i].size(); ++j) {
      const auto [x, y] = vertices[i][j];
      // A quarter turn to the left, shifted by the height so that the cell starts at 0: (x, y)
      // goes to (height - y, x).
      const double cellX = turned ? sizes[i].height - y : x;
      const double cellY = turned ? x : y;
      EXPECT_NEAR(uv[3 * j], (cellX + ox + kSpacing / 2.0) / side, 1e-6) << "chart " << i << " vertex " << j;
      EXPECT_NEAR(uv[3 * j + 1], (cellY + oy + kSpacing / 2.0) / side, 1e-6) << "chart " << i << " vertex " << j;
      EXPECT_EQ(uv[3 * j + 2], 0.0f);
    }
  }
  // If the charts were all of one kind, one branch of the formula above would go unchecked.
  EXPECT_GT(turnedCount, 0) << "the set should turn some charts";
  EXPECT_LT(turnedCount, static_cast<int>(sizes.size()));
}

// The same charts and spacing at 2^-27 and 2^27 times the size give the same
// normalized coordinates, bit for bit.
TEST(KorVisMaxRectsChartPackerTest, PlacementDoesNotDependOnScale) {
  for (const std::size_t count : {std::size_t{50}, std::size_t{600}}) {
    const std::vector<RectSize> sizes = korvis_test::MakeSizes(SetKind::LogNormal, count, 5);
    std::vector<std::vector<float>> written[2];
    // Powers of two change only the exponent of a float, so the scaling is exact, and the areas,
    // 2^-54 and 2^54 times the original, stay well inside float's range. A fixed absolute
    // threshold in the packing would therefore show as a difference.
    const float scales[2] = {std::ldexp(1.0f, -27), std::ldexp(1.0f, 27)};
    for (int s = 0; s < 2; ++s) {
      std::vector<RectSize> scaled = sizes;
      for (RectSize& size : scaled) {
        size.width *= scales[s];
        size.height *= scales[s];
      }
      KorVisChartCollection collection;
      const std::vector<StandInChart*> charts = AppendRectCharts(collection, scaled);
      KorVisMaxRectsChartPacker packer(&collection);
      // The spacing has to scale with the charts; left at 0.75 it would swamp the small set and
      // vanish beside the large one.
      packer.SetSpacing(0.75f * scales[s]);
      ASSERT_GE(korvis_test::RunBisection(packer).result, 0);
      ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
      for (const StandInChart* chart : charts) written[s].push_back(chart->Coordinates());
    }
    EXPECT_EQ(written[0], written[1]) << count << " charts";
  }
}

TEST(KorVisMaxRectsChartPackerTest, ChecksAndSettersAsTheShelfPacker) {
  KorVisChartCollection charts;
  const auto logs = AppendStandIns(charts, {{2, 3}});
  KorVisChartCollection empty;
  KorVisMaxRectsChartPacker packer;
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.0f);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED);

  packer.SetChartCollection(&charts);
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED) << "no ratio yet";
  EXPECT_EQ(packer.SetSquareRatio(0.99f), E_INVALIDARG);
  EXPECT_EQ(packer.GetSquareRatio(), 0.0f);
  EXPECT_EQ(packer.SetSpacing(-0.5f), E_INVALIDARG);
  EXPECT_EQ(packer.SetSquareRatio(1.0f), S_OK);
  EXPECT_TRUE(logs[0]->offsets.empty());

  packer.SetChartCollection(&empty);
  EXPECT_EQ(packer.Pack(), E_FAIL);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED) << "side still 0";

  packer.SetChartCollection(&charts);
  // The starting side is sqrt(6), about 2.45. Growth has to stop at exactly 3, not somewhere above
  // it, which the efficiency of 6 / 9 confirms.
  ASSERT_EQ(packer.Pack(), S_FALSE) << "a 2 x 3 chart needs a side of 3";
  EXPECT_EQ(packer.GetPackingEfficiency(), 6.0f / 9.0f);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
  packer.SetChartCollection(&empty);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK) << "nothing to write";
  // Going back to the collection packed earlier does not bring its placement back: after the
  // switch, Pack has to run again before coordinates can be written.
  packer.SetChartCollection(&charts);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED) << "no placement of this collection yet";
}

TEST(KorVisMaxRectsChartPackerTest, EmptyChartIsSkippedByPackAndStopsTheWriting) {
  KorVisChartCollection collection;
  const auto before = AppendStandIns(collection, {{3, 5}, {2, 3}});
  StandInChart* empty = StandInChart::Empty();
  empty->SetOffset(7.0f, 9.0f);
  const auto emptyLog = empty->Log();
  // Drops what the setup logged, so the list checked below comes from the packing: the area for
  // the total, and the vertex count that makes Pack skip the chart.
  emptyLog->calls.clear();
  collection.Append(empty);
  const auto after = AppendStandIns(collection, {{1, 1}});

  KorVisMaxRectsChartPacker packer(&collection);
  packer.SetSquareRatio(2.0f);
  ASSERT_EQ(packer.Pack(), S_OK);
  EXPECT_EQ(emptyLog->calls, (std::vector<std::string>{"GetArea", "GetVertexCount"}));
  EXPECT_EQ(empty->OffsetX(), 7.0f);
  EXPECT_EQ(empty->OffsetY(), 9.0f);
  EXPECT_EQ(after[0]->offsets.size(), 1u);

  // The writing goes through the collection in order and stops at the empty chart: the two before
  // it keep their coordinates, the 1 x 1 chart after it gets none.
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED);
  EXPECT_EQ(before[0]->coordinates.size(), 1u);
  EXPECT_EQ(before[1]->coordinates.size(), 1u);
  EXPECT_EQ(after[0]->coordinates.size(), 0u);
}

TEST(KorVisMaxRectsChartPackerTest, FailingChartEndsTheWritingWithItsResult) {
  struct Case {
    const char* name;
    bool nanVertex;
    HRESULT failure;
  };
  for (const Case& c : {Case{"GetUV", false, E_OUTOFMEMORY}, Case{"NaNVertex", true, E_FAIL}}) {
    KorVisChartCollection collection;
    auto* first = new StandInChart(3, 5);
    auto* failing = c.nanVertex ? new StandInChart(2, 3, {{0.0, 0.0}, {std::nan(""), 3.0}}) : new StandInChart(2, 3);
    // Fails at the second vertex, when the first has already been read; even so, no partial array
    // may reach the chart.
    if (!c.nanVertex) failing->FailingUVAt(1, c.failure);
    auto* last = new StandInChart(1, 1);
    collection.Append(first);
    collection.Append(failing);
    collection.Append(last);
    KorVisMaxRectsChartPacker packer(&collection);
    // Area 15 + 6 + 1 = 22 gives a side of about 9.38, roomy enough for all three charts, so the
    // fault shows only in the writing.
    packer.SetSquareRatio(2.0f);
    ASSERT_EQ(packer.Pack(), S_OK);
    EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), c.failure) << c.name;
    EXPECT_EQ(first->Log()->coordinates.size(), 1u) << c.name;
    EXPECT_EQ(failing->Log()->coordinates.size(), 0u) << c.name;
    EXPECT_EQ(last->Log()->coordinates.size(), 0u) << c.name;
  }
}

// Input that gives no square to pack in: Pack ends with E_FAIL and changes
// neither the side nor any offset.
struct BadInput {
  const char* name;
  std::vector<korvis_test::ChartSize> charts;
  float area;  // per chart; NaN: width * height
  float spacing;
  float ratio;
};

class KorVisMaxRectsChartPackerBadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(KorVisMaxRectsChartPackerBadInputTest, PackEndsWithEFail) {
  const BadInput& c = GetParam();
  KorVisChartCollection collection;
  std::vector<std::shared_ptr<ChartLog>> logs;
  for (const korvis_test::ChartSize& size : c.charts) {
    auto* chart = new StandInChart(size.width, size.height);
    // A fixed area keeps a NaN or infinite extent out of the total, so the extent itself has to be
    // what makes Pack fail.
    if (!std::isnan(c.area)) chart->WithArea(c.area);
    logs.push_back(chart->Log());
    collection.Append(chart);
  }
  KorVisMaxRectsChartPacker packer(&collection);
  packer.SetSpacing(c.spacing);
  packer.SetSquareRatio(c.ratio);
  EXPECT_EQ(packer.Pack(), E_FAIL);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.0f) << "side unchanged";
  // Nothing is placed before the input is known to be usable: in NaNWidth the sound 2 x 5 chart
  // comes first and still gets no offset.
  for (std::size_t i = 0; i < logs.size(); ++i) EXPECT_TRUE(logs[i]->offsets.empty()) << "chart " << i;
}

// HugeSpacing is finite by itself, but two cells at least 3e38 wide and high need a square of side
// 6e38, beyond float's largest value of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(MaxRects, KorVisMaxRectsChartPackerBadInputTest,
                         ::testing::Values(BadInput{"ZeroExtent", {{0, 0}, {0, 0}}, kNaN, 0.0f, 1.0f},
                                           BadInput{"NaNWidth", {{2, 5}, {kNaN, 1}}, 1.0f, 0.0f, 1.0f},
                                           BadInput{"InfiniteWidth", {{2, 5}, {kInf, 1}}, 1.0f, 0.0f, 1.0f},
                                           BadInput{"NaNHeight", {{2, 5}, {1, kNaN}}, 1.0f, 0.0f, 1.0f},
                                           BadInput{"InfiniteHeight", {{1, kInf}}, 1.0f, 0.0f, 1.0f},
                                           BadInput{"NegativeWidth", {{-1, 2}}, 1.0f, 0.0f, 1.0f},
                                           BadInput{"InfiniteArea", {{1, 1}}, kInf, 0.0f, 1.0f},
                                           BadInput{"NegativeArea", {{1, 1}}, -1.0f, 0.0f, 1.0f},
                                           BadInput{"NaNRatio", {{1, 1}}, kNaN, 0.0f, kNaN},
                                           BadInput{"InfiniteRatio", {{1, 1}}, kNaN, 0.0f, kInf},
                                           BadInput{"NaNSpacing", {{2, 5}, {2, 2}}, kNaN, kNaN, 1.0f},
                                           BadInput{"InfiniteSpacing", {{2, 5}, {2, 2}}, kNaN, kInf, 1.0f},
                                           BadInput{"HugeSpacing", {{2, 5}, {2, 2}}, kNaN, 3e38f, 1.0f}),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Charts without extent are fine as long as something gives them room: the
// spacing, or other charts.
TEST(KorVisMaxRectsChartPackerTest, ZeroExtentChartsPackWithSpacingOrCompany) {
  struct Case {
    std::vector<korvis_test::ChartSize> charts;
    float spacing;
  };
  // In the first case the area and so the starting side are 0, and only the 1 x 1 cells made by
  // the spacing give the square a size to grow to. In the second the start is sqrt(6), about 2.45,
  // and the 0 x 4 chart needs a side of at least 4.
  for (const Case& c : {Case{{{0, 0}, {0, 0}, {0, 0}}, 1.0f}, Case{{{0, 0}, {2, 3}, {0, 4}}, 0.0f}}) {
    KorVisChartCollection collection;
    const auto logs = AppendStandIns(collection, c.charts);
    KorVisMaxRectsChartPacker packer(&collection);
    packer.SetSpacing(c.spacing);
    packer.SetSquareRatio(1.0f);
    EXPECT_GE(packer.Pack(), 0);
    EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
    for (const auto& log : logs) EXPECT_EQ(log->coordinates.size(), 1u);
  }
}

// Regression guard for the remembered fitting placement: other charts in the
// same collection, same count, must not inherit it.
TEST(KorVisMaxRectsChartPackerTest, RefilledCollectionIsPackedAnew) {
  KorVisChartCollection collection;
  AppendRectCharts(collection, korvis_test::MakeSizes(SetKind::Uniform, 30, 1));
  KorVisMaxRectsChartPacker packer(&collection);
  packer.SetSquareRatio(2.0f);
  ASSERT_EQ(packer.Pack(), S_OK);

  // The collection object and the count of 30 stay the same, so neither tells the packer that the
  // charts have changed.
  collection.Empty();
  const std::vector<RectSize> sizes = korvis_test::MakeSizes(SetKind::HugeAndTiny, 30, 2);
  const std::vector<StandInChart*> charts = AppendRectCharts(collection, sizes);
  packer.SetSquareRatio(1.0f);
  ASSERT_GE(packer.Pack(), 0);
  ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
  const double side = std::sqrt(static_cast<double>(collection.GetTotalArea()) / packer.GetPackingEfficiency());
  // An old placement reused for the new charts would show here as overlaps, missing margins or
  // charts outside the square.
  ExpectSoundPlacement(sizes, BoxesOf(charts), side, 0.0, "refilled");
}

TEST(KorVisMaxRectsChartPackerTest, UnwrapWithTheDenserPackerWritesEveryChart) {
  std::vector<korvis_test::ChartSize> sizes;
  for (const RectSize& size : korvis_test::MakeSizes(SetKind::LogNormal, 25, 9))
    sizes.push_back({size.width, size.height});
  korvis_test::StandInChartGenerator generator(sizes);
  KorVisMaxRectsChartPacker packer;
  KorVisRepUnwrapper unwrapper;
  ASSERT_EQ(unwrapper.SetChartGenerator(&generator), S_OK);
  // Takes the place of the unwrapper's default packer. Packer and generator are locals declared
  // before the unwrapper, so they outlive it.
  ASSERT_EQ(unwrapper.SetPacker(&packer), S_OK);
  list<Kor3DRep> reps;
  ASSERT_EQ(unwrapper.Unwrap(reps, 1.0f, 0.01f), S_OK);

  std::vector<UVBox> boxes;
  for (const auto& log : generator.Logs()) {
    ASSERT_EQ(log->coordinates.size(), 1u);
    boxes.push_back(korvis_test::BoxOf(log->coordinates[0]));
  }
  EXPECT_EQ(korvis_test::FindOutside(boxes, 0.0, 1.0, 0.0), "");
  EXPECT_EQ(korvis_test::FindCrowding(boxes, 0.0, 1e-6), "");
}

}  // namespace
