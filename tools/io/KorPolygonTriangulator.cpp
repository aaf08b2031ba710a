#include "tools/io/KorPolygonTriangulator.h"

#include <algorithm>
#include <cmath>

namespace {

struct Point {
  double x, y;
};

double Cross(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

void AppendFan(const int* corners, int count, std::vector<int>& triangles) {
  for (int k = 1; k + 1 < count; ++k) triangles.insert(triangles.end(), {corners[0], corners[k], corners[k + 1]});
}

// The polygon seen along its Newell normal, so that it winds
// counter-clockwise in the plane; empty when it has no area at all.
std::vector<Point> Project(const int* corners, int count, const std::vector<KorCoordinate>& positions) {
  double normal[3] = {0, 0, 0};
  for (int k = 0; k < count; ++k) {
    const KorCoordinate* a = &positions[3 * static_cast<std::size_t>(corners[k])];
    const KorCoordinate* b = &positions[3 * static_cast<std::size_t>(corners[(k + 1) % count])];
    normal[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
    normal[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
    normal[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
  if (!(std::fabs(normal[axis]) > 0)) return {};
  // The two other axes, in the order that makes the normal point up.
  int u = (axis + 1) % 3, v = (axis + 2) % 3;
  if (normal[axis] < 0) std::swap(u, v);
  std::vector<Point> points(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const KorCoordinate* p = &positions[3 * static_cast<std::size_t>(corners[k])];
    points[static_cast<std::size_t>(k)] = {double(p[u]), double(p[v])};
  }
  return points;
}

// A fan from the first corner covers the polygon once when the polygon's
// other corners go round that corner in one sense and less than once: no
// fan triangle turns the other way, and their angles at the first corner add
// up to less than a full turn. Every convex polygon is such a fan. A turn the
// other way that moving the corners by a millionth of the polygon's extent
// would undo is rounding (a fine circle written in six decimals, or held in
// float), not a dent.
bool IsFan(const std::vector<Point>& points) {
  double lo[2] = {points[0].x, points[0].y}, hi[2] = {points[0].x, points[0].y};
  for (const Point& p : points) {
    lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
    lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
  }
  const double rounding = 1e-6 * std::max(hi[0] - lo[0], hi[1] - lo[1]);
  const Point& o = points[0];
  double turning = 0;
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    const double ax = points[k].x - o.x, ay = points[k].y - o.y;
    const double bx = points[k + 1].x - o.x, by = points[k + 1].y - o.y;
    const double cross = ax * by - ay * bx;
    if (cross < -rounding * (std::hypot(ax, ay) + std::hypot(bx, by))) return false;
    turning += std::atan2(std::max(cross, 0.0), ax * bx + ay * by);
  }
  return turning < 2 * M_PI - 1e-9;
}

bool Inside(const Point& p, const Point& a, const Point& b, const Point& c) {
  return Cross(a, b, p) > 0 && Cross(b, c, p) > 0 && Cross(c, a, p) > 0;
}

// Ear clipping of a counter-clockwise polygon; where no ear is left (the
// polygon crosses itself) the rest becomes a fan.
void ClipEars(const int* corners, const std::vector<Point>& points, std::vector<int>& triangles) {
  std::vector<int> left(points.size());
  for (std::size_t k = 0; k < left.size(); ++k) left[k] = static_cast<int>(k);
  const auto at = [&](std::size_t k) { return points[static_cast<std::size_t>(left[k % left.size()])]; };
  while (left.size() > 3) {
    const std::size_t m = left.size();
    bool clipped = false;
    for (std::size_t k = 0; k < m && !clipped; ++k) {
      const Point a = at(k + m - 1), b = at(k), c = at(k + 1);
      if (Cross(a, b, c) <= 0) continue;
      bool empty = true;
      for (std::size_t j = 0; j < m && empty; ++j)
        if (j != k && j != (k + 1) % m && j != (k + m - 1) % m) empty = !Inside(at(j), a, b, c);
      if (!empty) continue;
      triangles.insert(triangles.end(), {corners[left[(k + m - 1) % m]], corners[left[k]], corners[left[(k + 1) % m]]});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      clipped = true;
    }
    if (!clipped) break;
  }
  for (std::size_t k = 1; k + 1 < left.size(); ++k)
    triangles.insert(triangles.end(), {corners[left[0]], corners[left[k]], corners[left[k + 1]]});
}

}  // namespace

bool KorPolygonTriangulator::Triangulate(const int* corners, int count, const std::vector<KorCoordinate>& positions,
                                         std::vector<int>& triangles) {
  if (count == 3) {
    triangles.insert(triangles.end(), corners, corners + 3);
    return true;
  }
  const std::vector<Point> points = Project(corners, count, positions);
  if (points.empty() || IsFan(points)) {
    AppendFan(corners, count, triangles);
    return true;
  }
  if (count > kConcaveCornerBound) return false;
  ClipEars(corners, points, triangles);
  return true;
}

std::string KorPolygonTriangulator::RefusalReason(int count) {
  return "a polygon of " + std::to_string(count) + " corners that is not convex in its plane (only polygons of up to " +
         std::to_string(kConcaveCornerBound) + " corners are triangulated when they are not convex)";
}
