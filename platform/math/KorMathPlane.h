#pragma once

#include "platform/math/KorMathPoint.h"
#include "platform/math/KorMathVector.h"

// The plane that fits a set of points best in the least-squares sense: through
// their centroid, perpendicular to the direction along which they spread
// least.
class KorMathPlane {
 public:
  // `count` points, 3 floats (x, y, z) each, at 3i..3i+2 of `xyz`. Points
  // with a coordinate that is not finite are left out. With no point left, or
  // all points equal, the plane is the canonical one through the centroid (or
  // the origin), normal (0, 0, 1); points on one line give a plane containing
  // it.
  KorMathPlane(const float* xyz, int count);
  virtual ~KorMathPlane();

  // The centroid of the points used.
  const KorMathPoint& GetOrigin() const { return origin; }
  // Unit length; its sign is arbitrary.
  const KorMathVector& GetNormal() const { return normal; }

 private:
  KorMathPoint origin;
  KorMathVector normal;
};
