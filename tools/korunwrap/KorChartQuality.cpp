#include "tools/korunwrap/KorChartQuality.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/param/KorParamOperator.h"
#include "platform/param/KorParamPredicates_internal.h"
#include "platform/param/KorParamQuality.h"

namespace {

// Slot k of triangle t: the triangle across edge k (corner k to corner
// k + 1), or -1 where the edge is on the boundary or shared by more than two.
std::vector<int> Neighbours(const std::vector<int>& triangles) {
  std::map<std::pair<int, int>, std::vector<int>> uses;
  for (std::size_t c = 0; c < triangles.size(); ++c) {
    const int a = triangles[c], b = triangles[c - c % 3 + (c + 1) % 3];
    uses[{std::min(a, b), std::max(a, b)}].push_back(static_cast<int>(c));
  }
  std::vector<int> neighbours(triangles.size(), -1);
  for (const auto& entry : uses) {
    const std::vector<int>& corners = entry.second;
    if (corners.size() != 2) continue;
    neighbours[static_cast<std::size_t>(corners[0])] = corners[1] / 3;
    neighbours[static_cast<std::size_t>(corners[1])] = corners[0] / 3;
  }
  return neighbours;
}

bool OperatorAccepts(const KorModelFace& face, std::vector<double>& coords) {
  std::vector<int> triangles = face.triangles;
  std::vector<int> neighbours = Neighbours(triangles);
  std::unique_ptr<KorParamOperator> flattener(KorParamOperator::Create(
      triangles.data(), neighbours.data(), coords.data(), face.TriangleCount(), face.VertexCount(), 1));
  return flattener->Run(nullptr) == 0;
}

// Twice the signed area of triangle t's image.
double TwiceUvArea(const std::vector<double>& uv, const int* corners) {
  const double* a = &uv[2 * static_cast<std::size_t>(corners[0])];
  const double* b = &uv[2 * static_cast<std::size_t>(corners[1])];
  const double* c = &uv[2 * static_cast<std::size_t>(corners[2])];
  return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

// Exact sign of triangle t's image: +1 counter-clockwise, -1 clockwise, 0
// without area.
int UvSign(const std::vector<double>& uv, const int* corners) {
  const double* a = &uv[2 * static_cast<std::size_t>(corners[0])];
  const double* b = &uv[2 * static_cast<std::size_t>(corners[1])];
  const double* c = &uv[2 * static_cast<std::size_t>(corners[2])];
  return korparam::Orient2dSign(a[0], a[1], b[0], b[1], c[0], c[1]);
}

// How many float steps of its coordinates a triangle's image may be wide and
// still round to no area: the reach of the module's rounding repair, twice.
constexpr double kFloatSteps = 8.0;

// A triangle whose cross product is this small against its longest edge
// squared has no area to speak of: its corners lie on a line to within the
// rounding of the coordinates read.
constexpr double kDegenerateRatio = 1e-10;

bool IsDegenerate(const std::vector<double>& coords, const int* corners) {
  const double* p[3];
  for (int k = 0; k < 3; ++k) p[k] = &coords[3 * static_cast<std::size_t>(corners[k])];
  double e[3][3];
  double longest = 0.0;
  for (int k = 0; k < 3; ++k) {
    for (int a = 0; a < 3; ++a) e[k][a] = p[(k + 1) % 3][a] - p[k][a];
    longest = std::max(longest, e[k][0] * e[k][0] + e[k][1] * e[k][1] + e[k][2] * e[k][2]);
  }
  const double x = e[0][1] * e[1][2] - e[0][2] * e[1][1];
  const double y = e[0][2] * e[1][0] - e[0][0] * e[1][2];
  const double z = e[0][0] * e[1][1] - e[0][1] * e[1][0];
  return !(std::sqrt(x * x + y * y + z * z) > kDegenerateRatio * longest);
}

// A triangle's width at the scale of float: the height it would have in the
// chart (its height over its longest edge on the surface, carried to its
// longest edge in the chart), the height its image has, and a few float
// steps of its coordinates there.
struct FloatWidth {
  double surface = 0.0;
  double image = 0.0;
  double steps = 0.0;

  // Thinner than float coordinates can hold there.
  bool SurfaceBelowSteps() const { return surface <= steps; }
  // Its image's shape is rounding, not flattening: float could hold
  // neither the width it should have nor the width it has.
  bool ShapeBelowSteps() const { return surface <= steps && image <= steps; }
};

FloatWidth WidthAtFloatScale(const std::vector<double>& coords, const std::vector<double>& uv, const int* corners) {
  double longest3 = 0.0, longestUv = 0.0, magnitude = 0.0;
  double e[3][3];
  for (int k = 0; k < 3; ++k) {
    const double* p = &coords[3 * static_cast<std::size_t>(corners[k])];
    const double* q = &coords[3 * static_cast<std::size_t>(corners[(k + 1) % 3])];
    for (int a = 0; a < 3; ++a) e[k][a] = q[a] - p[a];
    longest3 = std::max(longest3, std::sqrt(e[k][0] * e[k][0] + e[k][1] * e[k][1] + e[k][2] * e[k][2]));
    const double* s = &uv[2 * static_cast<std::size_t>(corners[k])];
    const double* r = &uv[2 * static_cast<std::size_t>(corners[(k + 1) % 3])];
    longestUv = std::max(longestUv, std::hypot(r[0] - s[0], r[1] - s[1]));
    magnitude = std::max({magnitude, std::fabs(s[0]), std::fabs(s[1])});
  }
  const double x = e[0][1] * e[1][2] - e[0][2] * e[1][1];
  const double y = e[0][2] * e[1][0] - e[0][0] * e[1][2];
  const double z = e[0][0] * e[1][1] - e[0][1] * e[1][0];
  FloatWidth width;
  // Twice the area over the longest edge squared: the height's share of it.
  width.surface = std::sqrt(x * x + y * y + z * z) / (longest3 * longest3) * longestUv;
  width.image = longestUv > 0.0 ? std::fabs(TwiceUvArea(uv, corners)) / longestUv : 0.0;
  width.steps = kFloatSteps * FLT_EPSILON * magnitude;
  return width;
}

// IsDegenerate, per triangle of the face.
std::vector<bool> DegenerateTriangles(const KorModelFace& face, const std::vector<double>& coords) {
  std::vector<bool> degenerate;
  degenerate.reserve(face.triangles.size() / 3);
  for (std::size_t t = 0; t + 2 < face.triangles.size(); t += 3)
    degenerate.push_back(IsDegenerate(coords, &face.triangles[t]));
  return degenerate;
}

// Counts flipped and degenerate triangles: flipped against the orientation
// that holds the larger share of the chart's area. An image without area
// counts as degenerate where float cannot hold the triangle's width there.
void CountTurns(const KorModelFace& face, const std::vector<double>& coords, const std::vector<double>& uv,
                const std::vector<bool>& degenerate, KorChartQuality& quality) {
  std::vector<double> areas;
  double sum = 0.0;
  for (std::size_t t = 0; t < degenerate.size(); ++t) {
    areas.push_back(TwiceUvArea(uv, &face.triangles[3 * t]));
    if (!degenerate[t]) sum += areas.back();
  }
  const double orientation = sum < 0.0 ? -1.0 : 1.0;
  for (std::size_t t = 0; t < areas.size(); ++t) {
    const int* corners = &face.triangles[3 * t];
    if (degenerate[t] || (UvSign(uv, corners) == 0 && WidthAtFloatScale(coords, uv, corners).SurfaceBelowSteps()))
      ++quality.degenerateTriangles;
    else if (!(areas[t] * orientation > 0.0))
      ++quality.flippedTriangles;
  }
}

// The triangles whose shape float can hold in the chart. A needle whose
// width in the square is a few float steps has, once stored, whatever angles
// rounding gave it, however well it was flattened: it stays in the counts of
// turns and overlaps but not in the distortion figures. Triangles without
// area on the surface stay: the figures pass over them already.
std::vector<int> TrianglesFloatHolds(const KorModelFace& face, const std::vector<double>& coords,
                                     const std::vector<double>& uv, const std::vector<bool>& degenerate) {
  std::vector<int> held;
  held.reserve(face.triangles.size());
  for (std::size_t t = 0; t < degenerate.size(); ++t) {
    const int* corners = &face.triangles[3 * t];
    if (degenerate[t] || !WidthAtFloatScale(coords, uv, corners).ShapeBelowSteps())
      held.insert(held.end(), corners, corners + 3);
  }
  return held;
}

void SetDistortion(const KorParamQuality& figures, KorChartQuality& quality) {
  quality.angleDistortion = figures.GetMeanAngleDistortion();
  quality.maxAngleDistortion = figures.GetMaxAngleDistortion();
  quality.areaDistortion = figures.GetAreaDistortion();
}

}  // namespace

KorChartQuality KorChartQuality::Measure(const KorModelFace& face, bool flattening) {
  KorChartQuality quality;
  // About the face's centre, as the module sees it.
  std::vector<double> coords(face.positions.size());
  const std::array<double, 3> centre = face.BoxCentre();
  for (std::size_t k = 0; k < coords.size(); ++k) coords[k] = face.positions[k] - centre[k % 3];
  if (flattening) quality.flattening = OperatorAccepts(face, coords) ? "operator" : "projection";
  if (face.uvs.size() != 2 * static_cast<std::size_t>(face.VertexCount())) return quality;

  const std::vector<double> uv(face.uvs.begin(), face.uvs.end());
  const KorParamQuality figures(coords.data(), face.triangles.data(), face.TriangleCount(), uv.data(),
                                face.VertexCount());
  const std::vector<bool> degenerate = DegenerateTriangles(face, coords);
  CountTurns(face, coords, uv, degenerate, quality);
  quality.overlappingPairs = figures.GetOverlappingPairs();
  quality.boxFill = figures.GetBoundingBoxFill();
  const std::vector<int> held = TrianglesFloatHolds(face, coords, uv, degenerate);
  if (held.size() == face.triangles.size()) {
    SetDistortion(figures, quality);
  } else {
    SetDistortion(
        KorParamQuality(coords.data(), held.data(), static_cast<int>(held.size() / 3), uv.data(), face.VertexCount()),
        quality);
  }
  return quality;
}

std::vector<KorChartQuality> KorChartQuality::MeasureAll(const std::vector<const KorModelFace*>& faces, int threads,
                                                         bool flattening, const std::function<void()>& faceDone) {
  std::vector<KorChartQuality> qualities(faces.size());
  const std::size_t none = faces.size();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failedAt{none};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto work = [&] {
    for (std::size_t k = next.fetch_add(1); k < faces.size() && k < failedAt.load(); k = next.fetch_add(1)) {
      try {
        qualities[k] = Measure(*faces[k], flattening);
        if (faceDone) faceDone();
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (k < failedAt.load()) {
          failure = std::current_exception();
          failedAt.store(k);
        }
      }
    }
  };

  const unsigned int hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = threads > 0 ? static_cast<std::size_t>(threads) : hardware;
  const std::size_t helpers = std::min(wanted, std::max<std::size_t>(faces.size(), 1)) - 1;
  std::vector<std::thread> team;
  try {
    team.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) team.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads measure the same figures; the caller's thread carries on.
  } catch (...) {
    // Out of memory: the threads started stop at their next face.
    std::lock_guard<std::mutex> lock(failureMutex);
    failure = std::current_exception();
    failedAt.store(0);
  }
  work();
  for (std::thread& thread : team) thread.join();
  if (failure) std::rethrow_exception(failure);
  return qualities;
}
