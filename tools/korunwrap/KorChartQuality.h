#pragma once

#include <string>
#include <vector>

#include "tools/io/KorModelFace.h"

// How one unwrapped face came out: which flattening made its chart and the
// host's quality figures of the chart (KorParamQuality) against the face's
// surface.
struct KorChartQuality {
  // "operator" when the host's parameterization operator accepts the face
  // (the face chart then uses it), "projection" when the chart fell back on
  // the planar projection.
  std::string flattening;
  // Triangles turned against the chart's prevailing orientation or of zero
  // area (a mirrored chart is not flipped).
  int flippedTriangles = 0;
  // Pairs of triangles whose chart images overlap.
  long long overlappingPairs = 0;
  // Larger over smaller stretch per triangle, 1 at best: area-weighted mean
  // and maximum.
  double angleDistortion = 0.0;
  double maxAngleDistortion = 0.0;
  // Area-weighted mean of |log| of the triangles' share of the chart over
  // their share of the surface, 0 at best.
  double areaDistortion = 0.0;
  // Chart area over the area of its rectangle, the part of its place in the
  // square it fills.
  double boxFill = 0.0;

  // Reruns the operator on the face's triangles to tell the flattening, and
  // measures the face's uvs (none: figures stay 0).
  static KorChartQuality Measure(const KorModelFace& face);

  // Measure of every face, in their order, on `threads` threads at once (0:
  // one per hardware thread). The figures do not depend on the count; an
  // exception is the one the lowest face that failed would have thrown.
  static std::vector<KorChartQuality> MeasureAll(const std::vector<const KorModelFace*>& faces, int threads);
};
