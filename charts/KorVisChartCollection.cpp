/*
 * Keeps charts in a 1-based pointer array, deletes them when emptied or destroyed, and sorts them
 * on demand. The area total and the sorted flag follow the array: an append adds to the one and
 * clears the other, so that the next sort runs afresh, and emptying resets both.
 */
#include "charts/KorVisChartCollection.h"

#include "charts/KorVisChart.h"

KorVisChartCollection::KorVisChartCollection() : charts(0), totalArea(0.0f), sorted(0) {}

KorVisChartCollection::~KorVisChartCollection() { Empty(); }

KorVisChart* KorVisChartCollection::operator[](int index) const { return static_cast<KorVisChart*>(charts[index + 1]); }

int KorVisChartCollection::Append(KorVisChart* chart) {
  if (chart == nullptr) return -1;
  const int result = charts.Append(chart);
  totalArea = chart->GetArea() + totalArea;
  sorted = 0;
  return result;
}

void KorVisChartCollection::Empty() {
  const int count = charts.Size();
  for (int position = 1; position <= count; ++position) delete static_cast<KorVisChart*>(charts[position]);
  charts.RemoveAll(1);
  totalArea = 0.0f;
  sorted = 0;
}

int KorVisChartCollection::Size() const { return charts.Size(); }

float KorVisChartCollection::GetTotalArea() const { return totalArea; }

void KorVisChartCollection::SortChartsByHeight() {
  if (sorted != 0 || charts.Size() <= 1) return;
  charts.QuickSort(&CompareChartsByHeight);
  sorted = 1;
}

int KorVisChartCollection::CompareChartsByHeight(const void* first, const void* second) {
  if (first == nullptr || second == nullptr) return -2;
  auto* firstChart = static_cast<KorVisChart*>(const_cast<void*>(first));
  auto* secondChart = static_cast<KorVisChart*>(const_cast<void*>(second));
  const float secondHeight = secondChart->GetHeight();
  // Second minus first, so a taller first chart gives a negative result: heights 12 and 10.5 give
  // -1.5 and return -1, heights 12 and 11.5 give -0.5 and count as equal.
  const float difference = secondHeight - firstChart->GetHeight();
  if (difference > -1.0f && difference < 1.0f) return 0;
  if (difference >= 1.0f) return 1;
  return -1;
}
