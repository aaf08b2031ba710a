/*
 * Flattens a mesh component by solving one sparse linear system in which each free vertex is a
 * weighted average of its neighbours. The whole-component constructor closes the holes, pins the
 * longest boundary loop to the unit circle and frees everything else; the local one pins the given
 * coordinates and frees only the marked interior vertices. Both meet in SolveConvexCombination,
 * which turns triangles into matrix entries and leaves the factorization to
 * korparam::SolveConvexCombinations. The array `unknown` ties the steps together: it gives a
 * vertex's matrix row, or a negative number for a fixed vertex.
 */
#include "platform/param/KorParamEmbedding_internal.h"

#include <Eigen/Geometry>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

using Component = KorParamMesh::Component;
using Point = Eigen::Vector3d;

// The modulo closes the loop from its last vertex back to its first; an empty loop has length 0.
double LoopLength(const std::vector<Point>& points, const std::vector<int>& loop) {
  double length = 0.0;
  for (std::size_t k = 0; k < loop.size(); ++k)
    length += (points[loop[(k + 1) % loop.size()]] - points[loop[k]]).norm();
  return length;
}

// The mesh's triangles plus, for every loop but the outer one, a fan to a new
// vertex at the loop's centroid.
struct ClosedDisk {
  std::vector<Point> points;
  std::vector<int> triangles;
  std::vector<int> outer;

  // Needs at least one boundary loop, which Compute checks before building the disk.
  explicit ClosedDisk(const Component& part) : triangles(part.triangles) {
    points.reserve(part.vertices.size() + part.boundaryLoops.size());
    for (std::size_t v = 0; v < part.vertices.size(); ++v) points.emplace_back(&part.coords[3 * v]);
    std::size_t outerIndex = 0;
    // Starting below zero lets even a loop of length 0 be chosen; among equal lengths the first
    // one wins.
    double longest = -1.0;
    for (std::size_t l = 0; l < part.boundaryLoops.size(); ++l) {
      const double length = LoopLength(points, part.boundaryLoops[l]);
      if (length > longest) {
        longest = length;
        outerIndex = l;
      }
    }
    outer = part.boundaryLoops[outerIndex];
    for (std::size_t l = 0; l < part.boundaryLoops.size(); ++l) {
      if (l == outerIndex) continue;
      const auto& loop = part.boundaryLoops[l];
      Point centre = Point::Zero();
      for (int v : loop) centre += points[v];
      // Centres are numbered after all real vertices, so Compute can drop them by cutting off the
      // tail of the solution.
      const int c = static_cast<int>(points.size());
      points.push_back(centre / static_cast<double>(loop.size()));
      for (std::size_t k = 0; k < loop.size(); ++k)
        triangles.insert(triangles.end(), {loop[(k + 1) % loop.size()], loop[k], c});
    }
  }
};

// tan(theta / 2) of the angle at a between the directions to b and c,
// bounded so that a near-straight angle cannot make it infinite.
double HalfAngleTangent(const Point& a, const Point& b, const Point& c) {
  // Uses tan(theta / 2) = sin / (1 + cos), scaled by both edge lengths. For a right angle with
  // legs of length 1 this is 1 / (1 + 0) = 1, the tangent of 45 degrees.
  const Point e1 = b - a, e2 = c - a;
  const double sine = e1.cross(e2).norm();
  const double cosine = e1.dot(e2);
  const double denominator = e1.norm() * e2.norm() + cosine;
  // Written as a negation so that NaN takes this exit too, along with zero-length edges and
  // straight angles.
  if (!(denominator > 0.0)) return 1e8;
  return std::min(sine / denominator, 1e8);
}

// Places every vertex with unknown[v] >= 0 at the convex combination of its
// neighbours, the others staying at fixedUV; uv gets u, v for every point.
// Edge weights: mean-value weights of both ends averaged, plus a small even
// share so that every edge weighs strictly more than zero.
bool SolveConvexCombination(const std::vector<Point>& points, const std::vector<int>& triangles,
                            const std::vector<double>& fixedUV, const std::vector<int>& unknown, int unknownCount,
                            KorParamLinearSolver::Method method, std::vector<double>& uv) {
  // Fixed vertices get their final place here, since the solve writes only the unknown ones.
  uv = fixedUV;
  if (unknownCount == 0) return true;
  std::vector<std::size_t> involved;
  double meanEdge = 0.0;
  for (std::size_t t = 0; t < triangles.size() / 3; ++t) {
    const int* c = &triangles[3 * t];
    // A triangle with three fixed corners would add nothing to the matrix or the right-hand side.
    if (unknown[c[0]] < 0 && unknown[c[1]] < 0 && unknown[c[2]] < 0) continue;
    involved.push_back(t);
    for (int k = 0; k < 3; ++k) meanEdge += (points[c[(k + 1) % 3]] - points[c[k]]).norm();
  }
  meanEdge /= static_cast<double>(3 * std::max<std::size_t>(involved.size(), 1));
  // Divided by the mean edge so that the share scales with the mesh like the mean-value weights,
  // which are also one over a length: a mean edge of 2 gives 5e-7.
  const double evenShare = meanEdge > 0.0 ? 1e-6 / meanEdge : 1e-6;

  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(12 * involved.size());
  Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(unknownCount, 2);
  // Each unknown end gets w on its diagonal. Between two unknowns -w goes into the lower triangle
  // only; a fixed neighbour moves to the right-hand side as w times its position. Repeated entries
  // are summed when the matrix is built.
  const auto addEdge = [&](int i, int j, double w) {
    const int ui = unknown[i], uj = unknown[j];
    if (ui >= 0) entries.emplace_back(ui, ui, w);
    if (uj >= 0) entries.emplace_back(uj, uj, w);
    if (ui >= 0 && uj >= 0) {
      entries.emplace_back(std::max(ui, uj), std::min(ui, uj), -w);
    } else if (ui >= 0) {
      rhs(ui, 0) += w * fixedUV[2 * j];
      rhs(ui, 1) += w * fixedUV[2 * j + 1];
    } else if (uj >= 0) {
      rhs(uj, 0) += w * fixedUV[2 * i];
      rhs(uj, 1) += w * fixedUV[2 * i + 1];
    }
  };
  for (std::size_t t : involved) {
    const int* corner = &triangles[3 * t];
    for (int k = 0; k < 3; ++k) {
      const int a = corner[k], b = corner[(k + 1) % 3], c = corner[(k + 2) % 3];
      // Each triangle visits an edge from both of its ends, so the halves add up to the average of
      // the two weights plus one even share.
      addEdge(a, b, 0.5 * korparam::MeanValueWeight(points[a], points[b], points[c]) + 0.5 * evenShare);
      addEdge(a, c, 0.5 * korparam::MeanValueWeight(points[a], points[c], points[b]) + 0.5 * evenShare);
    }
  }

  return korparam::SolveConvexCombinations(entries, rhs, unknown, method, uv);
}

}  // namespace

double korparam::MeanValueWeight(const Point& at, const Point& other, const Point& third) {
  const double edge = (other - at).norm();
  // With an edge of 2 and a right angle between equal legs the weight is 1 / 2 = 0.5. The outer
  // bound is still needed because a tiny edge can push the quotient past 1e12.
  return std::min(edge > 0.0 ? HalfAngleTangent(at, other, third) / edge : 1e12, 1e12);
}

bool korparam::SolveConvexCombinations(std::vector<Eigen::Triplet<double>>& entries, const Eigen::MatrixXd& rhs,
                                       const std::vector<int>& unknown, KorParamLinearSolver::Method method,
                                       std::vector<double>& uv) {
  const int unknownCount = static_cast<int>(rhs.rows());
  KorParamLinearSolver::Matrix matrix(unknownCount, unknownCount);
  matrix.setFromTriplets(entries.begin(), entries.end());
  entries = {};
  auto solver = KorParamLinearSolver::Create(method, unknownCount);
  Eigen::MatrixXd solution;
  // On failure `uv` is left as it came in.
  if (!solver->Factorize(matrix) || !solver->Solve(rhs, solution)) return false;
  for (std::size_t v = 0; v < unknown.size(); ++v)
    if (unknown[v] >= 0)
      for (int d = 0; d < 2; ++d) uv[2 * v + d] = solution(unknown[v], d);
  return true;
}

KorParamEmbedding::KorParamEmbedding(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  succeeded_ = Compute(part, method);
  if (!succeeded_) uv_.clear();
}

KorParamEmbedding::KorParamEmbedding(const KorParamMesh::Component& part, const std::vector<double>& uv,
                                     const std::vector<char>& movable, KorParamLinearSolver::Method method) {
  const std::size_t n = part.vertices.size();
  // Mismatched sizes leave the object failed, with no coordinates.
  if (uv.size() != 2 * n || movable.size() != n) return;
  std::vector<Point> points;
  points.reserve(n);
  for (std::size_t v = 0; v < n; ++v) points.emplace_back(&part.coords[3 * v]);
  // Boundary vertices stay fixed even when marked movable. If nothing is left to move, the given
  // uv is returned as a success.
  std::vector<char> onBoundary(n, 0);
  for (const auto& loop : part.boundaryLoops)
    for (int v : loop) onBoundary[v] = 1;
  std::vector<int> unknown(n, -1);
  int unknownCount = 0;
  for (std::size_t v = 0; v < n; ++v)
    if (movable[v] && !onBoundary[v]) unknown[v] = unknownCount++;
  succeeded_ = SolveConvexCombination(points, part.triangles, uv, unknown, unknownCount, method, uv_);
  if (!succeeded_) uv_.clear();
}

bool KorParamEmbedding::Compute(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  if (part.boundaryLoops.empty() || part.VertexCount() < 3) return false;
  const ClosedDisk disk(part);
  const std::size_t n = disk.points.size();

  // The outer loop on the unit circle, spaced half by arc length and half
  // evenly, so that no two of its vertices can meet even on zero-length edges.
  const std::size_t m = disk.outer.size();
  const double length = LoopLength(disk.points, disk.outer);
  std::vector<double> fixedUV(2 * n, 0.0);
  std::vector<int> unknown(n, 0);
  double arc = 0.0;
  for (std::size_t k = 0; k < m; ++k) {
    const int v = disk.outer[k];
    const double share = length > 0.0 ? arc / length : 0.0;
    // On a loop of 4 equal edges, k = 1 gives 2 pi (0.5 / 4 + 0.5 / 4) = pi / 2. Across a
    // zero-length edge the even half still advances the angle by pi / m.
    const double angle = 2.0 * M_PI * (0.5 * share + 0.5 * static_cast<double>(k) / static_cast<double>(m));
    fixedUV[2 * v] = std::cos(angle);
    fixedUV[2 * v + 1] = std::sin(angle);
    unknown[v] = -1;
    // Added after use, so that `arc` is the length up to vertex k and the first vertex sits at
    // angle 0.
    arc += (disk.points[disk.outer[(k + 1) % m]] - disk.points[v]).norm();
  }
  int unknownCount = 0;
  // Numbers the remaining vertices, the hole centres included, consecutively as matrix rows.
  for (int& u : unknown) u = u < 0 ? -1 : unknownCount++;
  std::vector<double> all;
  if (!SolveConvexCombination(disk.points, disk.triangles, fixedUV, unknown, unknownCount, method, all)) return false;
  uv_.assign(all.begin(), all.begin() + 2 * part.VertexCount());
  return true;
}
