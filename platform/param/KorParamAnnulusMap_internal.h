#pragma once

#include <vector>

#include "platform/param/KorParamLinearSolver_internal.h"
#include "platform/param/KorParamMesh_internal.h"

// A flattening of an annulus (a component with exactly two boundary loops
// and genus 0, say a tube or a band) onto a ring whose radii stay apart by a
// chosen factor, however long the tube: nothing shrinks geometrically, so
// the chart stays representable in double precision at any modulus.
//
// First the annulus is embedded into the periodic strip [0, 1) x [0, 1]: the
// shorter loop on y = 0, the other on y = 1, both spaced along x by arc
// length; every other vertex a convex combination of its neighbours with
// positive (symmetrized mean-value) weights, the neighbours across a cut
// from one loop to the other taken one period on. Then the strip is wrapped
// round the ring: angle -2 pi x, radius exp(logRatio * y).
class KorParamAnnulusMap {
 public:
  // Runs the strip embedding at once on `part` (which must stay alive only
  // during the call).
  explicit KorParamAnnulusMap(const KorParamMesh::Component& part,
                              KorParamLinearSolver::Method method = KorParamLinearSolver::Method::Automatic);

  // False when `part` is no annulus or the system could not be solved.
  bool Succeeded() const { return succeeded_; }
  // x, y per local vertex in the strip, y in [0, 1], x in periods (x and
  // x + 1 are the same point); empty on failure.
  const std::vector<double>& Strip() const { return strip_; }
  // The log of the outer over the inner radius of a round ring of about the
  // annulus' shape (2 pi times its height over its girth): the ratio a
  // conformal ring would need. Estimated from the area and the loops'
  // lengths alone, so that it costs no solve; 0 for what is no annulus.
  static double ConformalLogRatio(const KorParamMesh::Component& part);
  // u, v per local vertex: the strip wrapped round the ring of radii 1 and
  // exp(logRatio), its triangles counter-clockwise where the strip's are.
  // Not checked for validity.
  std::vector<double> Ring(double logRatio) const;

 private:
  bool Compute(const KorParamMesh::Component& part, KorParamLinearSolver::Method method);

  bool succeeded_ = false;
  std::vector<double> strip_;
};
