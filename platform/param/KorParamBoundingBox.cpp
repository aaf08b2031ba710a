#include "platform/param/KorParamBoundingBox_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/param/KorParamPredicates_internal.h"

namespace {

struct Point {
  double x, y;
};

bool TurnsLeft(const Point& a, const Point& b, const Point& c) {
  return korparam::Orient2dSign(a.x, a.y, b.x, b.y, c.x, c.y) > 0;
}

// Counter-clockwise hull without collinear points (monotone chain).
std::vector<Point> ConvexHull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return points;
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  for (const Point& p : points) {
    while (k >= 2 && !TurnsLeft(hull[k - 2], hull[k - 1], p)) --k;
    hull[k++] = p;
  }
  const std::size_t lowerSize = k + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lowerSize && !TurnsLeft(hull[k - 2], hull[k - 1], points[i])) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

double Dot(const Point& p, double dx, double dy) { return p.x * dx + p.y * dy; }

}  // namespace

KorParamBoundingBox::KorParamBoundingBox(const std::vector<double>& uv) {
  std::vector<Point> points;
  points.reserve(uv.size() / 2);
  for (std::size_t i = 0; i + 1 < uv.size(); i += 2)
    if (std::isfinite(uv[i]) && std::isfinite(uv[i + 1])) points.push_back({uv[i], uv[i + 1]});
  const std::vector<Point> hull = ConvexHull(std::move(points));
  const std::size_t n = hull.size();
  if (n == 0) return;
  if (n < 3) {
    // A segment or a point: align the segment with u.
    const double dx = hull.back().x - hull.front().x, dy = hull.back().y - hull.front().y;
    const double length = std::hypot(dx, dy);
    if (length > 0.0) {
      cos_ = dx / length;
      sin_ = dy / length;
    }
    width_ = length;
    return;
  }

  // For each hull edge as one side of the rectangle: the farthest point along
  // the edge, against it, and away from it. Each index only moves forward.
  struct Candidate {
    double cos, sin, width, height;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(n);
  std::size_t ahead = 1, across = 1, behind = 1;
  double bestArea = HUGE_VAL;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = hull[i];
    const Point& q = hull[(i + 1) % n];
    const double length = std::hypot(q.x - p.x, q.y - p.y);
    if (!(length > 0.0)) continue;
    const double dx = (q.x - p.x) / length, dy = (q.y - p.y) / length;
    while (Dot(hull[(ahead + 1) % n], dx, dy) > Dot(hull[ahead % n], dx, dy)) ++ahead;
    if (across < ahead) across = ahead;
    while (Dot(hull[(across + 1) % n], -dy, dx) > Dot(hull[across % n], -dy, dx)) ++across;
    if (behind < across) behind = across;
    while (Dot(hull[(behind + 1) % n], dx, dy) < Dot(hull[behind % n], dx, dy)) ++behind;
    const double along = Dot(hull[ahead % n], dx, dy) - Dot(hull[behind % n], dx, dy);
    const double height = Dot(hull[across % n], -dy, dx) - Dot(p, -dy, dx);
    candidates.push_back({dx, dy, along, height});
    bestArea = std::min(bestArea, along * height);
  }
  // Of rectangles equal up to rounding (symmetric charts), the first: the
  // choice must not depend on the last bits, or scaling the surface could
  // turn its chart.
  for (const Candidate& c : candidates) {
    if (c.width * c.height <= bestArea * (1.0 + 1e-9)) {
      cos_ = c.cos;
      sin_ = c.sin;
      width_ = c.width;
      height_ = c.height;
      return;
    }
  }
}
