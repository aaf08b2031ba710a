#pragma once

#include <vector>

#include "platform/param/KorParamMesh_internal.h"

// Relaxes a valid flattening toward one that keeps lengths (or angles): the
// best uniform scale, then local-global steps (a reweighted quadratic proxy
// of the energy per step) on the symmetric Dirichlet energy (sum over
// triangles of area * (|J|^2 + |J^-1|^2), J the Jacobian, 4 per unit of
// area at an isometry) or MIPS, with a free boundary, until a step gains
// little. No step lets a triangle flip or the boundary run into itself (the
// holes are held open by fans of virtual triangles), so the result stays
// valid and every step lowers the energy.
class KorParamRelaxation {
 public:
  // Symmetric Dirichlet weighs angles and areas alike; MIPS (area *
  // (sigma1 / sigma2 + sigma2 / sigma1), 2 per unit of area at a similarity)
  // only angles, at any scale.
  enum class Energy { SymmetricDirichlet, Mips };
  struct Options {
    // At most this many steps.
    int iterations = 40;
    // No step when, after scaling, the energy per unit of area is at or
    // below the first and that of each triangle at or below the second.
    double skipAtOrBelow = 0.0;
    double skipDensestAtOrBelow = 0.0;
    Energy energy = Energy::SymmetricDirichlet;
    // Each triangle's value per unit of area is raised to this power (at
    // least 1): above 1 the worst triangles weigh more than their area.
    double exponent = 1.0;
    // Converged when a step takes off less than this share of what lies
    // above the energy's least value.
    double tolerance = 1e-4;
    // Stop as well once the largest value per unit of area of any one
    // triangle (before the exponent) is at or below this.
    double stopDensestAtOrBelow = 0.0;
    // Renew the factorization after a step cut short (to well under a full
    // step). Renewed weights follow the triangles nearest to flipping; from
    // a start with slivers that may block every fresh direction alike, and
    // the old weights' direction often gets further.
    bool renewWhenCutShort = true;
  };

  // uv: a valid flattening of `part` (u, v per local vertex, counter-clockwise).
  // At most `iterations` steps of symmetric Dirichlet are taken.
  KorParamRelaxation(const KorParamMesh::Component& part, const std::vector<double>& uv, int iterations = 40);
  KorParamRelaxation(const KorParamMesh::Component& part, const std::vector<double>& uv, const Options& options);

  // What a relaxation of no steps reports of `uv` (its InitialEnergy and
  // FinalDensest), without the gradient and the copy a relaxation makes.
  struct Measured {
    double energy = 0.0;
    double densest = 0.0;
  };
  static Measured Measure(const KorParamMesh::Component& part, const std::vector<double>& uv, Energy energy);

  // The relaxed flattening (in the input's units times a scale): valid, with
  // an energy no higher than the input's.
  const std::vector<double>& UV() const { return uv_; }
  // Steps taken and the energy before and after (the scaling included).
  int Steps() const { return steps_; }
  double InitialEnergy() const { return initialEnergy_; }
  double FinalEnergy() const { return finalEnergy_; }
  // The largest value per unit of area of any one triangle in the result,
  // before the exponent.
  double FinalDensest() const { return finalDensest_; }

 private:
  std::vector<double> uv_;
  int steps_ = 0;
  double initialEnergy_ = 0.0;
  double finalEnergy_ = 0.0;
  double finalDensest_ = 0.0;
};
