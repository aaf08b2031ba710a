#include "tools/korunwrap/KorChartQuality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/param/KorParamOperator.h"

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

bool OperatorAccepts(const KorModelFace& face) {
  std::vector<int> triangles = face.triangles;
  std::vector<int> neighbours = Neighbours(triangles);
  std::vector<double> coords(face.positions.begin(), face.positions.end());
  std::unique_ptr<KorParamOperator> flattener(KorParamOperator::Create(
      triangles.data(), neighbours.data(), coords.data(), face.TriangleCount(), face.VertexCount(), 1));
  return flattener->Run(nullptr) == 0;
}

struct TriangleStretch {
  double area3d = 0.0;
  double signedUvArea = 0.0;
  double larger = 0.0;
  double smaller = 0.0;
};

using Vec3 = std::array<double, 3>;

Vec3 Point(const KorModelFace& face, int v) {
  const auto k = 3 * static_cast<std::size_t>(v);
  return {face.positions[k], face.positions[k + 1], face.positions[k + 2]};
}

Vec3 Minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The singular values of the map from the triangle's own plane onto its
// chart image.
TriangleStretch Stretch(const KorModelFace& face, std::size_t t, double side) {
  TriangleStretch s;
  const int i0 = face.triangles[t], i1 = face.triangles[t + 1], i2 = face.triangles[t + 2];
  const Vec3 e1 = Minus(Point(face, i1), Point(face, i0));
  const Vec3 e2 = Minus(Point(face, i2), Point(face, i0));
  const Vec3 normal = Cross(e1, e2);
  const double doubleArea = std::sqrt(Dot(normal, normal));
  const double length1 = std::sqrt(Dot(e1, e1));
  s.area3d = 0.5 * doubleArea;
  if (!(doubleArea > 0.0) || !(length1 > 0.0)) return s;
  // Edge vectors in the triangle's plane: e1 along x, e2 at (bx, by).
  const double ax = length1;
  const double bx = Dot(e2, e1) / length1;
  const double by = doubleArea / length1;
  const auto uv = [&](int v, int k) { return side * face.uvs[2 * static_cast<std::size_t>(v) + k]; };
  const double f1u = uv(i1, 0) - uv(i0, 0), f1v = uv(i1, 1) - uv(i0, 1);
  const double f2u = uv(i2, 0) - uv(i0, 0), f2v = uv(i2, 1) - uv(i0, 1);
  s.signedUvArea = 0.5 * (f1u * f2v - f1v * f2u);
  // J = F P^-1 with P = [[ax, bx], [0, by]].
  const double j00 = f1u / ax, j10 = f1v / ax;
  const double j01 = (f2u - j00 * bx) / by, j11 = (f2v - j10 * bx) / by;
  const double e = 0.5 * (j00 * j00 + j01 * j01 + j10 * j10 + j11 * j11);
  const double det = std::fabs(j00 * j11 - j01 * j10);
  const double root = std::sqrt(std::max(0.0, e * e - det * det));
  s.larger = std::sqrt(e + root);
  s.smaller = det / std::max(s.larger, 1e-300);
  return s;
}

}  // namespace

KorChartQuality KorChartQuality::Measure(const KorModelFace& face, double side) {
  KorChartQuality quality;
  quality.flattening = OperatorAccepts(face) ? "operator" : "projection";
  if (face.uvs.size() != 2 * static_cast<std::size_t>(face.VertexCount()) || !(side > 0.0)) return quality;

  std::vector<TriangleStretch> stretches;
  double orientation = 0.0;
  for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
    stretches.push_back(Stretch(face, t, side));
    orientation += stretches.back().signedUvArea;
  }
  double weight = 0.0, angle = 0.0, area = 0.0;
  for (const TriangleStretch& s : stretches) {
    if (!(s.area3d > 0.0)) continue;
    if (!(s.signedUvArea * orientation > 0.0) || !(s.smaller > 0.0)) {
      ++quality.invertedTriangles;
      continue;
    }
    const double angleRatio = s.larger / s.smaller;
    const double scale = s.larger * s.smaller;
    angle += s.area3d * angleRatio;
    area += s.area3d * std::max(scale, 1.0 / scale);
    weight += s.area3d;
    quality.maxAngleDistortion = std::max(quality.maxAngleDistortion, angleRatio);
  }
  if (weight > 0.0) {
    quality.angleDistortion = angle / weight;
    quality.areaDistortion = area / weight;
  }
  return quality;
}
