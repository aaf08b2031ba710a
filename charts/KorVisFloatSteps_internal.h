#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

// The few-ulp moves with which the rounding repairs mend a chart's float
// coordinates, shared so that every repair walks the same positions in the
// same order.

namespace korvis_rounding {

// How far, in units in the last place, a corner may move on each axis.
constexpr int kReach = 4;

// The float `steps` units in the last place away from x (negative: down).
inline float Step(float x, int steps) {
  const float towards = steps < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  for (int k = 0; k < std::abs(steps); ++k) x = std::nextafter(x, towards);
  return x;
}

// The rectangle [low, high] that `count` points, `stride` floats apart,
// span on u and v; empty (low above high) for no points.
inline void SpannedRectangle(const float* coords, std::size_t stride, int count, float* low, float* high) {
  for (int d = 0; d < 2; ++d) {
    low[d] = std::numeric_limits<float>::infinity();
    high[d] = -std::numeric_limits<float>::infinity();
  }
  for (int i = 0; i < count; ++i)
    for (std::size_t d = 0; d < 2; ++d) {
      low[d] = std::min(low[d], coords[stride * static_cast<std::size_t>(i) + d]);
      high[d] = std::max(high[d], coords[stride * static_cast<std::size_t>(i) + d]);
    }
}

// Moves the point p (u, v) to the nearest position within kReach units in
// the last place on each axis, inside [low, high] on both, that `accepts()`
// takes with p set to it: rings of growing reach, each walked in one fixed
// order, so that the same position wins on every run. Returns false, p as it
// was, where none is taken.
template <class Accepts>
bool MoveWithinReach(float* p, const float* low, const float* high, Accepts accepts) {
  const float u = p[0];
  const float v = p[1];
  for (int reach = 1; reach <= kReach; ++reach) {
    for (int sv = -reach; sv <= reach; ++sv) {
      for (int su = -reach; su <= reach; ++su) {
        if (std::max(std::abs(su), std::abs(sv)) != reach) continue;
        const float nu = Step(u, su);
        const float nv = Step(v, sv);
        if (!(nu >= low[0] && nu <= high[0] && nv >= low[1] && nv <= high[1])) continue;
        p[0] = nu;
        p[1] = nv;
        if (accepts()) return true;
      }
    }
  }
  p[0] = u;
  p[1] = v;
  return false;
}

}  // namespace korvis_rounding
