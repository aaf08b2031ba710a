#pragma once

#include <vector>

// Decides whether a flattening is valid: every coordinate finite, every
// triangle counter-clockwise with an area strictly above zero (exact sign),
// and no two triangles overlapping. Boundaries crossing one another always
// make triangles overlap, so they are caught by the same test.
class KorParamValidity {
 public:
  // The first fault found, in the order of the checks.
  enum class Verdict { Valid, NotFinite, Flipped, Overlapping };

  // uv: u, v per vertex; triangles: 3 vertex numbers per triangle, each in range.
  // With the mesh's boundary loops (optional; each loop following its
  // triangles' orientation), the boundary alone settles overlaps:
  // counter-clockwise triangles overlap nowhere when the loops are simple,
  // apart from one another and only one of them turns counter-clockwise (the
  // number of triangles over a point is then the loops' winding number, 0 or
  // 1). Otherwise the triangles themselves are tested.
  KorParamValidity(const std::vector<double>& uv, const std::vector<int>& triangles,
                   const std::vector<std::vector<int>>* boundaryLoops = nullptr);

  Verdict GetVerdict() const { return verdict_; }
  bool IsValid() const { return verdict_ == Verdict::Valid; }

 private:
  Verdict verdict_ = Verdict::Valid;
};
