#pragma once

#include <cmath>

namespace korparam {

// Twice the area of the 3D triangle p0, p1, p2 (3 coordinates each): the
// length of the cross product of its edges from p0. For float corners the
// edges are taken in float, as the callers' data is.
template <class T>
double TwiceTriangleArea(const T* p0, const T* p1, const T* p2) {
  const double ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
  const double bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
  const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  return std::sqrt(cx * cx + cy * cy + cz * cz);
}

// A 3D triangle laid into its own plane: corner 0 at the origin, corner 1
// at (edge, 0), corner 2 at (x2, y2) with y2 >= 0. A triangle whose first
// edge has no length keeps corners 1 and 2 at the origin.
struct KorParamTriangleFrame {
  KorParamTriangleFrame(const double* p0, const double* p1, const double* p2)
      : twiceArea(TwiceTriangleArea(p0, p1, p2)) {
    const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    edge = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    if (edge > 0.0) {
      x2 = (e2[0] * e1[0] + e2[1] * e1[1] + e2[2] * e1[2]) / edge;
      y2 = twiceArea / edge;
    }
  }

  double twiceArea;  // of the 3D triangle
  double edge = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

}  // namespace korparam
