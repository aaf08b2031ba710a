#pragma once

#include "platform/math/KorMathPoint.h"
#include "platform/math/KorMathVector.h"

// A frame: an origin and three directions. A frame built from directions is
// always orthonormal and right-handed, so coordinates taken in it are lengths
// in the units of the space it lives in.
class KorMathAxis {
 public:
  // An empty frame: origin and all three directions zero. Only a placeholder,
  // to be assigned a frame before use.
  KorMathAxis() = default;
  // The directions are made unit and mutually perpendicular, trusting the
  // third most, then the second, then the first: the third is normalized, the
  // second loses its part along the third, the first its parts along both.
  // A direction that is zero, not finite or dependent on the ones before is
  // replaced by a unit direction completing a right-handed frame; with none
  // usable the frame takes the canonical directions.
  KorMathAxis(const KorMathPoint& origin, const KorMathVector& first, const KorMathVector& second,
              const KorMathVector& third);
  virtual ~KorMathAxis();

  // The frame's origin, as given.
  const KorMathPoint& GetOrigin() const { return origin; }
  // The directions, unit length (zero in an empty frame).
  const KorMathVector& GetFirstDirection() const { return first; }
  const KorMathVector& GetSecondDirection() const { return second; }
  const KorMathVector& GetThirdDirection() const { return third; }

 private:
  KorMathPoint origin;
  KorMathVector first;
  KorMathVector second;
  KorMathVector third;
};
