#pragma once

#include "KorVisUnwrapExport.h"
#include "platform/system/KorRawCollPV.h"

class KorVisChart;

// The ordered charts of one unwrap. Owns every chart appended to it and
// keeps a running total of their areas.
class KORVISUNWRAP_EXPORT KorVisChartCollection {
 public:
  KorVisChartCollection();
  virtual ~KorVisChartCollection();
  KorVisChartCollection(const KorVisChartCollection&) = delete;
  KorVisChartCollection& operator=(const KorVisChartCollection&) = delete;

  // The chart at 0-based `index`; callers pass 0 <= index < Size() (outside,
  // null).
  KorVisChart* operator[](int index) const;

  // Takes ownership and appends; -1 (and no change) for null, otherwise the
  // array's own result (the chart's 1-based position).
  int Append(KorVisChart* chart);

  // Deletes every chart; the collection is then empty, unsorted, area 0.
  void Empty();

  int Size() const;

  // Float sum of GetArea() of every chart appended since construction or the
  // last Empty, in the order of the appends.
  float GetTotalArea() const;

  // Tallest first, heights closer than 1.0 counting as equal; does nothing
  // when already sorted or when there are fewer than two charts.
  void SortChartsByHeight();

  // The sort's comparison, passed the two chart pointers: -1 when the first is
  // taller by 1.0 or more (or the difference is NaN), 1 when the second is,
  // 0 otherwise; -2 when either is null.
  static int CompareChartsByHeight(const void* first, const void* second);

 private:
  KorRawCollPV charts;
  float totalArea;
  int sorted;
};
