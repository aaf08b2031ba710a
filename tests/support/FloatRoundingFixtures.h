#pragma once

// Charts drawn near (0.25, 0.25) at the scale of float's last place, where
// rounding a double chart to the floats a model stores moves a corner
// across an edge: the fixtures of the rounding repairs' tests.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace korvis_test {

// One unit in the last place of a float in [0.25, 0.5).
constexpr double kQuarterUlp = 0x1p-25;

struct FixturePoint {
  double x;
  double y;
};

// The points rounded to float, `stride` floats per vertex (u, v, then 0).
inline std::vector<float> RoundedToFloat(const std::vector<FixturePoint>& points, std::size_t stride) {
  std::vector<float> coords(points.size() * stride, 0.0f);
  for (std::size_t i = 0; i < points.size(); ++i) {
    coords[stride * i] = static_cast<float>(points[i].x);
    coords[stride * i + 1] = static_cast<float>(points[i].y);
  }
  return coords;
}

// The points measured from (0.25, 0.25) and magnified, where float holds
// what rounding loses at 0.25: a chart's local coordinates.
inline std::vector<float> Magnified(const std::vector<FixturePoint>& points) {
  std::vector<float> local;
  for (const FixturePoint& p : points) {
    local.push_back(static_cast<float>((p.x - 0.25) * 1024.0));
    local.push_back(static_cast<float>((p.y - 0.25) * 1024.0));
  }
  return local;
}

// How many units in the last place apart a and b are (both finite, same sign).
inline int UlpsApart(float a, float b) {
  int steps = 0;
  for (float x = std::fmin(a, b); x < std::fmax(a, b); x = std::nextafter(x, 1.0f)) ++steps;
  return steps;
}

// Every coordinate of `after` equals `before` bit for bit except those of
// the vertices moved, each on u and v only, within a few units in the last
// place and inside the rectangle `before` spans; the moved vertices are
// returned.
inline std::vector<int> CheckMoves(const std::vector<float>& before, const std::vector<float>& after,
                                   std::size_t stride) {
  std::vector<int> moved;
  EXPECT_EQ(before.size(), after.size());
  if (before.size() != after.size() || before.empty()) return moved;
  std::array<float, 2> low = {before[0], before[1]}, high = low;
  for (std::size_t i = 0; i < before.size() / stride; ++i)
    for (std::size_t a = 0; a < 2; ++a) {
      low[a] = std::fmin(low[a], before[stride * i + a]);
      high[a] = std::fmax(high[a], before[stride * i + a]);
    }
  for (std::size_t i = 0; i < before.size() / stride; ++i) {
    bool changed = false;
    for (std::size_t a = 0; a < stride; ++a) {
      const float was = before[stride * i + a];
      const float is = after[stride * i + a];
      if (was == is) continue;
      changed = true;
      EXPECT_LT(a, 2u) << "vertex " << i;
      EXPECT_LE(UlpsApart(was, is), 4) << "vertex " << i;
      EXPECT_GE(is, low[a]) << "vertex " << i;
      EXPECT_LE(is, high[a]) << "vertex " << i;
    }
    if (changed) moved.push_back(static_cast<int>(i));
  }
  return moved;
}

}  // namespace korvis_test
