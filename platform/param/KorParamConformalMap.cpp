#include "platform/param/KorParamConformalMap_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

using Component = KorParamMesh::Component;
using Method = KorParamLinearSolver::Method;

double Distance2(const std::vector<double>& coords, int a, int b) {
  double sum = 0.0;
  for (int d = 0; d < 3; ++d) {
    const double delta = coords[3 * static_cast<std::size_t>(a) + d] - coords[3 * static_cast<std::size_t>(b) + d];
    sum += delta * delta;
  }
  return sum;
}

// The first boundary vertex (in loop order) within a rounding margin of the
// farthest one from `from`: ties between symmetric vertices must not be
// settled by rounding, or the same surface at another scale would be pinned
// elsewhere.
int Farthest(const Component& part, int from) {
  double farthest = 0.0;
  for (const auto& loop : part.boundaryLoops)
    for (int v : loop) farthest = std::max(farthest, Distance2(part.coords, from, v));
  for (const auto& loop : part.boundaryLoops)
    for (int v : loop)
      if (Distance2(part.coords, from, v) >= farthest * (1.0 - 1e-9)) return v;
  return from;
}

// Two boundary vertices nearly as far apart as any two: a double sweep.
std::array<int, 2> ChoosePins(const Component& part) {
  const int first = Farthest(part, part.boundaryLoops.front().front());
  return {first, Farthest(part, first)};
}

// The 6 x 6 energy of one triangle over (u0, v0, u1, v1, u2, v2). Returns
// false for a triangle too degenerate to have a plane of its own.
bool TriangleEnergy(const Component& part, const int* corner, double energy[6][6]) {
  const double* p0 = &part.coords[3 * static_cast<std::size_t>(corner[0])];
  const double* p1 = &part.coords[3 * static_cast<std::size_t>(corner[1])];
  const double* p2 = &part.coords[3 * static_cast<std::size_t>(corner[2])];
  const double e01[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double e02[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  const double normal[3] = {e01[1] * e02[2] - e01[2] * e02[1], e01[2] * e02[0] - e01[0] * e02[2],
                            e01[0] * e02[1] - e01[1] * e02[0]};
  const double twiceArea = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  const double length01 = std::sqrt(e01[0] * e01[0] + e01[1] * e01[1] + e01[2] * e01[2]);
  const double length02 = std::sqrt(e02[0] * e02[0] + e02[1] * e02[1] + e02[2] * e02[2]);
  const double longest = std::max(length01, length02);
  if (!(twiceArea > 1e-13 * longest * longest) || !(length01 > 0.0)) return false;

  // Corners in the triangle's own plane: q0 at the origin, q1 on the x axis.
  const double q[3][2] = {{0.0, 0.0},
                          {length01, 0.0},
                          {(e02[0] * e01[0] + e02[1] * e01[1] + e02[2] * e01[2]) / length01, twiceArea / length01}};
  // The edge opposite corner j turned by a quarter: twice the area times the
  // gradient of corner j's hat function.
  double h[3][2];
  for (int j = 0; j < 3; ++j) {
    const double ex = q[(j + 2) % 3][0] - q[(j + 1) % 3][0];
    const double ey = q[(j + 2) % 3][1] - q[(j + 1) % 3][1];
    h[j][0] = -ey;
    h[j][1] = ex;
  }
  // Residuals of the Cauchy-Riemann equations, u_x - v_y and u_y + v_x, times twice the area.
  double rx[6], ry[6];
  for (int j = 0; j < 3; ++j) {
    rx[2 * j] = h[j][0];
    rx[2 * j + 1] = -h[j][1];
    ry[2 * j] = h[j][1];
    ry[2 * j + 1] = h[j][0];
  }
  // Area times the squared residual of the gradients: (R^T R) / (4 A).
  const double weight = 1.0 / (2.0 * twiceArea);
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) energy[a][b] = weight * (rx[a] * rx[b] + ry[a] * ry[b]);
  return true;
}

// A triangle without a plane still ties its corners together, weakly, so
// that no vertex is left without an equation.
void WeakTie(double energy[6][6]) {
  constexpr double kWeight = 1e-8;
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) {
      if (a % 2 != b % 2) {
        energy[a][b] = 0.0;
        continue;
      }
      energy[a][b] = (a == b) ? 2.0 * kWeight : -kWeight;
    }
}

// Lower triangle of the free unknowns' matrix, two unknowns (u, v) per free
// vertex, laid out so that each triangle's entries can be found directly.
class SystemLayout {
 public:
  SystemLayout(const Component& part, const std::vector<int>& freeIndex) : freeIndex_(freeIndex) {
    const std::size_t n = freeIndex.size();
    std::vector<std::vector<int>> later(n);
    for (std::size_t c = 0; c < part.triangles.size(); ++c) {
      const int a = part.triangles[c], b = part.triangles[3 * (c / 3) + (c % 3 + 1) % 3];
      if (freeIndex[a] < 0 || freeIndex[b] < 0) continue;
      later[std::min(a, b)].push_back(std::max(a, b));
    }
    neighbourStart_.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      auto& list = later[i];
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      neighbourStart_[i + 1] = neighbourStart_[i] + static_cast<int>(list.size());
    }
    neighbours_.reserve(static_cast<std::size_t>(neighbourStart_[n]));
    for (const auto& list : later) neighbours_.insert(neighbours_.end(), list.begin(), list.end());

    int freeCount = 0;
    for (int f : freeIndex) freeCount += f >= 0;
    matrix_.resize(2 * freeCount, 2 * freeCount);
    std::vector<int> columnSize(2 * static_cast<std::size_t>(freeCount));
    for (std::size_t i = 0; i < n; ++i) {
      if (freeIndex[i] < 0) continue;
      const int degree = neighbourStart_[i + 1] - neighbourStart_[i];
      columnSize[2 * freeIndex[i]] = 2 + 2 * degree;
      columnSize[2 * freeIndex[i] + 1] = 1 + 2 * degree;
    }
    matrix_.reserve(columnSize);
    for (std::size_t i = 0; i < n; ++i) {
      const int f = freeIndex[i];
      if (f < 0) continue;
      for (int p = 0; p < 2; ++p) {
        for (int q = p; q < 2; ++q) matrix_.insert(2 * f + q, 2 * f + p) = 0.0;
        for (int k = neighbourStart_[i]; k < neighbourStart_[i + 1]; ++k)
          for (int q = 0; q < 2; ++q) matrix_.insert(2 * freeIndex[neighbours_[k]] + q, 2 * f + p) = 0.0;
      }
    }
    matrix_.makeCompressed();
  }

  // Adds `value` at (row unknown (j, q), column unknown (i, p)), both free, row not above column.
  void Add(int i, int p, int j, int q, double value) {
    const int column = 2 * freeIndex_[i] + p;
    int offset = 0;
    if (j == i) {
      offset = q - p;
    } else {
      int k = neighbourStart_[i];
      while (neighbours_[k] != j) ++k;
      offset = (p == 0 ? 2 : 1) + 2 * (k - neighbourStart_[i]) + q;
    }
    matrix_.valuePtr()[matrix_.outerIndexPtr()[column] + offset] += value;
  }

  KorParamLinearSolver::Matrix& Matrix() { return matrix_; }

 private:
  const std::vector<int>& freeIndex_;
  std::vector<int> neighbourStart_;
  std::vector<int> neighbours_;  // for each free vertex, its free neighbours of higher number, ascending
  KorParamLinearSolver::Matrix matrix_;
};

}  // namespace

KorParamConformalMap::KorParamConformalMap(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  succeeded_ = Compute(part, method);
  if (!succeeded_) uv_.clear();
}

bool KorParamConformalMap::Compute(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  const int n = part.VertexCount();
  if (part.boundaryLoops.empty() || n < 3) return false;
  const std::array<int, 2> pins = ChoosePins(part);
  if (pins[0] == pins[1]) return false;
  const double pinnedUV[2][2] = {{0.0, 0.0}, {std::sqrt(Distance2(part.coords, pins[0], pins[1])), 0.0}};

  std::vector<int> freeIndex(static_cast<std::size_t>(n), 0);
  freeIndex[pins[0]] = freeIndex[pins[1]] = -1;
  int freeCount = 0;
  for (int& f : freeIndex) f = f < 0 ? -1 : freeCount++;

  SystemLayout layout(part, freeIndex);
  Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(2 * freeCount, 1);
  const auto pinnedValue = [&](int vertex, int component) {
    return pinnedUV[vertex == pins[0] ? 0 : 1][component];
  };

  double energy[6][6];
  for (int t = 0; t < part.TriangleCount(); ++t) {
    const int* corner = &part.triangles[3 * static_cast<std::size_t>(t)];
    if (!TriangleEnergy(part, corner, energy)) WeakTie(energy);
    for (int a = 0; a < 6; ++a) {
      const int i = corner[a / 2], p = a % 2;
      for (int b = 0; b < 6; ++b) {
        const int j = corner[b / 2], q = b % 2;
        if (freeIndex[i] < 0) continue;
        if (freeIndex[j] < 0) {
          rhs(2 * freeIndex[i] + p, 0) -= energy[a][b] * pinnedValue(j, q);
        } else if (2 * freeIndex[j] + q >= 2 * freeIndex[i] + p) {
          layout.Add(i, p, j, q, energy[a][b]);
        }
      }
    }
  }

  auto solver = KorParamLinearSolver::Create(method, 2 * freeCount);
  Eigen::MatrixXd solution;
  if (!solver->Factorize(layout.Matrix()) || !solver->Solve(rhs, solution)) return false;

  uv_.assign(2 * static_cast<std::size_t>(n), 0.0);
  for (int v = 0; v < n; ++v) {
    for (int c = 0; c < 2; ++c)
      uv_[2 * static_cast<std::size_t>(v) + c] =
          freeIndex[v] < 0 ? pinnedValue(v, c) : solution(2 * freeIndex[v] + c, 0);
  }
  return true;
}
