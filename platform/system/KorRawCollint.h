#pragma once

#include "platform/system/KorRawColl.h"

// Ordered array of ints, positions 1 to Size().
class KorRawCollint : public KorRawColl<int> {
 public:
  using KorRawColl<int>::KorRawColl;
};
