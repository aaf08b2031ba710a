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

  // How overlaps are settled once every triangle is counter-clockwise.
  enum class Overlaps {
    // By the boundary where it proves there are none, else by the triangles.
    BoundaryThenTriangles,
    // By the boundary alone: where it proves nothing the verdict is
    // Overlapping. Never calls an overlapping flattening valid, but refuses
    // one whose boundary only touches itself; for a series of small changes
    // to a flattening whose boundary proved it valid.
    BoundaryOnly,
  };

  // uv: u, v per vertex; triangles: 3 vertex numbers per triangle, each in range.
  // With the mesh's boundary loops (optional; each loop following its
  // triangles' orientation), the boundary alone settles overlaps:
  // counter-clockwise triangles overlap nowhere when the loops are simple,
  // apart from one another and only one of them turns counter-clockwise (the
  // number of triangles over a point is then the loops' winding number, 0 or
  // 1). Otherwise the triangles themselves are tested (BoundaryOnly needs
  // the loops).
  KorParamValidity(const std::vector<double>& uv, const std::vector<int>& triangles,
                   const std::vector<std::vector<int>>* boundaryLoops = nullptr,
                   Overlaps overlaps = Overlaps::BoundaryThenTriangles);

  Verdict GetVerdict() const { return verdict_; }
  bool IsValid() const { return verdict_ == Verdict::Valid; }
  // Valid, and settled by the boundary alone.
  bool ProvedByBoundary() const { return provedByBoundary_; }

 private:
  Verdict verdict_ = Verdict::Valid;
  bool provedByBoundary_ = false;
};
