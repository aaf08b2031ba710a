#include "tools/faces/KorChartExtender.h"

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

#include "platform/param/KorParamPredicates_internal.h"

namespace {

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
// A triangle whose doubled area is below this fraction of its longest edge
// squared has no shape of its own to keep.
constexpr double kFlatTriangleRatio = 1e-12;

Complex Place(const std::vector<double>& uv, int vertex) {
  return {uv[2 * static_cast<std::size_t>(vertex)], uv[2 * static_cast<std::size_t>(vertex) + 1]};
}

// The triangle's corners laid into its own plane, corner 0 at the origin and
// corner 1 on the real axis, turned like its vertex order; false when it has
// no area.
bool LayFlat(const KorChartExtender::Face& face, std::size_t t, std::array<Complex, 3>& flat) {
  const double* p[3];
  for (int k = 0; k < 3; ++k) p[k] = &face.coords[3 * static_cast<std::size_t>(face.triangles[3 * t + k])];
  double e[3], f[3];
  for (int a = 0; a < 3; ++a) {
    e[a] = p[1][a] - p[0][a];
    f[a] = p[2][a] - p[0][a];
  }
  const double cross[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  const double twiceArea = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
  const double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2], ff = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
  const double gg = ee + ff - 2.0 * (e[0] * f[0] + e[1] * f[1] + e[2] * f[2]);
  if (!(twiceArea > kFlatTriangleRatio * std::max({ee, ff, gg}))) return false;
  const double length = std::sqrt(ee);
  flat = {Complex(0.0, 0.0), Complex(length, 0.0),
          Complex((e[0] * f[0] + e[1] * f[1] + e[2] * f[2]) / length, twiceArea / length)};
  return true;
}

// Places the free vertices where the added triangles' conformal energy is
// least with the held ones fixed. On a triangle with corners z laid flat and
// images w, the map's part that turns against the surface is proportional to
// (w2 - w0)(z1 - z0) - (w1 - w0)(z2 - z0), weighed by the inverse square
// root of the area: each triangle gives one complex row of a least-squares
// problem, solved through its normal equations. `turn` is -1 where the held
// chart is mirrored against the vertex order, whose conjugate is then solved.
bool PlaceFree(const KorChartExtender::Face& face, const std::vector<int>& freeIndex, int freeCount,
               const std::vector<int>& added, double turn, std::vector<double>& uv) {
  std::vector<Eigen::Triplet<Complex>> entries;
  entries.reserve(9 * added.size());
  Eigen::VectorXcd rhs = Eigen::VectorXcd::Zero(freeCount);
  for (int t : added) {
    std::array<Complex, 3> z;
    if (!LayFlat(face, static_cast<std::size_t>(t), z)) return false;
    const double area = 0.5 * z[1].real() * z[2].imag();
    const double weight = 1.0 / std::sqrt(area);
    const std::array<Complex, 3> row = {weight * (z[2] - z[1]), -weight * z[2], weight * z[1]};
    Complex fixed(0.0, 0.0);
    int columns[3];
    for (int k = 0; k < 3; ++k) {
      const int v = face.triangles[3 * static_cast<std::size_t>(t) + k];
      columns[k] = freeIndex[static_cast<std::size_t>(v)];
      if (columns[k] < 0) fixed += row[k] * (turn > 0.0 ? Place(uv, v) : std::conj(Place(uv, v)));
    }
    for (int i = 0; i < 3; ++i) {
      if (columns[i] < 0) continue;
      rhs(columns[i]) -= std::conj(row[i]) * fixed;
      for (int j = 0; j < 3; ++j)
        if (columns[j] >= 0) entries.emplace_back(columns[i], columns[j], std::conj(row[i]) * row[j]);
    }
  }
  Eigen::SparseMatrix<Complex> normal(freeCount, freeCount);
  normal.setFromTriplets(entries.begin(), entries.end());
  const Eigen::SimplicialLLT<Eigen::SparseMatrix<Complex>> factor(normal);
  if (factor.info() != Eigen::Success) return false;
  const Eigen::VectorXcd solution = factor.solve(rhs);
  for (std::size_t v = 0; v < freeIndex.size(); ++v) {
    if (freeIndex[v] < 0) continue;
    const Complex w = turn > 0.0 ? solution(freeIndex[v]) : std::conj(solution(freeIndex[v]));
    if (!std::isfinite(w.real()) || !std::isfinite(w.imag())) return false;
    uv[2 * v] = w.real();
    uv[2 * v + 1] = w.imag();
  }
  return true;
}

int Orient(const std::vector<double>& uv, int a, int b, int c) {
  const std::size_t i = 2 * static_cast<std::size_t>(a), j = 2 * static_cast<std::size_t>(b),
                    k = 2 * static_cast<std::size_t>(c);
  return korparam::Orient2dSign(uv[i], uv[i + 1], uv[j], uv[j + 1], uv[k], uv[k + 1]);
}

// Whether c lies on the closed segment ab, given that the three are collinear.
bool Between(const std::vector<double>& uv, int a, int b, int c) {
  for (int axis = 0; axis < 2; ++axis) {
    const double low = std::min(uv[2 * static_cast<std::size_t>(a) + axis], uv[2 * static_cast<std::size_t>(b) + axis]);
    const double high =
        std::max(uv[2 * static_cast<std::size_t>(a) + axis], uv[2 * static_cast<std::size_t>(b) + axis]);
    const double x = uv[2 * static_cast<std::size_t>(c) + axis];
    if (x < low || x > high) return false;
  }
  return true;
}

// Whether two boundary edges meet anywhere but at a vertex they share.
bool Meet(const std::vector<double>& uv, const std::array<int, 2>& e, const std::array<int, 2>& f) {
  const int shared = (e[0] == f[0]) + (e[0] == f[1]) + (e[1] == f[0]) + (e[1] == f[1]);
  if (shared >= 2) return true;
  if (shared == 1) {
    // Edges from one vertex meet elsewhere only when they overlap along a line.
    const int apex = e[0] == f[0] || e[0] == f[1] ? e[0] : e[1];
    const int a = e[0] == apex ? e[1] : e[0], b = f[0] == apex ? f[1] : f[0];
    if (Orient(uv, apex, a, b) != 0) return false;
    const std::size_t p = 2 * static_cast<std::size_t>(apex), i = 2 * static_cast<std::size_t>(a),
                      j = 2 * static_cast<std::size_t>(b);
    return (uv[i] - uv[p]) * (uv[j] - uv[p]) + (uv[i + 1] - uv[p + 1]) * (uv[j + 1] - uv[p + 1]) > 0.0;
  }
  const int o1 = Orient(uv, e[0], e[1], f[0]), o2 = Orient(uv, e[0], e[1], f[1]);
  const int o3 = Orient(uv, f[0], f[1], e[0]), o4 = Orient(uv, f[0], f[1], e[1]);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && Between(uv, e[0], e[1], f[0])) || (o2 == 0 && Between(uv, e[0], e[1], f[1])) ||
         (o3 == 0 && Between(uv, f[0], f[1], e[0])) || (o4 == 0 && Between(uv, f[0], f[1], e[1]));
}

struct Box {
  double low[2];
  double high[2];
};

Box BoxOf(const std::vector<double>& uv, const std::array<int, 2>& e) {
  Box box{};
  for (int axis = 0; axis < 2; ++axis) {
    const double a = uv[2 * static_cast<std::size_t>(e[0]) + axis], b = uv[2 * static_cast<std::size_t>(e[1]) + axis];
    box.low[axis] = std::min(a, b);
    box.high[axis] = std::max(a, b);
  }
  return box;
}

bool Overlap(const Box& a, const Box& b) {
  return a.low[0] <= b.high[0] && b.low[0] <= a.high[0] && a.low[1] <= b.high[1] && b.low[1] <= a.high[1];
}

// A chart whose triangles all turn one way covers each point as often as its
// boundary winds round it; where the boundary loops neither cross nor touch
// and no corner wraps twice round its vertex, that is once at most. The held
// chart was valid, so only what the added triangles changed is checked: their
// turn, the corners at vertices they reach, and their boundary edges against
// every boundary edge.
bool IsValid(const KorChartExtender::Face& face, const std::vector<int>& added, const std::vector<char>& isAdded,
             int turn, const std::vector<double>& uv) {
  const std::size_t vertexCount = uv.size() / 2;
  std::vector<char> reached(vertexCount, 0), onBoundary(vertexCount, 0);
  for (int t : added) {
    const int* c = &face.triangles[3 * static_cast<std::size_t>(t)];
    if (Orient(uv, c[0], c[1], c[2]) != turn) return false;
    for (int k = 0; k < 3; ++k) reached[static_cast<std::size_t>(c[k])] = 1;
  }
  std::vector<std::array<int, 2>> heldEdges, addedEdges;
  for (std::size_t t = 0; 3 * t < face.triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      if (face.neighbours[3 * t + static_cast<std::size_t>(k)] >= 0) continue;
      const std::array<int, 2> edge{face.triangles[3 * t + static_cast<std::size_t>(k)],
                                    face.triangles[3 * t + static_cast<std::size_t>((k + 1) % 3)]};
      onBoundary[static_cast<std::size_t>(edge[0])] = onBoundary[static_cast<std::size_t>(edge[1])] = 1;
      (isAdded[t] != 0 ? addedEdges : heldEdges).push_back(edge);
    }
  }
  // Corners round each interior vertex the added triangles reach sum to a
  // whole number of turns; more than one wraps the chart over itself.
  std::vector<double> angleSum(vertexCount, 0.0);
  for (std::size_t t = 0; 3 * t < face.triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const int v = face.triangles[3 * t + static_cast<std::size_t>(k)];
      if (reached[static_cast<std::size_t>(v)] == 0 || onBoundary[static_cast<std::size_t>(v)] != 0) continue;
      const Complex apex = Place(uv, v);
      const Complex a = Place(uv, face.triangles[3 * t + static_cast<std::size_t>((k + 1) % 3)]) - apex;
      const Complex b = Place(uv, face.triangles[3 * t + static_cast<std::size_t>((k + 2) % 3)]) - apex;
      angleSum[static_cast<std::size_t>(v)] += std::abs(std::arg(b / a));
    }
  }
  for (std::size_t v = 0; v < vertexCount; ++v)
    if (angleSum[v] > 3.0 * kPi) return false;
  for (std::size_t i = 0; i < addedEdges.size(); ++i) {
    const Box box = BoxOf(uv, addedEdges[i]);
    for (std::size_t j = i + 1; j < addedEdges.size(); ++j)
      if (Overlap(box, BoxOf(uv, addedEdges[j])) && Meet(uv, addedEdges[i], addedEdges[j])) return false;
    for (const auto& held : heldEdges)
      if (Overlap(box, BoxOf(uv, held)) && Meet(uv, addedEdges[i], held)) return false;
  }
  return true;
}

// +1 where the held triangles turn counter-clockwise on the whole, -1 where
// clockwise.
int HeldTurn(const KorChartExtender::Face& face, const std::vector<char>& isAdded, const std::vector<double>& uv) {
  double sum = 0.0;
  for (std::size_t t = 0; 3 * t < face.triangles.size(); ++t) {
    if (isAdded[t] != 0) continue;
    const int* c = &face.triangles[3 * t];
    const Complex a = Place(uv, c[0]), b = Place(uv, c[1]), d = Place(uv, c[2]);
    sum += std::imag(std::conj(b - a) * (d - a));
  }
  return sum < 0.0 ? -1 : 1;
}

}  // namespace

namespace {

// One attempt: the free vertices placed, the added triangles checked.
bool TryExtend(const KorChartExtender::Face& face, const std::vector<char>& free, const std::vector<int>& added,
               std::vector<double>& uv) {
  std::vector<int> freeIndex(free.size(), -1);
  int freeCount = 0;
  for (std::size_t v = 0; v < free.size(); ++v)
    if (free[v] != 0) freeIndex[v] = freeCount++;
  if (freeCount > KorChartExtender::kMaximumFreeVertices) return false;
  std::vector<char> isAdded(face.triangles.size() / 3, 0);
  for (int t : added) isAdded[static_cast<std::size_t>(t)] = 1;
  if (added.size() == isAdded.size()) return false;
  const int turn = HeldTurn(face, isAdded, uv);
  for (int t : added) {
    std::array<Complex, 3> flat;
    if (!LayFlat(face, static_cast<std::size_t>(t), flat)) return false;
  }
  if (freeCount > 0 && !PlaceFree(face, freeIndex, freeCount, added, turn, uv)) return false;
  return IsValid(face, added, isAdded, turn, uv);
}

// The free vertices and those of the held chart up to `rings` rings of
// triangles from them, and the triangles these reach: the held chart gives
// way round where the new triangles meet it.
void Widen(const KorChartExtender::Face& face, int rings, std::vector<char>& free, std::vector<int>& added) {
  const std::size_t triangleCount = face.triangles.size() / 3;
  for (int ring = 0; ring < rings; ++ring) {
    std::vector<char> next = free;
    for (std::size_t t = 0; t < triangleCount; ++t) {
      const int* c = &face.triangles[3 * t];
      if (free[static_cast<std::size_t>(c[0])] == 0 && free[static_cast<std::size_t>(c[1])] == 0 &&
          free[static_cast<std::size_t>(c[2])] == 0)
        continue;
      for (int k = 0; k < 3; ++k) next[static_cast<std::size_t>(c[k])] = 1;
    }
    free = std::move(next);
  }
  std::vector<char> isAdded(triangleCount, 0);
  for (int t : added) isAdded[static_cast<std::size_t>(t)] = 1;
  added.clear();
  for (std::size_t t = 0; t < triangleCount; ++t) {
    const int* c = &face.triangles[3 * t];
    if (isAdded[t] != 0 || free[static_cast<std::size_t>(c[0])] != 0 || free[static_cast<std::size_t>(c[1])] != 0 ||
        free[static_cast<std::size_t>(c[2])] != 0)
      added.push_back(static_cast<int>(t));
  }
}

}  // namespace

bool KorChartExtender::Extend(const Face& face, std::vector<char> free, std::vector<int> added,
                              std::vector<double>& uv) {
  const std::vector<double> held = uv;
  if (TryExtend(face, free, added, uv)) return true;
  // Where the new triangles alone fold over the held chart, the vertices of
  // the held chart next to them move too.
  for (std::size_t t : added)
    for (int k = 0; k < 3; ++k) free[static_cast<std::size_t>(face.triangles[3 * t + k])] = 1;
  Widen(face, kWideningRings, free, added);
  uv = held;
  return TryExtend(face, free, added, uv);
}
