#pragma once

#include <vector>

#include "platform/param/KorParamMesh_internal.h"

// Relaxes a valid flattening toward one that keeps lengths: descent on the
// symmetric Dirichlet energy (sum over triangles of area * (|J|^2 + |J^-1|^2),
// J the Jacobian), preconditioned by the mesh Laplacian, with a free
// boundary. Every step is limited so that no triangle can flip, and a step
// that would make triangles overlap is taken back, so the result stays valid.
class KorParamRelaxation {
 public:
  // uv: a valid flattening of `part` (u, v per local vertex, counter-clockwise).
  // At most `iterations` steps are taken.
  KorParamRelaxation(const KorParamMesh::Component& part, const std::vector<double>& uv, int iterations = 40);

  // The relaxed flattening: valid, with an energy no higher than the input's.
  const std::vector<double>& UV() const { return uv_; }
  // Steps taken and the energy (4 per unit of area at an isometry) before and after.
  int Steps() const { return steps_; }
  double InitialEnergy() const { return initialEnergy_; }
  double FinalEnergy() const { return finalEnergy_; }

 private:
  std::vector<double> uv_;
  int steps_ = 0;
  double initialEnergy_ = 0.0;
  double finalEnergy_ = 0.0;
};
