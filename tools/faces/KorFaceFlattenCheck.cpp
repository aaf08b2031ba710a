#include "tools/faces/KorFaceFlattenCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "platform/param/KorParamOperator.h"
#include "platform/param/KorParamQuality.h"
#include "tools/faces/KorFaceMesh.h"

namespace {

// The operator's inputs for one face: 3 local vertex numbers per triangle,
// the triangle across each edge (-1 on the border), x, y, z per vertex.
struct OperatorInput {
  std::vector<int> triangles;
  std::vector<int> neighbours;
  std::vector<double> coords;
};

double Cross(const std::array<double, 2>& o, const std::array<double, 2>& a, const std::array<double, 2>& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Area of the convex hull of the points (u, v per point), by the monotone
// chain: lower and upper hull over the points sorted by u.
double HullArea(const std::vector<double>& uv) {
  std::vector<std::array<double, 2>> points(uv.size() / 2);
  for (std::size_t p = 0; p < points.size(); ++p) points[p] = {uv[2 * p], uv[2 * p + 1]};
  std::sort(points.begin(), points.end());
  if (points.size() < 3) return 0.0;
  std::vector<std::array<double, 2>> hull(2 * points.size());
  std::size_t size = 0;
  for (std::size_t p = 0; p < points.size(); ++p) {
    while (size >= 2 && Cross(hull[size - 2], hull[size - 1], points[p]) <= 0.0) --size;
    hull[size++] = points[p];
  }
  const std::size_t lower = size + 1;
  for (std::size_t p = points.size() - 1; p-- > 0;) {
    while (size >= lower && Cross(hull[size - 2], hull[size - 1], points[p]) <= 0.0) --size;
    hull[size++] = points[p];
  }
  double twice = 0.0;
  for (std::size_t k = 0; k + 1 < size; ++k) twice += hull[k][0] * hull[k + 1][1] - hull[k + 1][0] * hull[k][1];
  return 0.5 * std::abs(twice);
}

KorFaceFlattenCheck::Flattening Flattens(OperatorInput& input, bool measure) {
  const int triangleCount = static_cast<int>(input.triangles.size() / 3);
  const int vertexCount = static_cast<int>(input.coords.size() / 3);
  std::unique_ptr<KorParamOperator> op(KorParamOperator::Create(input.triangles.data(), input.neighbours.data(),
                                                                input.coords.data(), triangleCount, vertexCount, 1));
  KorFaceFlattenCheck::Flattening result;
  if (op == nullptr || op->Run(nullptr) != 0) return result;
  std::vector<double> uv(2 * static_cast<std::size_t>(vertexCount));
  for (int v = 0; v < vertexCount; ++v) {
    double& u = uv[2 * static_cast<std::size_t>(v)];
    double& w = uv[2 * static_cast<std::size_t>(v) + 1];
    if (op->GetUVforVertex(v, u, w) != 0 || !std::isfinite(u) || !std::isfinite(w)) return result;
  }
  result.accepted = true;
  if (measure) {
    const KorParamQuality quality(input.coords.data(), input.triangles.data(), triangleCount, uv.data(), vertexCount);
    result.meanAngleDistortion = quality.GetMeanAngleDistortion();
    result.areaDistortion = quality.GetAreaDistortion();
    result.maxAngleDistortion = quality.GetMaxAngleDistortion();
    const double chartArea = quality.GetChartArea();
    result.hullArea = chartArea > 0.0 ? HullArea(uv) * quality.GetSurfaceArea() / chartArea : 0.0;
  }
  return result;
}

void LinkNeighbours(OperatorInput& input) {
  // (low vertex, high vertex, slot) per edge slot; equal keys are neighbours.
  std::vector<std::array<int, 3>> edges;
  const int slots = static_cast<int>(input.triangles.size());
  edges.reserve(input.triangles.size());
  for (int slot = 0; slot < slots; ++slot) {
    const int a = input.triangles[static_cast<std::size_t>(slot)];
    const int b = input.triangles[static_cast<std::size_t>(slot - slot % 3 + (slot % 3 + 1) % 3)];
    edges.push_back({std::min(a, b), std::max(a, b), slot});
  }
  std::sort(edges.begin(), edges.end());
  input.neighbours.assign(input.triangles.size(), -1);
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    if (edges[i][0] != edges[i + 1][0] || edges[i][1] != edges[i + 1][1]) continue;
    input.neighbours[static_cast<std::size_t>(edges[i][2])] = edges[i + 1][2] / 3;
    input.neighbours[static_cast<std::size_t>(edges[i + 1][2])] = edges[i][2] / 3;
  }
}

OperatorInput InputOf(const KorFaceMesh& mesh, const std::vector<int>& face) {
  std::vector<int> vertices;
  vertices.reserve(3 * face.size());
  for (int t : face) {
    for (int k = 0; k < 3; ++k) vertices.push_back(mesh.Corner(t, k));
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  OperatorInput input;
  input.triangles.reserve(3 * face.size());
  for (int t : face) {
    for (int k = 0; k < 3; ++k) {
      const auto slot = std::lower_bound(vertices.begin(), vertices.end(), mesh.Corner(t, k));
      input.triangles.push_back(static_cast<int>(slot - vertices.begin()));
    }
  }
  input.coords.reserve(3 * vertices.size());
  for (int v : vertices) {
    const KorFaceMesh::Vector p = mesh.Position(v);
    input.coords.insert(input.coords.end(), p.begin(), p.end());
  }
  LinkNeighbours(input);
  return input;
}

}  // namespace

KorFaceFlattenCheck::KorFaceFlattenCheck(const KorFaceMesh& mesh) : mesh_(mesh) {}

bool KorFaceFlattenCheck::OperatorWorks() {
  OperatorInput probe;
  probe.triangles = {0, 1, 2};
  probe.neighbours = {-1, -1, -1};
  probe.coords = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.5, 0.8660254037844386, 0.0};
  return Flattens(probe, false).accepted;
}

KorFaceFlattenCheck::Flattening KorFaceFlattenCheck::Flatten(const std::vector<int>& face) const {
  OperatorInput input = InputOf(mesh_, face);
  return Flattens(input, true);
}

bool KorFaceFlattenCheck::Accepts(const std::vector<int>& face) const {
  OperatorInput input = InputOf(mesh_, face);
  return Flattens(input, false).accepted;
}
