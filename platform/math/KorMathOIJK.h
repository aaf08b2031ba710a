#pragma once

#include "platform/math/KorMathAxis.h"

// The canonical frame: origin (0, 0, 0), directions (1, 0, 0), (0, 1, 0),
// (0, 0, 1).
class KorMathOIJK : public KorMathAxis {
 public:
  KorMathOIJK();
};
