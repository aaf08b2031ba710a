#pragma once

#include <cmath>

// Orientation of three points in the plane, exact in sign.
//
// A fast floating-point evaluation decides whenever its rounding error
// cannot change the sign; otherwise the determinant is evaluated exactly.

namespace korparam {

// Exact sign of the determinant; used only when the fast filter cannot decide.
int Orient2dExactSign(double ax, double ay, double bx, double by, double cx, double cy);

// +1 when a, b, c turn counter-clockwise, -1 clockwise, 0 exactly collinear.
inline int Orient2dSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (ax - cx) * (by - cy);
  const double right = (ay - cy) * (bx - cx);
  const double det = left - right;
  // Bound on the rounding error of the expression above (relative to the
  // magnitudes of its two products), with a margin.
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return Orient2dExactSign(ax, ay, bx, by, cx, cy);
}

// Twice the signed area of triangle a, b, c (floating point, not exact).
inline double SignedArea2(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

}  // namespace korparam
