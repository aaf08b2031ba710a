#include "platform/param/KorParamValidity_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "platform/param/KorParamOverlapGrid_internal.h"
#include "platform/param/KorParamPredicates_internal.h"

namespace {

int Orient(const std::vector<double>& uv, int a, int b, int c) {
  return korparam::Orient2dSign(uv[2 * static_cast<std::size_t>(a)], uv[2 * static_cast<std::size_t>(a) + 1],
                                uv[2 * static_cast<std::size_t>(b)], uv[2 * static_cast<std::size_t>(b) + 1],
                                uv[2 * static_cast<std::size_t>(c)], uv[2 * static_cast<std::size_t>(c) + 1]);
}

// c, collinear with a and b, lies within their box (so on the closed segment).
bool Between(const std::vector<double>& uv, int a, int b, int c) {
  for (int d = 0; d < 2; ++d) {
    const double x = uv[2 * static_cast<std::size_t>(c) + d],
                 lo = std::min(uv[2 * static_cast<std::size_t>(a) + d], uv[2 * static_cast<std::size_t>(b) + d]),
                 hi = std::max(uv[2 * static_cast<std::size_t>(a) + d], uv[2 * static_cast<std::size_t>(b) + d]);
    if (x < lo || x > hi) return false;
  }
  return true;
}

// Closed segments ab and cd meet (touching counts).
bool SegmentsMeet(const std::vector<double>& uv, int a, int b, int c, int d) {
  const int o1 = Orient(uv, a, b, c), o2 = Orient(uv, a, b, d), o3 = Orient(uv, c, d, a), o4 = Orient(uv, c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && Between(uv, a, b, c)) || (o2 == 0 && Between(uv, a, b, d)) || (o3 == 0 && Between(uv, c, d, a)) ||
         (o4 == 0 && Between(uv, c, d, b));
}

// Edges ab and bc of one loop overlap beyond b when they fold back onto each other.
bool FoldsBack(const std::vector<double>& uv, int a, int b, int c) {
  if (Orient(uv, a, b, c) != 0) return false;
  const double dot = (uv[2 * a] - uv[2 * b]) * (uv[2 * c] - uv[2 * b]) +
                     (uv[2 * a + 1] - uv[2 * b + 1]) * (uv[2 * c + 1] - uv[2 * b + 1]);
  return dot > 0.0;
}

// True when the loops are simple, apart, and exactly one turns counter-clockwise.
bool BoundaryProvesInjective(const std::vector<double>& uv, const std::vector<std::vector<int>>& loops) {
  std::vector<std::pair<int, int>> edges;
  int counterClockwise = 0;
  for (const auto& loop : loops) {
    double twiceArea = 0.0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const int a = loop[k], b = loop[(k + 1) % loop.size()];
      twiceArea += uv[2 * a] * uv[2 * b + 1] - uv[2 * b] * uv[2 * a + 1];
      edges.emplace_back(a, b);
      if (FoldsBack(uv, a, b, loop[(k + 2) % loop.size()])) return false;
    }
    counterClockwise += twiceArea > 0.0;
  }
  if (counterClockwise != 1) return false;
  // Sweep along u: only edges whose u ranges meet are compared.
  const auto lowU = [&](const std::pair<int, int>& e) { return std::min(uv[2 * e.first], uv[2 * e.second]); };
  const auto highU = [&](const std::pair<int, int>& e) { return std::max(uv[2 * e.first], uv[2 * e.second]); };
  std::sort(edges.begin(), edges.end(), [&](const auto& x, const auto& y) { return lowU(x) < lowU(y); });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double reach = highU(edges[i]);
    for (std::size_t j = i + 1; j < edges.size() && lowU(edges[j]) <= reach; ++j) {
      const auto [a, b] = edges[i];
      const auto [c, d] = edges[j];
      if (a == c || a == d || b == c || b == d) continue;  // neighbours along a loop
      if (SegmentsMeet(uv, a, b, c, d)) return false;
    }
  }
  return true;
}

}  // namespace

KorParamValidity::KorParamValidity(const std::vector<double>& uv, const std::vector<int>& triangles,
                                   const std::vector<std::vector<int>>* boundaryLoops) {
  for (int v : triangles)
    if (!std::isfinite(uv[2 * static_cast<std::size_t>(v)]) ||
        !std::isfinite(uv[2 * static_cast<std::size_t>(v) + 1])) {
      verdict_ = Verdict::NotFinite;
      return;
    }
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::size_t a = 2 * static_cast<std::size_t>(triangles[t]),
                      b = 2 * static_cast<std::size_t>(triangles[t + 1]),
                      c = 2 * static_cast<std::size_t>(triangles[t + 2]);
    if (korparam::Orient2dSign(uv[a], uv[a + 1], uv[b], uv[b + 1], uv[c], uv[c + 1]) <= 0) {
      verdict_ = Verdict::Flipped;
      return;
    }
  }
  if (boundaryLoops != nullptr && BoundaryProvesInjective(uv, *boundaryLoops)) return;
  if (KorParamOverlapGrid(uv, triangles).CountOverlaps(1) > 0) verdict_ = Verdict::Overlapping;
}
