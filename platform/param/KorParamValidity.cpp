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

// A boundary edge from a to b and its box.
struct BoundaryEdge {
  int a, b;
  double low[2], high[2];
};

// True when the loops are simple, apart, and exactly one turns counter-clockwise.
bool BoundaryProvesInjective(const std::vector<double>& uv, const std::vector<std::vector<int>>& loops) {
  std::vector<BoundaryEdge> edges;
  int counterClockwise = 0;
  for (const auto& loop : loops) {
    double twiceArea = 0.0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const int a = loop[k], b = loop[(k + 1) % loop.size()];
      twiceArea += uv[2 * a] * uv[2 * b + 1] - uv[2 * b] * uv[2 * a + 1];
      BoundaryEdge edge{a, b, {}, {}};
      for (int d = 0; d < 2; ++d) {
        edge.low[d] = std::min(uv[2 * a + d], uv[2 * b + d]);
        edge.high[d] = std::max(uv[2 * a + d], uv[2 * b + d]);
      }
      edges.push_back(edge);
      if (FoldsBack(uv, a, b, loop[(k + 2) % loop.size()])) return false;
    }
    counterClockwise += twiceArea > 0.0;
  }
  if (counterClockwise != 1) return false;
  // Sweep along the longer side of the loops' box, where fewer edges share
  // a stretch: only edges whose boxes meet are compared (closed segments
  // that meet have closed boxes that meet, and the boxes are exact).
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const BoundaryEdge& e : edges)
    for (int d = 0; d < 2; ++d) {
      low[d] = std::min(low[d], e.low[d]);
      high[d] = std::max(high[d], e.high[d]);
    }
  const int along = high[1] - low[1] > high[0] - low[0] ? 1 : 0, across = 1 - along;
  std::sort(edges.begin(), edges.end(),
            [along](const BoundaryEdge& x, const BoundaryEdge& y) { return x.low[along] < y.low[along]; });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const BoundaryEdge& p = edges[i];
    for (std::size_t j = i + 1; j < edges.size() && edges[j].low[along] <= p.high[along]; ++j) {
      const BoundaryEdge& q = edges[j];
      if (q.low[across] > p.high[across] || p.low[across] > q.high[across]) continue;
      if (p.a == q.a || p.a == q.b || p.b == q.a || p.b == q.b) continue;  // neighbours along a loop
      if (SegmentsMeet(uv, p.a, p.b, q.a, q.b)) return false;
    }
  }
  return true;
}

}  // namespace

KorParamValidity::KorParamValidity(const std::vector<double>& uv, const std::vector<int>& triangles,
                                   const std::vector<std::vector<int>>* boundaryLoops, Overlaps overlaps) {
  // A non-finite coordinate makes the orientation of its triangles 0, so the
  // coordinates need a look of their own only once a triangle fails.
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::size_t a = 2 * static_cast<std::size_t>(triangles[t]),
                      b = 2 * static_cast<std::size_t>(triangles[t + 1]),
                      c = 2 * static_cast<std::size_t>(triangles[t + 2]);
    if (korparam::Orient2dSign(uv[a], uv[a + 1], uv[b], uv[b + 1], uv[c], uv[c + 1]) <= 0) {
      verdict_ = Verdict::Flipped;
      break;
    }
  }
  if (verdict_ == Verdict::Flipped) {
    for (int v : triangles)
      if (!std::isfinite(uv[2 * static_cast<std::size_t>(v)]) ||
          !std::isfinite(uv[2 * static_cast<std::size_t>(v) + 1]))
        verdict_ = Verdict::NotFinite;
    return;
  }
  if (boundaryLoops != nullptr && BoundaryProvesInjective(uv, *boundaryLoops)) {
    provedByBoundary_ = true;
    return;
  }
  if (overlaps == Overlaps::BoundaryOnly || KorParamOverlapGrid(uv, triangles).CountOverlaps(1) > 0)
    verdict_ = Verdict::Overlapping;
}
