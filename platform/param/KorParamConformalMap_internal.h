#pragma once

#include <vector>

#include "platform/param/KorParamLinearSolver_internal.h"
#include "platform/param/KorParamMesh_internal.h"

// Least squares conformal map of one component with a free boundary.
//
// Each triangle's conformal energy (the squared deviation of its Jacobian
// from a similarity) is integrated over the triangle, that is weighted by its
// area, so that meshes of uneven triangle sizes are treated alike. Two
// boundary vertices far apart are pinned; the rest follows from one sparse
// symmetric positive definite solve.
class KorParamConformalMap {
 public:
  // Runs at once on `part` (which must stay alive only during the call).
  explicit KorParamConformalMap(const KorParamMesh::Component& part,
                                KorParamLinearSolver::Method method = KorParamLinearSolver::Method::Automatic);

  // False when the system could not be set up or solved.
  bool Succeeded() const { return succeeded_; }
  // u, v per local vertex, in the component's normalized units; empty on failure.
  const std::vector<double>& UV() const { return uv_; }

 private:
  bool Compute(const KorParamMesh::Component& part, KorParamLinearSolver::Method method);

  bool succeeded_ = false;
  std::vector<double> uv_;
};
