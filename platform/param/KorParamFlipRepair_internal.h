#pragma once

#include <vector>

#include "platform/param/KorParamMesh_internal.h"

// Mends a flattening that folds in a few places: the vertices within some
// rings of each flipped triangle are placed anew as convex combinations of
// their neighbours (see KorParamEmbedding), everything else keeps its place.
// Rings are added until the flattening is valid (no flipped or overlapping
// triangle) or the region grows too large,
// so that a conformal map keeps its low distortion everywhere but around
// the folds.
class KorParamFlipRepair {
 public:
  // uv: u, v per local vertex of `part`, counter-clockwise on the whole.
  KorParamFlipRepair(const KorParamMesh::Component& part, const std::vector<double>& uv);

  // True when a valid flattening was found. False as well when nothing was
  // flipped: a flattening that only overlaps is not mended here.
  bool Succeeded() const { return succeeded_; }
  // The mended u, v per local vertex; empty on failure.
  const std::vector<double>& UV() const { return uv_; }
  // Rings around the flipped triangles that were placed anew.
  int Rings() const { return rings_; }

 private:
  bool succeeded_ = false;
  int rings_ = 0;
  std::vector<double> uv_;
};
