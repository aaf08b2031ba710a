/*
 * Tests fitting a plane to a packed array of float xyz triples. Generated coplanar points check
 * the normal's direction across sixteen orders of magnitude, and small handwritten sets check the
 * fallbacks when points do not determine a plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/math/KorMathPlane.h"

namespace {

// |cos| of the angle between the fitted normal and n: the fit's sign is free.
double Alignment(const KorMathPlane& plane, const KorMathVector& n) {
  return std::fabs(plane.GetNormal().Dot(n)) / n.Length();
}

// Spans the plane by a and b, both perpendicular to n, and shifts it off the origin. A vector n
// parallel to (0.3, 1, 0.1) would make both zero and collapse the points into one.
std::vector<float> PointsInPlane(const KorMathVector& n, double scale) {
  const KorMathVector a = n.Cross(KorMathVector(0.3, 1, 0.1));
  const KorMathVector b = n.Cross(a);
  const double ab[6][2] = {{0, 0}, {1, 0}, {1.2, 0.7}, {0.4, 1.5}, {-0.5, 0.6}, {0.3, 0.3}};
  std::vector<float> xyz;
  for (const auto& c : ab)
    for (double v : {a.x * c[0] + b.x * c[1] + 5.0, a.y * c[0] + b.y * c[1] - 2.0, a.z * c[0] + b.z * c[1] + 1.0})
      xyz.push_back(static_cast<float>(scale * v));
  return xyz;
}

TEST(KorMathPlane, FindsThePlaneOfCoplanarPointsAtAnyScale) {
  const KorMathVector n(0.2, -0.5, 0.8);
  for (double scale : {1e-8, 1.0, 1e8}) {
    const std::vector<float> xyz = PointsInPlane(n, scale);
    const KorMathPlane plane(xyz.data(), static_cast<int>(xyz.size() / 3));
    // The points were rounded to float, so the direction is held only to 1e-6, while the unit
    // length is computed in double.
    EXPECT_NEAR(Alignment(plane, n), 1.0, 1e-6) << scale;
    EXPECT_NEAR(plane.GetNormal().Length(), 1.0, 1e-12);
  }
}

TEST(KorMathPlane, DegeneratePointSetsStillGiveAUnitNormal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // All four points are multiples of (1, 2, 3). Any normal perpendicular to that direction is
  // right, so only the dot product is checked.
  const std::vector<float> line = {0, 0, 0, 1, 2, 3, 2, 4, 6, -1, -2, -3};
  const std::vector<float> same = {1, 1, 1, 1, 1, 1};
  const std::vector<float> broken = {nan, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};

  const KorMathPlane throughLine(line.data(), 4);
  EXPECT_NEAR(throughLine.GetNormal().Dot(KorMathVector(1, 2, 3)), 0.0, 1e-12);
  EXPECT_NEAR(throughLine.GetNormal().Length(), 1.0, 1e-12);

  // Coincident points give no direction at all: the normal falls back to z, but the origin is
  // still the point.
  const KorMathPlane onePoint(same.data(), 2);
  EXPECT_EQ(onePoint.GetNormal().z, 1.0);
  EXPECT_EQ(onePoint.GetOrigin().x, 1.0);

  // The unusable point is left out; the others lie in z = 0.
  const KorMathPlane skipping(broken.data(), 5);
  EXPECT_NEAR(std::fabs(skipping.GetNormal().z), 1.0, 1e-12);

  const KorMathPlane none(nullptr, 0);
  EXPECT_EQ(none.GetNormal().z, 1.0);
}

}  // namespace
