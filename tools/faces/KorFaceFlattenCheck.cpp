#include "tools/faces/KorFaceFlattenCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "platform/param/KorParamOperator.h"
#include "platform/param/KorParamRelaxationBudget_internal.h"
#include "tools/faces/KorChartExtender.h"
#include "tools/faces/KorFaceMesh.h"

namespace {

// A triangle whose doubled area is below this fraction of its longest edge
// squared has no orientation of its own to keep.
constexpr double kFlatTriangleRatio = 1e-12;

// The operator's inputs for one face: 3 local vertex numbers per triangle,
// the triangle across each edge (-1 on the border), x, y, z per vertex.
struct OperatorInput {
  std::vector<int> triangles;
  std::vector<int> neighbours;
  std::vector<double> coords;
  std::vector<int> vertices;  // the mesh's number of each local vertex, ascending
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

// sigma_max / sigma_min of the map from a 3D triangle onto its image, or a
// negative value when either is degenerate. The triangle is laid into its own
// plane with corner 0 at the origin and edge 0 along the first axis.
double SingularValueRatio(const double* p0, const double* p1, const double* p2, const double* w0, const double* w1,
                          const double* w2) {
  double e[3], f[3];
  for (int a = 0; a < 3; ++a) {
    e[a] = p1[a] - p0[a];
    f[a] = p2[a] - p0[a];
  }
  const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (!(length > 0.0)) return -1.0;
  const double along = (e[0] * f[0] + e[1] * f[1] + e[2] * f[2]) / length;
  const double cross[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  const double across = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / length;
  if (!(across > 0.0)) return -1.0;
  // The Jacobian J with J (length, 0) = w1 - w0 and J (along, across) = w2 - w0.
  const double a = (w1[0] - w0[0]) / length, c = (w1[1] - w0[1]) / length;
  const double b = (w2[0] - w0[0] - a * along) / across, d = (w2[1] - w0[1] - c * along) / across;
  const double similar = std::hypot(a + d, c - b), anti = std::hypot(a - d, c + b);
  const double large = 0.5 * (similar + anti), small = 0.5 * std::fabs(similar - anti);
  if (!(small > 0.0)) return -1.0;
  return large / small;
}

double TriangleArea3(const double* p0, const double* p1, const double* p2) {
  double e[3], f[3];
  for (int a = 0; a < 3; ++a) {
    e[a] = p1[a] - p0[a];
    f[a] = p2[a] - p0[a];
  }
  const double cross[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  return 0.5 * std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
}

double TriangleArea2(const double* w0, const double* w1, const double* w2) {
  return 0.5 * std::fabs((w1[0] - w0[0]) * (w2[1] - w0[1]) - (w1[1] - w0[1]) * (w2[0] - w0[0]));
}

// The distortion figures of an accepted flattening, weighted by surface
// area. The operator answers for the chart's validity, so unlike a full
// quality report this counts no overlaps: the splitter asks often.
void Measure(const OperatorInput& input, const std::vector<double>& uv, KorFaceFlattenCheck::Flattening& result) {
  const std::size_t count = input.triangles.size() / 3;
  std::vector<double> area3(count), area2(count);
  double total3 = 0.0, total2 = 0.0;
  auto corner3 = [&](std::size_t t, int k) {
    return &input.coords[3 * static_cast<std::size_t>(input.triangles[3 * t + k])];
  };
  auto corner2 = [&](std::size_t t, int k) { return &uv[2 * static_cast<std::size_t>(input.triangles[3 * t + k])]; };
  for (std::size_t t = 0; t < count; ++t) {
    area3[t] = TriangleArea3(corner3(t, 0), corner3(t, 1), corner3(t, 2));
    area2[t] = TriangleArea2(corner2(t, 0), corner2(t, 1), corner2(t, 2));
    total3 += area3[t];
    total2 += area2[t];
  }
  double weight = 0.0, angle = 0.0, area = 0.0;
  for (std::size_t t = 0; t < count; ++t) {
    const double ratio =
        SingularValueRatio(corner3(t, 0), corner3(t, 1), corner3(t, 2), corner2(t, 0), corner2(t, 1), corner2(t, 2));
    if (ratio > 0.0 && std::isfinite(ratio)) {
      angle += area3[t] * ratio;
      weight += area3[t];
      result.maxAngleDistortion = std::max(result.maxAngleDistortion, ratio);
    }
    if (area3[t] > 0.0 && area2[t] > 0.0 && total3 > 0.0 && total2 > 0.0)
      area += area3[t] / total3 * std::fabs(std::log((area2[t] / total2) / (area3[t] / total3)));
  }
  if (weight > 0.0) result.meanAngleDistortion = angle / weight;
  result.areaDistortion = area;
  result.hullArea = total2 > 0.0 ? HullArea(uv) * total3 / total2 : 0.0;
}

// Whether some triangle with an area of its own lies turned over against the
// orientation that holds most of the flattened area: the operator's result is
// then no chart, whatever it answered.
bool HasTurnedTriangle(const OperatorInput& input, const std::vector<double>& uv) {
  const std::size_t count = input.triangles.size() / 3;
  std::vector<double> signedArea(count, 0.0);
  double sum = 0.0;
  for (std::size_t t = 0; t < count; ++t) {
    const double* p[3];
    const double* w[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = &input.coords[3 * static_cast<std::size_t>(input.triangles[3 * t + k])];
      w[k] = &uv[2 * static_cast<std::size_t>(input.triangles[3 * t + k])];
    }
    double longest = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double* q = p[(k + 1) % 3];
      longest = std::max(longest, (q[0] - p[k][0]) * (q[0] - p[k][0]) + (q[1] - p[k][1]) * (q[1] - p[k][1]) +
                                      (q[2] - p[k][2]) * (q[2] - p[k][2]));
    }
    if (!(2.0 * TriangleArea3(p[0], p[1], p[2]) > kFlatTriangleRatio * longest)) continue;
    signedArea[t] = (w[1][0] - w[0][0]) * (w[2][1] - w[0][1]) - (w[1][1] - w[0][1]) * (w[2][0] - w[0][0]);
    sum += signedArea[t];
  }
  const double orientation = sum < 0.0 ? -1.0 : 1.0;
  return std::any_of(signedArea.begin(), signedArea.end(), [&](double a) { return a * orientation < 0.0; });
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
  if (HasTurnedTriangle(input, uv)) return result;
  result.accepted = true;
  if (measure) Measure(input, uv, result);
  result.chart = std::make_shared<const std::vector<double>>(std::move(uv));
  return result;
}

// The triangle across each edge from the mesh's own adjacency: the face's
// triangles are its local numbers in order, and `localOf` (one entry per
// mesh triangle, all -1) is left as it was.
void LinkNeighbours(const KorFaceMesh& mesh, const std::vector<int>& face, std::vector<int>& localOf,
                    OperatorInput& input) {
  for (std::size_t i = 0; i < face.size(); ++i) localOf[static_cast<std::size_t>(face[i])] = static_cast<int>(i);
  input.neighbours.assign(input.triangles.size(), -1);
  for (std::size_t i = 0; i < face.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const int n = mesh.Neighbour(face[i], k);
      if (n >= 0) input.neighbours[3 * i + static_cast<std::size_t>(k)] = localOf[static_cast<std::size_t>(n)];
    }
  }
  for (int t : face) localOf[static_cast<std::size_t>(t)] = -1;
}

// The mesh's vertices of a face, each once, ascending; `localOf` (one entry
// per mesh vertex, all -1) marks them and is left as it was.
std::vector<int> SortedVertices(const KorFaceMesh& mesh, const std::vector<int>& face, std::vector<int>& localOf) {
  std::vector<int> vertices;
  vertices.reserve(face.size() + 2);
  for (int t : face) {
    for (int k = 0; k < 3; ++k) {
      int& local = localOf[static_cast<std::size_t>(mesh.Corner(t, k))];
      if (local < 0) {
        local = 0;
        vertices.push_back(mesh.Corner(t, k));
      }
    }
  }
  for (int v : vertices) localOf[static_cast<std::size_t>(v)] = -1;
  std::sort(vertices.begin(), vertices.end());
  return vertices;
}

// Local vertex numbers in ascending order of the mesh's, as the operator's
// result depends on the order; `localOf` (one entry per mesh vertex, all -1)
// numbers them and is left as it was, and so is `triangleLocalOf`.
OperatorInput InputOf(const KorFaceMesh& mesh, const std::vector<int>& face, std::vector<int>& localOf,
                      std::vector<int>& triangleLocalOf) {
  OperatorInput input;
  input.vertices = SortedVertices(mesh, face, localOf);
  const std::vector<int>& vertices = input.vertices;
  for (std::size_t v = 0; v < vertices.size(); ++v)
    localOf[static_cast<std::size_t>(vertices[v])] = static_cast<int>(v);
  input.triangles.reserve(3 * face.size());
  for (int t : face) {
    for (int k = 0; k < 3; ++k) input.triangles.push_back(localOf[static_cast<std::size_t>(mesh.Corner(t, k))]);
  }
  for (int v : vertices) localOf[static_cast<std::size_t>(v)] = -1;
  input.coords.reserve(3 * vertices.size());
  for (int v : vertices) {
    const KorFaceMesh::Vector p = mesh.Position(v);
    input.coords.insert(input.coords.end(), p.begin(), p.end());
  }
  LinkNeighbours(mesh, face, triangleLocalOf, input);
  return input;
}

}  // namespace

KorFaceFlattenCheck::KorFaceFlattenCheck(const KorFaceMesh& mesh) : KorFaceFlattenCheck(mesh, Settled{}) {}

KorFaceFlattenCheck::KorFaceFlattenCheck(const KorFaceMesh& mesh, Settled settled)
    : mesh_(mesh),
      settled_(settled),
      localOf_(static_cast<std::size_t>(mesh.VertexCount()), -1),
      triangleLocalOf_(static_cast<std::size_t>(mesh.TriangleCount()), -1) {}

bool KorFaceFlattenCheck::OperatorWorks() {
  OperatorInput probe;
  probe.triangles = {0, 1, 2};
  probe.neighbours = {-1, -1, -1};
  probe.coords = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.5, 0.8660254037844386, 0.0};
  return Flattens(probe, false).accepted;
}

KorFaceFlattenCheck::Flattening KorFaceFlattenCheck::Flatten(const std::vector<int>& face, Effort effort) const {
  const auto found = known_.find(face);
  if (found != known_.end()) return found->second;
  if (effort != Effort::Full) {
    auto remembered = knownFirstMap_.find(face);
    if (remembered == knownFirstMap_.end()) {
      OperatorInput input = InputOf(mesh_, face, localOf_, triangleLocalOf_);
      const KorParamRelaxationBudget none(0);
      const Flattening first = Flattens(input, true);
      remembered = knownFirstMap_.emplace(face, first).first;
      if (IsSettled(first)) known_.emplace(face, first);
    }
    if (remembered->second.accepted || effort == Effort::FirstMap) return remembered->second;
  }
  OperatorInput input = InputOf(mesh_, face, localOf_, triangleLocalOf_);
  const Flattening flattening = Flattens(input, true);
  known_.emplace(face, flattening);
  return flattening;
}

bool KorFaceFlattenCheck::IsSettled(const Flattening& flattening) const {
  return flattening.accepted && flattening.meanAngleDistortion <= settled_.angleDistortion &&
         flattening.maxAngleDistortion <= settled_.maxAngleDistortion &&
         flattening.areaDistortion <= settled_.areaDistortion;
}

KorFaceFlattenCheck::Flattening KorFaceFlattenCheck::Extend(const std::vector<int>& merged,
                                                            const std::vector<int>& large,
                                                            const std::vector<double>& held) const {
  Flattening result;
  OperatorInput input = InputOf(mesh_, merged, localOf_, triangleLocalOf_);
  const std::vector<int>& mergedVertices = input.vertices;
  const std::vector<int> largeVertices = SortedVertices(mesh_, large, localOf_);
  if (held.size() != 2 * largeVertices.size()) return result;
  // Both lists ascend: the large face's chart is copied over in one pass.
  std::vector<double> uv(2 * mergedVertices.size(), 0.0);
  std::vector<char> free(mergedVertices.size(), 1);
  std::size_t next = 0;
  for (std::size_t v = 0; v < mergedVertices.size() && next < largeVertices.size(); ++v) {
    if (mergedVertices[v] != largeVertices[next]) continue;
    uv[2 * v] = held[2 * next];
    uv[2 * v + 1] = held[2 * next + 1];
    free[v] = 0;
    ++next;
  }
  if (next != largeVertices.size()) return result;
  std::vector<int> added;
  for (std::size_t i = 0, j = 0; i < merged.size(); ++i) {
    while (j < large.size() && large[j] < merged[i]) ++j;
    if (j == large.size() || large[j] != merged[i]) added.push_back(static_cast<int>(i));
  }
  if (!KorChartExtender::Extend({input.triangles, input.neighbours, input.coords}, free, added, uv)) return result;
  result.accepted = true;
  Measure(input, uv, result);
  result.chart = std::make_shared<const std::vector<double>>(std::move(uv));
  return result;
}

const KorFaceFlattenCheck::Flattening* KorFaceFlattenCheck::Known(const std::vector<int>& face) const {
  const auto found = known_.find(face);
  return found == known_.end() ? nullptr : &found->second;
}

bool KorFaceFlattenCheck::Accepts(const std::vector<int>& face) const {
  OperatorInput input = InputOf(mesh_, face, localOf_, triangleLocalOf_);
  return Flattens(input, false).accepted;
}
