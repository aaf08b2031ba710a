#pragma once

#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <vector>

#include "platform/param/KorParamLinearSolver_internal.h"
#include "platform/param/KorParamMesh_internal.h"

// A flattening of one component that is bijective by construction: the
// longest boundary loop goes onto a circle, every other vertex becomes a
// convex combination of its neighbours with positive (symmetrized mean-value)
// weights. Each further boundary loop, a hole, is closed for the solve by a
// fan of triangles to a virtual centre vertex, so the component is a disk and
// its embedding stays valid; the hole's real triangles never see the fan.
//
// The same solve also repairs a flattening locally: given (u, v) for every
// vertex, the vertices marked movable are placed anew as convex combinations
// while all others keep their place. Inside a convex ring of fixed vertices
// this is again valid by construction.
class KorParamEmbedding {
 public:
  // Runs at once on `part`.
  explicit KorParamEmbedding(const KorParamMesh::Component& part,
                             KorParamLinearSolver::Method method = KorParamLinearSolver::Method::Automatic);

  // Re-places the vertices with movable[v] != 0 (none on the component's
  // boundary), keeping the others at uv (u, v per local vertex).
  KorParamEmbedding(const KorParamMesh::Component& part, const std::vector<double>& uv,
                    const std::vector<char>& movable,
                    KorParamLinearSolver::Method method = KorParamLinearSolver::Method::Automatic);

  // False when the system could not be set up or solved.
  bool Succeeded() const { return succeeded_; }
  // u, v per local vertex (on the unit disk for a whole embedding); empty on failure.
  const std::vector<double>& UV() const { return uv_; }

 private:
  bool Compute(const KorParamMesh::Component& part, KorParamLinearSolver::Method method);

  bool succeeded_ = false;
  std::vector<double> uv_;
};

namespace korparam {

// The convex combinations' weight that the corner `at` of a triangle gives
// its edge to `other` (`third` the triangle's last corner): a mean-value
// weight, tan(theta / 2) over the edge's length, strictly positive and
// bounded by 1e12 however degenerate the triangle.
double MeanValueWeight(const Eigen::Vector3d& at, const Eigen::Vector3d& other, const Eigen::Vector3d& third);

// Solves the convex combinations' system (the lower triangle of a symmetric
// matrix in `entries`, which it empties, and `rhs`, two columns) and writes
// the solution into `uv` at every vertex v with unknown[v] >= 0; the other
// vertices keep what `uv` holds. False when the solver fails.
bool SolveConvexCombinations(std::vector<Eigen::Triplet<double>>& entries, const Eigen::MatrixXd& rhs,
                             const std::vector<int>& unknown, KorParamLinearSolver::Method method,
                             std::vector<double>& uv);

}  // namespace korparam
