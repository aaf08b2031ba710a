/*
 * Checks that a chart collection owns what it is given, keeps its total area in step and sorts the
 * tallest chart first. Its test charts count how often their height is read and report their
 * destruction, which makes ownership and skipped sorting visible. Appended charts come from new
 * and are not deleted here, since the collection takes them over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "charts/KorVisChartCollection.h"
#include "tests/support/RecordingWorkers.h"

namespace {

using korvis_test::StandInChart;

// A chart that adds one to `*destroyed` when it goes.
StandInChart* Counted(float width, float height, int* destroyed) {
  auto* chart = new StandInChart(width, height);
  chart->CountingDestructionIn(destroyed);
  return chart;
}

TEST(KorVisChartCollectionTest, OwnsItsChartsAndSumsTheirAreas) {
  int destroyed = 0;
  {
    KorVisChartCollection collection;
    EXPECT_EQ(collection.Append(nullptr), -1);
    EXPECT_EQ(collection.Size(), 0);
    collection.Append(Counted(1.0f, 2.5f, &destroyed));
    collection.Append(Counted(2.0f, 2.0f, &destroyed));
    // 1 * 2.5 + 2 * 2 = 6.5, exact in float, so plain equality will do.
    EXPECT_EQ(collection.GetTotalArea(), 6.5f);
    EXPECT_EQ(collection.Append(nullptr), -1);
    EXPECT_EQ(collection.Size(), 2);
    EXPECT_EQ(collection.GetTotalArea(), 6.5f);

    collection.Empty();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(collection.Size(), 0);
    EXPECT_EQ(collection.GetTotalArea(), 0.0f);

    // Left for the destructor, which must bring the count from 2 to 3.
    collection.Append(Counted(1.0f, 1.0f, &destroyed));
  }
  EXPECT_EQ(destroyed, 3);
}

std::vector<float> Heights(const KorVisChartCollection& collection) {
  std::vector<float> heights;
  for (int i = 0; i < collection.Size(); ++i) heights.push_back(collection[i]->GetHeight());
  return heights;
}

TEST(KorVisChartCollectionTest, SortsTallestFirstOnceUntilAppended) {
  KorVisChartCollection collection;
  for (float height : {5.0f, 2.0f, 8.0f}) collection.Append(new StandInChart(1.0f, height));
  EXPECT_EQ(collection[0]->GetHeight(), 5.0f);
  collection.SortChartsByHeight();
  EXPECT_EQ(Heights(collection), (std::vector<float>{8.0f, 5.0f, 2.0f}));

  // Already sorted: nothing is compared again.
  auto* tallest = static_cast<StandInChart*>(collection[0]);
  // Taken after Heights has read the charts, so that only the second sort lies between the two
  // counts.
  const int reads = tallest->HeightReads();
  collection.SortChartsByHeight();
  EXPECT_EQ(tallest->HeightReads(), reads);

  // Appending must undo the sorted state, or the 20 would stay last.
  collection.Append(new StandInChart(1.0f, 20.0f));
  collection.SortChartsByHeight();
  EXPECT_EQ(Heights(collection), (std::vector<float>{20.0f, 8.0f, 5.0f, 2.0f}));
}

TEST(KorVisChartCollectionTest, OneChartIsNeverCompared) {
  KorVisChartCollection collection;
  auto* only = new StandInChart(1.0f, 3.0f);
  collection.Append(only);
  collection.SortChartsByHeight();
  EXPECT_EQ(only->HeightReads(), 0);
}

TEST(KorVisChartCollectionTest, CompareTreatsHeightsWithinOneAsEqual) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The result is 1 when the second is taller by one or more and -1 when the first is. NaN on
  // either side gives -1, and heights whose difference overflows float still keep their order.
  struct {
    float first, second;
    int expected;
  } cases[] = {{10.0f, 10.9f, 0}, {10.0f, 11.0f, 1},  {11.0f, 10.0f, -1}, {10.0f, 9.1f, 0},
               {0.0f, 0.0f, 0},   {nan, 1.0f, -1},    {1.0f, nan, -1},    {0.0f, inf, 1},
               {inf, 0.0f, -1},   {-3e38f, 3e38f, 1}, {3e38f, -3e38f, -1}};
  for (const auto& c : cases) {
    StandInChart first(0.0f, c.first);
    StandInChart second(0.0f, c.second);
    EXPECT_EQ(KorVisChartCollection::CompareChartsByHeight(&first, &second), c.expected)
        << c.first << " vs " << c.second;
  }
  StandInChart chart(0.0f, 1.0f);
  // -2 lies outside the three orderings, so null cannot pass for a tie.
  EXPECT_EQ(KorVisChartCollection::CompareChartsByHeight(nullptr, &chart), -2);
  EXPECT_EQ(KorVisChartCollection::CompareChartsByHeight(&chart, nullptr), -2);
}

// Whole heights are needed, as ties within one are not transitive: 10 ties with 10.9 and 10.9 with
// 11.8, but 10 and 11.8 differ. Whole numbers are equal or at least one apart.
TEST(KorVisChartCollectionTest, SortOrdersHeightsThatDifferByOneOrMore) {
  std::mt19937 random(3);
  KorVisChartCollection collection;
  for (int k = 0; k < 300; ++k) collection.Append(new StandInChart(1.0f, static_cast<float>(random() % 40)));
  collection.SortChartsByHeight();
  const std::vector<float> heights = Heights(collection);
  for (size_t i = 0; i < heights.size(); ++i)
    for (size_t j = i + 1; j < heights.size(); ++j) ASSERT_GE(heights[i], heights[j]) << i << " " << j;
}

}  // namespace
