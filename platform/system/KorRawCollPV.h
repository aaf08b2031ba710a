#pragma once

#include "platform/system/KorRawColl.h"

// Ordered array of untyped pointers, positions 1 to Size().
class KorRawCollPV : public KorRawColl<void*> {
 public:
  using KorRawColl<void*>::KorRawColl;

  // Returns a negative value when `first` goes ahead of `second`, a positive
  // one when it goes behind, 0 when their order does not matter. It is passed
  // the two stored pointers themselves.
  using Compare = int (*)(const void* first, const void* second);

  // Sorts in place. Unstable: elements that compare equal come out in no
  // promised order. Safe for comparisons that are not a strict weak order
  // (non-transitive equality, for one): it then ends with some order of the
  // same elements, never reading outside the array. O(n log n).
  void QuickSort(Compare compare);
};
