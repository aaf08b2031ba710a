#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charts/KorVisChartCollection.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "platform/system/list.h"
#include "tests/support/PackingChecks.h"
#include "tests/support/StandInChart.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using korvis_test::AppendStandIns;
using korvis_test::ChartLog;
using korvis_test::ChartSize;
using korvis_test::StandInChart;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Total area 15 + 8 + 6 + 2 = 31, the source of the efficiencies below: 31 / 64 = 0.484375 for
// side 8 and 31 / 100 = 0.31 for side 10.
const std::vector<ChartSize> kWorkedExample = {{3, 5}, {2, 4}, {2, 3}, {1, 2}};

struct Offset {
  float x, y;
};

// One packing whose every number is known in advance.
struct KnownPacking {
  const char* name;
  std::vector<ChartSize> charts;  // already tallest first
  float spacing;
  float ratio;
  std::vector<Offset> offsets;
  float side;
  HRESULT result;
  float efficiency;
};

class KnownPackingTest : public ::testing::TestWithParam<KnownPacking> {};

TEST_P(KnownPackingTest, GivesTheOffsetsSideAndCoordinates) {
  const KnownPacking& c = GetParam();
  KorVisChartCollection collection;
  const auto logs = AppendStandIns(collection, c.charts);
  KorVisBBoxChartPacker packer(&collection);
  ASSERT_EQ(packer.SetSpacing(c.spacing), S_OK);
  ASSERT_EQ(packer.SetSquareRatio(c.ratio), S_OK);

  EXPECT_EQ(packer.Pack(), c.result);
  EXPECT_EQ(packer.GetPackingEfficiency(), c.efficiency);
  for (std::size_t i = 0; i < c.charts.size(); ++i) {
    // One offset per chart even when the side grows on the way: charts already placed are not
    // moved again.
    ASSERT_EQ(logs[i]->offsets.size(), 1u) << "chart " << i;
    EXPECT_EQ(logs[i]->offsets[0].first, c.offsets[i].x) << "chart " << i;
    EXPECT_EQ(logs[i]->offsets[0].second, c.offsets[i].y) << "chart " << i;
  }

  // The corner (width, height) of every chart lands where the final side
  // puts it.
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
  for (std::size_t i = 0; i < c.charts.size(); ++i) {
    ASSERT_EQ(logs[i]->coordinates.size(), 1u);
    const std::vector<float>& uv = logs[i]->coordinates[0];
    // EXPECT_EQ below is exact, so the rounding steps count: local + offset is summed in float,
    // the half spacing is added and the division done in double, and the result is rounded to
    // float once. Another order could differ in the last bit.
    const auto expected = [&](float local, float offset) {
      return static_cast<float>((static_cast<double>(local + offset) + c.spacing * 0.5) / c.side);
    };
    // Three floats per vertex, so 6 and 7 are u and v of vertex 2, the (width, height) corner, and
    // 8 is its third coordinate.
    EXPECT_EQ(uv[6], expected(c.charts[i].width, c.offsets[i].x)) << "chart " << i;
    EXPECT_EQ(uv[7], expected(c.charts[i].height, c.offsets[i].y)) << "chart " << i;
    EXPECT_EQ(uv[8], 0.0f);
  }
}

// WorkedExample starts from side sqrt(31), about 5.57. Widths 3 and 2 fill the first row from the
// left. The next row lies at y 5 and runs from the right, and its height 3 pushes the side to 5 +
// 3 = 8, so its charts start at x 8 - 2 = 6 and 6 - 1 = 5. With ratio 2 the side is about 11.1,
// all four widths, 8 in total, fit in one row, and the result is S_OK.
INSTANTIATE_TEST_SUITE_P(
    Shelf, KnownPackingTest,
    ::testing::Values(
        KnownPacking{
            "WorkedExample", kWorkedExample, 0.0f, 1.0f, {{0, 0}, {3, 0}, {6, 5}, {5, 5}}, 8.0f, S_FALSE, 0.484375f},
        KnownPacking{
            "WorkedExampleSpaced", kWorkedExample, 1.0f, 1.5f, {{0, 0}, {4, 0}, {8, 6}, {6, 6}}, 10.0f, S_FALSE, 0.31f},
        KnownPacking{"WorkedExampleOneRow",
                     kWorkedExample,
                     0.0f,
                     2.0f,
                     {{0, 0}, {3, 0}, {5, 0}, {7, 0}},
                     std::sqrt(31.0f) * 2.0f,
                     S_OK,
                     31.0f / ((std::sqrt(31.0f) * 2.0f) * (std::sqrt(31.0f) * 2.0f))},
        KnownPacking{"SingleSquare", {{4, 4}}, 0.0f, 1.0f, {{4, 4}}, 8.0f, S_FALSE, 0.25f},
        KnownPacking{"SingleSquareSpaced", {{4, 4}}, 1.0f, 1.0f, {{0, 0}}, 5.0f, S_FALSE, 0.64f}),
    [](const ::testing::TestParamInfo<KnownPacking>& info) { return std::string(info.param.name); });

// The single 4 x 4 chart: local 0..4 to [0.5, 1] without spacing, to
// [0.1, 0.9] with spacing 1.
TEST(KorVisBBoxChartPackerTest, WritesTheSingleSquareCornersExactly) {
  struct Case {
    float spacing;
    float low, high;
  };
  // Without spacing the chart sits at offset 4 on side 8: (0 + 4) / 8 = 0.5 and (4 + 4) / 8 = 1.
  // With spacing 1 it sits at offset 0 on side 5: 0.5 / 5 = 0.1 and 4.5 / 5 = 0.9, given as the
  // nearest floats.
  for (const Case& c : {Case{0.0f, 0.5f, 1.0f}, Case{1.0f, 0.100000001f, 0.899999976f}}) {
    KorVisChartCollection collection;
    const auto logs = AppendStandIns(collection, {{4, 4}});
    KorVisBBoxChartPacker packer(&collection);
    packer.SetSpacing(c.spacing);
    packer.SetSquareRatio(1.0f);
    ASSERT_EQ(packer.Pack(), S_FALSE);
    ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
    const std::vector<float> expected = {c.low, c.low, 0, c.high, c.low, 0, c.high, c.high, 0, c.low, c.high, 0};
    ASSERT_EQ(logs[0]->coordinates.size(), 1u);
    EXPECT_EQ(logs[0]->coordinates[0], expected) << "spacing " << c.spacing;
  }
}

TEST(KorVisBBoxChartPackerTest, SettersRejectValuesBelowTheirLimits) {
  KorVisBBoxChartPacker packer;
  EXPECT_EQ(packer.GetSquareRatio(), 0.0f);
  EXPECT_EQ(packer.SetSquareRatio(1.5f), S_OK);
  EXPECT_EQ(packer.SetSquareRatio(0.99f), E_INVALIDARG);
  EXPECT_EQ(packer.GetSquareRatio(), 1.5f);
  EXPECT_EQ(packer.SetSquareRatio(1.0f), S_OK);
  EXPECT_EQ(packer.GetSquareRatio(), 1.0f);

  // The spacing refused leaves spacing 1 in force: the single square then
  // packs as with spacing 1.
  KorVisChartCollection collection;
  AppendStandIns(collection, {{4, 4}});
  EXPECT_EQ(packer.SetChartCollection(&collection), S_OK);
  EXPECT_EQ(packer.SetSpacing(1.0f), S_OK);
  EXPECT_EQ(packer.SetSpacing(-0.5f), E_INVALIDARG);
  // The efficiency tells which spacing was in force: 16 / 25 = 0.64 is side 5, from spacing 1,
  // while spacing 0 leads to side 8 and 16 / 64 = 0.25.
  ASSERT_EQ(packer.Pack(), S_FALSE);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.64f);
  EXPECT_EQ(packer.SetSpacing(0.0f), S_OK);
  ASSERT_EQ(packer.Pack(), S_FALSE);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.25f);
}

// Pack wants a collection and a ratio before it looks at the size: either one missing gives
// E_UNEXPECTED, an empty collection E_FAIL. A stopped Pack leaves the side alone, and the writing
// step depends on that: side 0 means E_UNEXPECTED, while a side kept from an earlier Pack lets it
// go on.
TEST(KorVisBBoxChartPackerTest, PackChecksInOrderAndChangesNothingWhenStopped) {
  KorVisChartCollection charts;
  const auto logs = AppendStandIns(charts, {{4, 4}});
  KorVisChartCollection empty;

  KorVisBBoxChartPacker packer;
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED);  // no collection, no ratio
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.0f);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED);

  packer.SetChartCollection(&empty);
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED) << "the ratio is checked before the size";
  packer.SetChartCollection(&charts);
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED) << "a fresh packer has no ratio";
  EXPECT_TRUE(logs[0]->offsets.empty());
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED) << "side still 0";

  packer.SetSquareRatio(1.0f);
  packer.SetChartCollection(&empty);
  EXPECT_EQ(packer.Pack(), E_FAIL);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED) << "side still 0";

  packer.SetChartCollection(&charts);
  ASSERT_EQ(packer.Pack(), S_FALSE);
  packer.SetChartCollection(&empty);
  EXPECT_EQ(packer.Pack(), E_FAIL);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK) << "nothing to write, side kept";
  packer.SetChartCollection(&charts);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.25f) << "side 8 kept";

  packer.SetChartCollection(nullptr);
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.0f);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED);
}

// Position of the chart whose log is `log` in the collection's current order.
int PositionOf(KorVisChartCollection& collection, const std::shared_ptr<ChartLog>& log) {
  for (int i = 0; i < collection.Size(); ++i) {
    auto* chart = static_cast<StandInChart*>(collection[i]);
    if (chart->Log() == log) return i;
  }
  return -1;
}

TEST(KorVisBBoxChartPackerTest, EmptyChartIsSkippedByPackAndStopsTheWriting) {
  KorVisChartCollection collection;
  AppendStandIns(collection, {{3, 5}, {2, 3}});
  StandInChart* empty = StandInChart::Empty();
  // Set beforehand so that finding the same (7, 9) after Pack shows the chart was passed over, not
  // placed at some default.
  empty->SetOffset(7.0f, 9.0f);
  const auto emptyLog = empty->Log();
  collection.Append(empty);
  const auto after = AppendStandIns(collection, {{0.5f, 0.5f}});  // ties with the empty chart's height

  collection.SortChartsByHeight();
  // Drops whatever the setup and the sorting logged, so the list checked below is what Pack asks:
  // a single GetVertexCount, enough to skip the chart.
  emptyLog->calls.clear();
  KorVisBBoxChartPacker packer(&collection);
  packer.SetSquareRatio(1.0f);
  ASSERT_GE(packer.Pack(), 0);
  EXPECT_EQ(emptyLog->calls, std::vector<std::string>{"GetVertexCount"});
  EXPECT_EQ(empty->OffsetX(), 7.0f);
  EXPECT_EQ(empty->OffsetY(), 9.0f);
  EXPECT_EQ(after[0]->offsets.size(), 1u) << "the chart after the empty one is placed";

  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED);
  // The two charts tied in height may end up in either order, so the stopping point is looked up.
  // Charts before it have their coordinates; the empty one and those after it have none.
  const int stop = PositionOf(collection, emptyLog);
  for (int i = 0; i < collection.Size(); ++i) {
    auto* chart = static_cast<StandInChart*>(collection[i]);
    EXPECT_EQ(chart->Log()->coordinates.size(), i < stop ? 1u : 0u) << "position " << i;
  }
}

TEST(KorVisBBoxChartPackerTest, FailingChartEndsTheWritingWithItsResult) {
  // Where the fault strikes decides how far the failing chart gets. A failing GetUV or a NaN
  // coordinate is noticed before the array is handed over, a refusing SetTextureCoordinates only
  // afterwards, hence 0, 0 and 1 arrays.
  enum class Fault { GetUV, SetTextureCoordinates, NaNVertex };
  struct Case {
    const char* name;
    Fault fault;
    HRESULT failure;
    std::size_t arraysOnFailingChart;
  };
  for (const Case& c : {Case{"GetUV", Fault::GetUV, E_OUTOFMEMORY, 0u},
                        Case{"SetTextureCoordinates", Fault::SetTextureCoordinates, E_FAIL, 1u},
                        Case{"NaNVertex", Fault::NaNVertex, E_FAIL, 0u}}) {
    KorVisChartCollection collection;
    auto* tall = new StandInChart(3, 5);
    auto* failing = c.fault == Fault::NaNVertex ? new StandInChart(2, 3, {{0.0, 0.0}, {2.0, 0.0}, {std::nan(""), 3.0}})
                                                : new StandInChart(2, 3);
    auto* low = new StandInChart(1, 1.5f);
    if (c.fault == Fault::GetUV) failing->FailingUVAt(2, c.failure);
    if (c.fault == Fault::SetTextureCoordinates) failing->WithTextureResult(c.failure);
    // Appended lowest first, yet written in the order tall, failing, low: Pack itself sorts the
    // collection by falling height.
    collection.Append(low);
    collection.Append(failing);
    collection.Append(tall);
    const auto tallLog = tall->Log(), failingLog = failing->Log(), lowLog = low->Log();
    KorVisBBoxChartPacker packer(&collection);
    // Area 15 + 6 + 1.5 = 22.5 gives a side of about 9.49, wide enough for 3 + 2 + 1 = 6 in one
    // row, so Pack returns S_OK and the fault shows only in the writing.
    packer.SetSquareRatio(2.0f);
    ASSERT_EQ(packer.Pack(), S_OK);
    EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), c.failure) << c.name;
    EXPECT_EQ(tallLog->coordinates.size(), 1u) << c.name;
    EXPECT_EQ(failingLog->coordinates.size(), c.arraysOnFailingChart) << c.name;
    EXPECT_EQ(lowLog->coordinates.size(), 0u) << c.name;
    EXPECT_TRUE(std::find(lowLog->calls.begin(), lowLog->calls.end(), "GetOffset") == lowLog->calls.end());
  }
}

TEST(KorVisBBoxChartPackerTest, RefusedOffsetIsNotReported) {
  KorVisChartCollection collection;
  auto* chart = new StandInChart(4, 4);
  chart->RefusingNegativeOffsets();
  collection.Append(chart);
  KorVisBBoxChartPacker packer(&collection);
  packer.SetSquareRatio(1.0f);
  EXPECT_EQ(packer.Pack(), S_FALSE);
}

// Inputs on which the rows can make no progress: Pack must end, with E_FAIL,
// keeping the offsets of the charts placed before.
struct NoProgress {
  const char* name;
  std::vector<ChartSize> charts;
  float area;  // per chart; NaN: width * height
  float spacing;
  float ratio;
  std::size_t placedBefore;  // leading charts (in the given order) that get an offset
};

class KorVisBBoxChartPackerNoProgressTest : public ::testing::TestWithParam<NoProgress> {};

TEST_P(KorVisBBoxChartPackerNoProgressTest, PackEndsWithEFail) {
  const NoProgress& c = GetParam();
  KorVisChartCollection collection;
  std::vector<std::shared_ptr<ChartLog>> logs;
  for (const ChartSize& size : c.charts) {
    auto* chart = new StandInChart(size.width, size.height);
    // With an infinite or NaN extent, width * height would spoil the starting side as well. A
    // fixed area of 1 keeps that side finite, so the extent itself is what stops the rows.
    if (!std::isnan(c.area)) chart->WithArea(c.area);
    logs.push_back(chart->Log());
    collection.Append(chart);
  }
  KorVisBBoxChartPacker packer(&collection);
  packer.SetSpacing(c.spacing);
  packer.SetSquareRatio(c.ratio);
  EXPECT_EQ(packer.Pack(), E_FAIL);
  for (std::size_t i = 0; i < logs.size(); ++i)
    EXPECT_EQ(logs[i]->offsets.size(), i < c.placedBefore ? 1u : 0u) << "chart " << i;
}

// LandscapeSliver is finite but hopeless: with rows only 1 high, a width of 1e7 would take about
// ten million empty rows before the side caught up, so it has to end in E_FAIL like the infinite
// ones. The two cases with placedBefore 1 place the 2 x 5 chart first and then stall on the
// second.
INSTANTIATE_TEST_SUITE_P(Shelf, KorVisBBoxChartPackerNoProgressTest,
                         ::testing::Values(NoProgress{"ZeroExtent", {{0, 0}, {0, 0}}, kNaN, 0.0f, 1.0f, 0},
                                           NoProgress{"ZeroExtentSpaced", {{0, 0}, {0, 0}}, kNaN, 2.0f, 1.0f, 0},
                                           NoProgress{"NegativeHeight", {{0, -1}}, 0.0f, 0.0f, 1.0f, 0},
                                           NoProgress{"InfiniteWidth", {{2, 5}, {kInf, 1}}, 1.0f, 0.0f, 1.0f, 1},
                                           NoProgress{"NaNWidth", {{2, 5}, {kNaN, 1}}, 1.0f, 0.0f, 1.0f, 1},
                                           NoProgress{"InfiniteHeight", {{1, kInf}}, 1.0f, 0.0f, 1.0f, 0},
                                           NoProgress{"NaNHeight", {{1, kNaN}}, 1.0f, 0.0f, 1.0f, 0},
                                           NoProgress{"InfiniteArea", {{1, 1}}, kInf, 0.0f, 1.0f, 0},
                                           NoProgress{"NegativeArea", {{1, 1}}, -1.0f, 0.0f, 1.0f, 0},
                                           NoProgress{"NaNRatio", {{1, 1}}, kNaN, 0.0f, kNaN, 0},
                                           NoProgress{"InfiniteRatio", {{1, 1}}, kNaN, 0.0f, kInf, 0},
                                           NoProgress{"NaNSpacing", {{2, 5}, {2, 2}}, kNaN, kNaN, 1.0f, 0},
                                           NoProgress{"InfiniteSpacing", {{2, 5}, {2, 2}}, kNaN, kInf, 1.0f, 0},
                                           NoProgress{"LandscapeSliver", {{1e7f, 1}}, 1.0f, 0.0f, 1.0f, 0}),
                         [](const ::testing::TestParamInfo<NoProgress>& info) { return std::string(info.param.name); });

// A chart wider than tall breaks the chart contract but is still placed
// as the rows lay it, one empty row per height it has to climb.
TEST(KorVisBBoxChartPackerTest, ModestLandscapeChartIsStillPlaced) {
  KorVisChartCollection collection;
  const auto logs = AppendStandIns(collection, {{3, 1}});
  KorVisBBoxChartPacker packer(&collection);
  // The starting side is sqrt(3), about 1.73, below the width 3. Rows of height 1 stay empty at y
  // 0, 1 and 2 while the side climbs, and the chart lands at y 3.
  packer.SetSquareRatio(1.0f);
  EXPECT_EQ(packer.Pack(), S_FALSE);
  ASSERT_EQ(logs[0]->offsets.size(), 1u);
  EXPECT_EQ(logs[0]->offsets[0].second, 3.0f);
}

TEST(KorVisBBoxChartPackerTest, NoProgressKeepsTheSideAndTheNextPackWorks) {
  KorVisChartCollection collection;
  AppendStandIns(collection, {{4, 4}});
  KorVisBBoxChartPacker packer(&collection);
  packer.SetSquareRatio(1.0f);
  ASSERT_EQ(packer.Pack(), S_FALSE);
  // The NaN gets past the setter: had it been refused, ratio 1 would still hold and Pack would
  // return S_FALSE. The failed Pack leaves side 8, hence 16 / 64 = 0.25 below.
  packer.SetSquareRatio(kNaN);
  EXPECT_EQ(packer.Pack(), E_FAIL);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.25f);
  packer.SetSquareRatio(1.0f);
  EXPECT_EQ(packer.Pack(), S_FALSE);
}

// Random sets: without spacing every corner lands in the unit square, and no
// two charts ever share area. (Spacing is not checked: a chart of a row that
// is taller than the row's first by less than the spacing reaches into the
// gap above the row, as the shelf arithmetic lays it down.)
TEST(KorVisBBoxChartPackerTest, RandomSetsStayInsideAndApart) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::lognormal_distribution<float> length(1.0f, 1.0f);
    std::uniform_real_distribution<float> aspect(0.05f, 1.0f);
    std::vector<ChartSize> sizes(1 + random() % 60);
    for (ChartSize& size : sizes) {
      size.height = length(random);
      size.width = size.height * aspect(random);
    }
    const float spacing = seed % 2 == 0 ? 0.0f : 0.25f;
    // Ratios from 1 to 1 + 15 / 8 = 2.875, in steps of 1 / 8.
    const float ratio = 1.0f + static_cast<float>(random() % 16) / 8.0f;
    KorVisChartCollection collection;
    const auto logs = AppendStandIns(collection, sizes);
    KorVisBBoxChartPacker packer(&collection);
    packer.SetSpacing(spacing);
    packer.SetSquareRatio(ratio);
    ASSERT_GE(packer.Pack(), 0) << "seed " << seed;
    ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK) << "seed " << seed;

    std::vector<korvis_test::UVBox> boxes;
    for (const auto& log : logs) boxes.push_back(korvis_test::BoxOf(log->coordinates.at(0)));
    if (spacing == 0.0f) {
      EXPECT_EQ(korvis_test::FindOutside(boxes, 0.0, 1.0, 1e-6), "") << "seed " << seed;
    }
    EXPECT_EQ(korvis_test::FindCrowding(boxes, 0.0, 1e-6), "") << "seed " << seed;
  }
}

// Regression: the side grew while a right-to-left row was being filled (the
// row's third chart, tied in height with its first, raised the shelf top past
// the side), and the charts placed from the new edge overlapped those placed
// from the old one.
TEST(KorVisBBoxChartPackerTest, SideGrowingInsideARightToLeftRowKeepsTheRowApart) {
  KorVisChartCollection collection;
  const auto logs = AppendStandIns(collection, {{4, 5}, {4, 4.5f}, {1, 5}, {2, 2}});
  KorVisBBoxChartPacker packer(&collection);
  packer.SetSquareRatio(1.0f);
  ASSERT_EQ(packer.Pack(), S_FALSE);
  ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
  std::vector<korvis_test::UVBox> boxes;
  for (const auto& log : logs) boxes.push_back(korvis_test::BoxOf(log->coordinates.at(0)));
  EXPECT_EQ(korvis_test::FindCrowding(boxes, 0.0, 1e-6), "");
  EXPECT_EQ(korvis_test::FindOutside(boxes, 0.0, 1.0, 1e-6), "");
}

TEST(KorVisBBoxChartPackerTest, UnwrapWithTheDefaultPackerWritesEveryChart) {
  korvis_test::StandInChartGenerator generator({{3, 5}, {2, 4}, {2, 3}, {1, 2}, {0.5f, 0.5f}, {4, 4}});
  // No packer is set, so the unwrapper uses its own. The rep list can stay empty because the
  // charts come from the generator.
  KorVisRepUnwrapper unwrapper;
  ASSERT_EQ(unwrapper.SetChartGenerator(&generator), S_OK);
  list<Kor3DRep> reps;
  ASSERT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.01f), S_OK);

  std::vector<korvis_test::UVBox> boxes;
  for (const auto& log : generator.Logs()) {
    ASSERT_EQ(log->coordinates.size(), 1u);
    // The bisection halves a ratio interval of length 2 until it is no longer than 0.01: 2 / 128 =
    // 0.0156 is still too long, 2 / 256 = 0.0078 is not. That makes 8 steps, each with one Pack
    // that sets every chart's offset once.
    EXPECT_EQ(log->offsets.size(), 8u) << "one offset per bisection step";
    boxes.push_back(korvis_test::BoxOf(log->coordinates[0]));
  }
  EXPECT_EQ(korvis_test::FindOutside(boxes, 0.0, 1.0, 1e-6), "");
  EXPECT_EQ(korvis_test::FindCrowding(boxes, 0.0, 1e-6), "");
}

}  // namespace
