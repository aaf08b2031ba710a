/*
 * Tests the search for the smallest rectangle, at any turn, around a set of uv points. An
 * independent area function recomputes the extents for a given cosine and sine, so the reported
 * size and the reported turn are checked against each other as well as against known or sampled
 * areas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/param/KorParamBoundingBox_internal.h"

namespace {

double BoxArea(const std::vector<double>& uv, double c, double s) {
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (std::size_t i = 0; i < uv.size(); i += 2) {
    // Turns the points by minus the angle, so a rectangle that was turned by plus the angle
    // becomes parallel to the axes.
    const double p[2] = {c * uv[i] + s * uv[i + 1], -s * uv[i] + c * uv[i + 1]};
    for (int d = 0; d < 2; ++d) {
      low[d] = std::min(low[d], p[d]);
      high[d] = std::max(high[d], p[d]);
    }
  }
  return (high[0] - low[0]) * (high[1] - low[1]);
}

TEST(KorParamBoundingBox, FindsATurnedRectangle) {
  const double a = 0.3, c = std::cos(a), s = std::sin(a);
  std::vector<double> uv;
  for (double x : {0.0, 4.0})
    for (double y : {0.0, 1.0}) uv.insert(uv.end(), {c * x - s * y, s * x + c * y});
  uv.insert(uv.end(), {c * 2.0 - s * 0.5, s * 2.0 + c * 0.5});  // an inner point
  const KorParamBoundingBox box(uv);
  EXPECT_NEAR(box.Width() * box.Height(), 4.0, 1e-12);
  EXPECT_NEAR(BoxArea(uv, box.Cos(), box.Sin()), 4.0, 1e-12);
}

// Against a fine search over angles on random point clouds: never worse.
TEST(KorParamBoundingBox, IsNoLargerThanAnySampledTurn) {
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<double> uv;
    for (int i = 0; i < 40; ++i) uv.insert(uv.end(), {3.0 * normal(random), normal(random) + 0.5 * uv.size() * 0.0});
    const KorParamBoundingBox box(uv);
    const double found = BoxArea(uv, box.Cos(), box.Sin());
    EXPECT_NEAR(found, box.Width() * box.Height(), 1e-9 * found);
    // The area repeats after a quarter turn, so half a turn in steps of pi / 2000 covers every
    // orientation.
    for (int k = 0; k < 2000; ++k) {
      const double angle = M_PI * k / 2000.0;
      EXPECT_LE(found, BoxArea(uv, std::cos(angle), std::sin(angle)) * (1.0 + 1e-12));
    }
  }
}

TEST(KorParamBoundingBox, HandlesFewOrCollinearPoints) {
  const KorParamBoundingBox none(std::vector<double>{});
  EXPECT_EQ(none.Width(), 0.0);
  // The point with NAN is ignored. The others run from (0, 0) to (2, 2), which gives a length of
  // sqrt(4 + 4) and no height.
  const KorParamBoundingBox line({0, 0, 1, 1, 2, 2, NAN, 0});
  EXPECT_NEAR(line.Width(), std::sqrt(8.0), 1e-12);
  EXPECT_EQ(line.Height(), 0.0);
}

}  // namespace
