/*
 * Exercises the integer and pointer collections and the list template: how they index, grow, sort
 * and answer out-of-range positions. The sorting tests share a helper that stores the addresses of
 * a vector's elements, sorts those pointers through a comparison callback and returns them in
 * their new order. Both collections count from 1, while the list counts from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "platform/system/KorRawCollPV.h"
#include "platform/system/KorRawCollint.h"
#include "platform/system/list.h"

namespace {

TEST(KorRawCollTest, PositionsAreOneBasedAndOutsideGivesNothing) {
  KorRawCollint ints(0);
  EXPECT_EQ(ints.Append(7), 1);
  EXPECT_EQ(ints.Append(9), 2);
  EXPECT_EQ(ints[1], 7);
  EXPECT_EQ(ints[2], 9);
  EXPECT_EQ(ints[0], 0);
  EXPECT_EQ(ints[3], 0);
  ints.RemoveAll(1);
  EXPECT_EQ(ints.Size(), 0);
  EXPECT_EQ(ints[1], 0);

  int a = 0;
  KorRawCollPV pointers(0);
  pointers.Append(&a);
  EXPECT_EQ(pointers[1], &a);
  EXPECT_EQ(pointers[2], nullptr);
  EXPECT_EQ(pointers[-1], nullptr);
}

// The callback receives the stored pointers themselves, not the addresses of their slots as with
// qsort, so one cast reaches the int.
int CompareInts(const void* first, const void* second) {
  const int a = *static_cast<const int*>(first);
  const int b = *static_cast<const int*>(second);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Heights closer than 1 compare equal, as the chart sort does: not a strict
// weak order.
int CompareWithinOne(const void* first, const void* second) {
  // Integer division makes differences below 10 equal: 0 ties with 6 and 6 with 12, yet 0 sorts
  // before 12.
  const int d = *static_cast<const int*>(second) - *static_cast<const int*>(first);
  return d / 10 == 0 ? 0 : (d > 0 ? -1 : 1);
}

// Taken by reference because the result points into the caller's vector, which must not reallocate
// while the pointers are in use.
std::vector<int*> SortWith(std::vector<int>& values, KorRawCollPV::Compare compare) {
  KorRawCollPV collection(0);
  for (int& value : values) collection.Append(&value);
  collection.QuickSort(compare);
  std::vector<int*> out;
  for (int k = 1; k <= collection.Size(); ++k) out.push_back(static_cast<int*>(collection[k]));
  return out;
}

TEST(KorRawCollTest, QuickSortOrdersWithAConsistentComparison) {
  std::mt19937 random(7);
  for (int n : {0, 1, 2, 3, 17, 100, 1000}) {
    std::vector<int> values(static_cast<size_t>(n));
    // Only 50 distinct values, so the runs of 100 and 1000 must contain duplicates.
    for (int& v : values) v = static_cast<int>(random() % 50);
    const std::vector<int*> sorted = SortWith(values, &CompareInts);
    ASSERT_EQ(sorted.size(), values.size());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](int* a, int* b) { return *a < *b; }));
  }
}

TEST(KorRawCollTest, QuickSortSurvivesAnInconsistentComparison) {
  std::mt19937 random(11);
  for (int round = 0; round < 50; ++round) {
    std::vector<int> values(1 + random() % 500);
    for (int& v : values) v = static_cast<int>(random() % 100);
    std::vector<int*> sorted = SortWith(values, &CompareWithinOne);
    // Still a permutation of the same elements.
    std::vector<int*> expected;
    for (int& v : values) expected.push_back(&v);
    // Sorting by address undoes the order QuickSort left; a lost or repeated element would still
    // show against the ascending addresses in expected.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
  }
}

TEST(ListTest, GrowsByDoublingAndNeverOwns) {
  list<int> values;
  int storage[9] = {};
  std::vector<int> capacities;
  for (int& slot : storage) {
    values.Append(&slot);
    capacities.push_back(values.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(values.Size(), 9);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(values[k], &storage[k]);
  // Capacity is 16 here, so the bound must come from the size, 9.
  EXPECT_EQ(values[9], nullptr);
  EXPECT_EQ(values[-1], nullptr);
}

}  // namespace
