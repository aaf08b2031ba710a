#include "platform/param/KorParamConformalMap_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>

#include "platform/param/KorParamTriangleFrame_internal.h"

namespace {

using Component = KorParamMesh::Component;
using Method = KorParamLinearSolver::Method;

// Systems up to this many real unknowns are solved with u and v interleaved,
// larger ones in the Hermitian form.
constexpr int kInterleavedUpTo = 400;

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

// The Dirichlet part of one triangle's conformal energy, for its three corners
// (the same for u and for v). A triangle flatter than a relative 1e-13 is
// taken as a sliver of that height over its longest edge, and one without
// extent as equilateral (the energy does not depend on size), so that every
// triangle keeps a positive semi-definite energy of its own.
void TriangleStiffness(const Component& part, const int* corner, double stiffness[3][3]) {
  const double* p[3];
  for (int k = 0; k < 3; ++k) p[k] = &part.coords[3 * static_cast<std::size_t>(corner[k])];
  double length[3];
  int base = 0;
  for (int k = 0; k < 3; ++k) {
    const double* a = p[k];
    const double* b = p[(k + 1) % 3];
    length[k] =
        std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
    if (length[k] > length[base]) base = k;
  }
  double q[3][2];
  const int c0 = base, c1 = (base + 1) % 3, c2 = (base + 2) % 3;
  const double longest = length[base];
  if (longest > 0.0) {
    const korparam::KorParamTriangleFrame frame(p[c0], p[c1], p[c2]);
    q[c0][0] = q[c0][1] = 0.0;
    q[c1][0] = longest;
    q[c1][1] = 0.0;
    q[c2][0] = frame.x2;
    q[c2][1] = std::max(frame.y2, 1e-13 * longest);
  } else {
    const double corners[3][2] = {{0.0, 0.0}, {1.0, 0.0}, {0.5, 0.8660254037844386}};
    for (int k = 0; k < 3; ++k) {
      q[k][0] = corners[k][0];
      q[k][1] = corners[k][1];
    }
  }
  // The edge opposite corner j turned by a quarter is twice the area times
  // the gradient of corner j's hat function.
  double h[3][2];
  for (int j = 0; j < 3; ++j) {
    h[j][0] = -(q[(j + 2) % 3][1] - q[(j + 1) % 3][1]);
    h[j][1] = q[(j + 2) % 3][0] - q[(j + 1) % 3][0];
  }
  const double twiceArea = (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[1][1] - q[0][1]) * (q[2][0] - q[0][0]);
  // Area times |grad|^2 of the residual u_x - v_y, u_y + v_x: its u-u and v-v parts.
  const double weight = 1.0 / (2.0 * twiceArea);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) stiffness[a][b] = weight * (h[a][0] * h[b][0] + h[a][1] * h[b][1]);
}

// Lower triangle of the free vertices' stiffness matrix (one unknown per
// free vertex), laid out so that each triangle's entries are found directly.
class StiffnessLayout {
 public:
  StiffnessLayout() = default;
  StiffnessLayout(const Component& part, const std::vector<int>& freeIndex, int freeCount) {
    // Each column's rows gathered by counting (the diagonal first), then
    // sorted and freed of the repeats that shared edges bring.
    start_.assign(static_cast<std::size_t>(freeCount) + 1, 0);
    for (int f = 0; f < freeCount; ++f) start_[f + 1] = 1;
    const auto edge = [&](std::size_t c) {
      const int a = part.triangles[c], b = part.triangles[3 * (c / 3) + (c % 3 + 1) % 3];
      return std::make_pair(freeIndex[std::min(a, b)], freeIndex[std::max(a, b)]);
    };
    for (std::size_t c = 0; c < part.triangles.size(); ++c) {
      const auto [column, row] = edge(c);
      if (column >= 0 && row >= 0) ++start_[column + 1];
    }
    for (int f = 0; f < freeCount; ++f) start_[f + 1] += start_[f];
    rows_.resize(static_cast<std::size_t>(start_.back()));
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int f = 0; f < freeCount; ++f) rows_[fill[f]++] = f;
    for (std::size_t c = 0; c < part.triangles.size(); ++c) {
      const auto [column, row] = edge(c);
      if (column >= 0 && row >= 0) rows_[fill[column]++] = row;
    }
    int kept = 0;
    for (int f = 0; f < freeCount; ++f) {
      int* first = rows_.data() + start_[f];
      int* last = rows_.data() + start_[f + 1];
      std::sort(first + 1, last);
      last = std::unique(first, last);
      start_[f] = kept;
      for (int* r = first; r != last; ++r) rows_[kept++] = *r;
    }
    start_[freeCount] = kept;
    rows_.resize(static_cast<std::size_t>(kept));
    values_.assign(rows_.size(), 0.0);
  }

  // Adds `value` at (row, column) of free vertices, the row not before the column.
  void Add(int column, int row, double value) {
    int at = start_[column];
    while (rows_[at] != row) ++at;
    values_[at] += value;
  }

  // Column f: rows rows_[start_[f] .. start_[f + 1]), ascending, the diagonal first.
  std::vector<int> start_;
  std::vector<int> rows_;
  std::vector<double> values_;
};

// Entries per free vertex in compressed rows, filled by two passes over the
// same entries: one counts them, the other lays them down.
struct CouplingRows {
  using Entry = std::pair<int, double>;
  struct Row {
    const Entry* first;
    const Entry* last;
    const Entry* begin() const { return first; }
    const Entry* end() const { return last; }
  };

  std::vector<int> start;  // rows + 1 offsets into `entries`
  std::vector<Entry> entries;

  Row operator[](int row) const { return {entries.data() + start[row], entries.data() + start[row + 1]}; }
};

// The free vertices' system: the Dirichlet part (alike for u and v), the
// boundary coupling between u and v, and the right-hand side that the two
// pinned vertices leave.
struct ConformalSystem {
  std::array<int, 2> pins{};
  double pinnedUV[2][2] = {};
  // Per local vertex its free number, -1 for the pins.
  std::vector<int> freeIndex;
  int freeCount = 0;
  StiffnessLayout stiffness;
  // coupling[f]: (g, c) for the entry c at (v of g, u of f), sorted by g, one per g.
  CouplingRows coupling;
  // All u, then all v.
  Eigen::MatrixXd rhs;

  double Pinned(int vertex, int component) const { return pinnedUV[vertex == pins[0] ? 0 : 1][component]; }
};

// Pins two boundary vertices and numbers the others. False when the
// boundary offers no two distinct pins.
bool PinAndNumber(const Component& part, ConformalSystem& system) {
  system.pins = ChoosePins(part);
  if (system.pins[0] == system.pins[1]) return false;
  system.pinnedUV[1][0] = std::sqrt(Distance2(part.coords, system.pins[0], system.pins[1]));
  system.freeIndex.assign(static_cast<std::size_t>(part.VertexCount()), 0);
  system.freeIndex[system.pins[0]] = system.freeIndex[system.pins[1]] = -1;
  system.freeCount = 0;
  for (int& f : system.freeIndex) f = f < 0 ? -1 : system.freeCount++;
  return true;
}

// The Dirichlet energy of u and of v, triangle by triangle.
void AddTriangleEnergies(const Component& part, ConformalSystem& system) {
  const std::vector<int>& freeIndex = system.freeIndex;
  const int freeCount = system.freeCount;
  double local[3][3];
  for (int t = 0; t < part.TriangleCount(); ++t) {
    const int* corner = &part.triangles[3 * static_cast<std::size_t>(t)];
    TriangleStiffness(part, corner, local);
    for (int a = 0; a < 3; ++a) {
      const int i = corner[a];
      if (freeIndex[i] < 0) continue;
      for (int b = 0; b < 3; ++b) {
        const int j = corner[b];
        if (freeIndex[j] < 0) {
          system.rhs(freeIndex[i], 0) -= local[a][b] * system.Pinned(j, 0);
          system.rhs(freeCount + freeIndex[i], 0) -= local[a][b] * system.Pinned(j, 1);
        } else if (j >= i) {
          system.stiffness.Add(freeIndex[i], freeIndex[j], local[a][b]);
        }
      }
    }
  }
}

// Minus twice the signed area, 0.5 * sum over boundary edges i -> j of
// (u_i v_j - u_j v_i): the entries (v_j, u_i) = -1/2 and (v_i, u_j) = +1/2.
void AddBoundaryArea(const Component& part, ConformalSystem& system) {
  const std::vector<int>& freeIndex = system.freeIndex;
  const int freeCount = system.freeCount;
  CouplingRows& coupling = system.coupling;
  coupling.start.assign(static_cast<std::size_t>(freeCount) + 1, 0);
  std::vector<int> fill;
  // Pass 0 counts the entries between free vertices; pass 1 lays them down
  // and moves the pinned vertices' terms to the right-hand side.
  for (int pass = 0; pass < 2; ++pass) {
    const auto couple = [&](int uVertex, int vVertex, double value) {
      const int fu = freeIndex[uVertex], fv = freeIndex[vVertex];
      if (fu >= 0 && fv >= 0) {
        if (pass == 0)
          ++coupling.start[fu + 1];
        else
          coupling.entries[fill[fu]++] = {fv, value};
      } else if (pass == 0) {
        return;
      } else if (fu >= 0) {
        system.rhs(fu, 0) -= value * system.Pinned(vVertex, 1);
      } else if (fv >= 0) {
        system.rhs(freeCount + fv, 0) -= value * system.Pinned(uVertex, 0);
      }
    };
    for (const auto& loop : part.boundaryLoops)
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const int i = loop[k], j = loop[(k + 1) % loop.size()];
        couple(i, j, -0.5);
        couple(j, i, 0.5);
      }
    if (pass == 0) {
      for (int f = 0; f < freeCount; ++f) coupling.start[f + 1] += coupling.start[f];
      coupling.entries.resize(static_cast<std::size_t>(coupling.start.back()));
      fill.assign(coupling.start.begin(), coupling.start.end() - 1);
    }
  }
  // The matrix layouts take one entry per pair of vertices.
  int kept = 0;
  for (int f = 0; f < freeCount; ++f) {
    CouplingRows::Entry* first = coupling.entries.data() + coupling.start[f];
    CouplingRows::Entry* last = coupling.entries.data() + coupling.start[f + 1];
    std::sort(first, last);
    coupling.start[f] = kept;
    for (CouplingRows::Entry* e = first; e != last; ++e) {
      if (kept > coupling.start[f] && coupling.entries[kept - 1].first == e->first)
        coupling.entries[kept - 1].second += e->second;
      else
        coupling.entries[kept++] = *e;
    }
  }
  coupling.start[freeCount] = kept;
  coupling.entries.resize(static_cast<std::size_t>(kept));
}

// The system of the energy over the free vertices. False when it cannot be set up.
bool Assemble(const Component& part, ConformalSystem& system) {
  if (part.boundaryLoops.empty() || part.VertexCount() < 3) return false;
  if (!PinAndNumber(part, system)) return false;
  system.stiffness = StiffnessLayout(part, system.freeIndex, system.freeCount);
  system.rhs = Eigen::MatrixXd::Zero(2 * system.freeCount, 1);
  AddTriangleEnergies(part, system);
  AddBoundaryArea(part, system);
  return true;
}

// The system as one Hermitian matrix over z = u + i v, of the free
// vertices' count: the Dirichlet part is real and alike for u and v, the
// boundary coupling (antisymmetric between the halves) its imaginary part.
// Half the unknowns, the vertex graph's pattern and a quarter of the
// interleaved system's fill. `freeUV`: u, v per free vertex.
bool SolveHermitian(const ConformalSystem& system, Method method, std::vector<double>& freeUV) {
  const StiffnessLayout& stiffness = system.stiffness;
  const int freeCount = system.freeCount;
  KorParamHermitianSolver::Matrix matrix(freeCount, freeCount);
  matrix.resizeNonZeros(static_cast<Eigen::Index>(stiffness.rows_.size()));
  std::copy(stiffness.start_.begin(), stiffness.start_.end(), matrix.outerIndexPtr());
  std::copy(stiffness.rows_.begin(), stiffness.rows_.end(), matrix.innerIndexPtr());
  std::complex<double>* value = matrix.valuePtr();
  for (std::size_t e = 0; e < stiffness.values_.size(); ++e) value[e] = stiffness.values_[e];
  const auto at = [&](int row, int column) {
    const int* first = &stiffness.rows_[stiffness.start_[column]];
    const int* last = first + (stiffness.start_[column + 1] - stiffness.start_[column]);
    const int* found = std::lower_bound(first, last, row);
    return found != last && *found == row ? static_cast<std::ptrdiff_t>(found - stiffness.rows_.data()) : -1;
  };
  for (int f = 0; f < freeCount; ++f)
    for (const auto& [g, c] : system.coupling[f]) {
      // Each half of the antisymmetric pair gives half of the entry below the diagonal.
      const std::ptrdiff_t e = g > f ? at(g, f) : at(f, g);
      if (e < 0) return false;
      value[e] += std::complex<double>(0.0, g > f ? 0.5 * c : -0.5 * c);
    }
  KorParamHermitianSolver::Dense b(freeCount, 1);
  for (int f = 0; f < freeCount; ++f) b(f, 0) = std::complex<double>(system.rhs(f, 0), system.rhs(freeCount + f, 0));
  auto solver = KorParamHermitianSolver::Create(method, freeCount);
  KorParamHermitianSolver::Dense z;
  if (!solver->Factorize(matrix) || !solver->Solve(b, z)) return false;
  freeUV.resize(2 * static_cast<std::size_t>(freeCount));
  for (int f = 0; f < freeCount; ++f) {
    freeUV[2 * static_cast<std::size_t>(f)] = z(f, 0).real();
    freeUV[2 * static_cast<std::size_t>(f) + 1] = z(f, 0).imag();
  }
  return true;
}

// The real system's lower triangle with each free vertex's u and v side by
// side (u of f at 2f, v at 2f + 1), each column's rows ascending. A small
// system has no fill worth ordering against; so laid out it is a narrow band
// that factors without any ordering. The stiffness is alike for u and v;
// the coupling entry (v of g, u of f) lands below the diagonal in column 2f
// where g > f, and mirrored in column 2g + 1 otherwise.
KorParamLinearSolver::Matrix InterleavedLower(const ConformalSystem& system) {
  const StiffnessLayout& stiffness = system.stiffness;
  const int freeCount = system.freeCount;
  std::vector<int> mirrorStart(static_cast<std::size_t>(freeCount) + 1, 0);
  std::size_t couplings = 0;
  for (int f = 0; f < freeCount; ++f)
    for (const auto& entry : system.coupling[f]) {
      ++couplings;
      if (entry.first < f) ++mirrorStart[entry.first + 1];
    }
  for (int g = 0; g < freeCount; ++g) mirrorStart[g + 1] += mirrorStart[g];
  std::vector<std::pair<int, double>> mirrored(static_cast<std::size_t>(mirrorStart.back()));
  {
    std::vector<int> fill(mirrorStart.begin(), mirrorStart.end() - 1);
    for (int f = 0; f < freeCount; ++f)
      for (const auto& [g, c] : system.coupling[f])
        if (g < f) mirrored[fill[g]++] = {2 * f, c};
  }
  KorParamLinearSolver::Matrix matrix(2 * freeCount, 2 * freeCount);
  matrix.resizeNonZeros(static_cast<Eigen::Index>(2 * stiffness.rows_.size() + couplings));
  int* outer = matrix.outerIndexPtr();
  int* inner = matrix.innerIndexPtr();
  double* value = matrix.valuePtr();
  int at = 0;
  // Merges the column's stiffness rows (2 r + half) with the coupling rows
  // [first, last), both ascending.
  const auto column = [&](int f, int half, const std::pair<int, double>* first, const std::pair<int, double>* last) {
    outer[2 * f + half] = at;
    for (int e = stiffness.start_[f]; e < stiffness.start_[f + 1]; ++e) {
      const int row = 2 * stiffness.rows_[e] + half;
      for (; first != last && first->first < row; ++first) {
        inner[at] = first->first;
        value[at++] = first->second;
      }
      inner[at] = row;
      value[at++] = stiffness.values_[e];
    }
    for (; first != last; ++first) {
      inner[at] = first->first;
      value[at++] = first->second;
    }
  };
  std::vector<std::pair<int, double>> below;
  for (int f = 0; f < freeCount; ++f) {
    below.clear();
    for (const auto& [g, c] : system.coupling[f])
      if (g > f) below.emplace_back(2 * g + 1, c);
    column(f, 0, below.data(), below.data() + below.size());
    column(f, 1, mirrored.data() + mirrorStart[f], mirrored.data() + mirrorStart[f + 1]);
  }
  outer[2 * freeCount] = at;
  return matrix;
}

// The system as a real one, solved with each vertex's u and v side by side
// (see InterleavedLower). `freeUV`: u, v per free vertex.
bool SolveInterleaved(const ConformalSystem& system, Method method, std::vector<double>& freeUV) {
  const int freeCount = system.freeCount;
  Eigen::MatrixXd rhs(2 * freeCount, 1);
  for (int f = 0; f < freeCount; ++f) {
    rhs(2 * f, 0) = system.rhs(f, 0);
    rhs(2 * f + 1, 0) = system.rhs(freeCount + f, 0);
  }
  auto solver = KorParamLinearSolver::Create(method, 2 * freeCount);
  Eigen::MatrixXd solution;
  if (!solver->Factorize(InterleavedLower(system)) || !solver->Solve(rhs, solution)) return false;
  freeUV.assign(solution.data(), solution.data() + 2 * static_cast<std::size_t>(freeCount));
  return true;
}

}  // namespace

KorParamConformalMap::KorParamConformalMap(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  succeeded_ = Compute(part, method);
  if (!succeeded_) uv_.clear();
}

// The energy is the Dirichlet energy of u and of v less twice the chart's
// signed area. The area is a sum over boundary edges alone, so u and v are
// coupled only at the boundary. Large systems are solved in the Hermitian
// form; small ones as real systems with each vertex's u and v side by side.
bool KorParamConformalMap::Compute(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  ConformalSystem system;
  if (!Assemble(part, system)) return false;
  std::vector<double> freeUV;
  const bool solved = 2 * system.freeCount > kInterleavedUpTo ? SolveHermitian(system, method, freeUV)
                                                              : SolveInterleaved(system, method, freeUV);
  if (!solved) return false;
  const int n = part.VertexCount();
  uv_.assign(2 * static_cast<std::size_t>(n), 0.0);
  for (int v = 0; v < n; ++v)
    for (int c = 0; c < 2; ++c) {
      const int f = system.freeIndex[v];
      uv_[2 * static_cast<std::size_t>(v) + c] =
          f < 0 ? system.Pinned(v, c) : freeUV[2 * static_cast<std::size_t>(f) + c];
    }
  return true;
}
