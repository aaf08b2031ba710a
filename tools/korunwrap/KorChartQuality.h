#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/io/KorModelFace.h"

// How one unwrapped face came out: which flattening made its chart and the
// host's quality figures of the chart (KorParamQuality) against the face's
// surface.
struct KorChartQuality {
  // "operator" when the host's parameterization operator accepts the face
  // (the face chart then uses it: a conformal map, or where that folds over
  // the operator's bijective embedding; the operator does not say which),
  // "projection" when the chart fell back on the planar projection, "" when
  // not asked.
  std::string flattening;
  // Triangles of the surface that the chart turns against its prevailing
  // orientation or collapses to no area (a mirrored chart is not flipped);
  // degenerate triangles are not counted.
  int flippedTriangles = 0;
  // Triangles of no area on the surface already (two corners at one point,
  // or three on a line): no chart can give them area. Also a triangle whose
  // image has exactly no area while it is thinner than float coordinates
  // can hold there (its height over its longest edge on the surface, times
  // its longest edge in the chart, within 8 float steps of its coordinates):
  // rounded to a line, not turned. A wider triangle without area is flipped.
  int degenerateTriangles = 0;
  // Pairs of triangles whose chart images overlap.
  long long overlappingPairs = 0;
  // Larger over smaller stretch per triangle, 1 at best: area-weighted mean
  // and maximum. A needle whose width in the square, both the width it
  // should have and the width its image has, is within 8 float steps has
  // the angles rounding gave it: it is left out of these figures (and of the
  // area distortion), not out of the flips and overlaps.
  double angleDistortion = 0.0;
  double maxAngleDistortion = 0.0;
  // Area-weighted mean of |log| of the triangles' share of the chart over
  // their share of the surface, 0 at best.
  double areaDistortion = 0.0;
  // Chart area over the area of its rectangle, the part of its place in the
  // square it fills.
  double boxFill = 0.0;

  // Whether the chart is unfit to texture: flipped or overlapping triangles.
  bool IsFaulty() const { return flippedTriangles > 0 || overlappingPairs > 0; }

  // Measures the face's uvs (none: figures stay 0); with `flattening`, also
  // reruns the operator on the face's triangles to tell the flattening,
  // which costs about as much as the unwrap of the face.
  static KorChartQuality Measure(const KorModelFace& face, bool flattening = true);

  // Measure of every face, in their order, on `threads` threads at once (0:
  // one per hardware thread). The figures do not depend on the count; an
  // exception is the one the lowest face that failed would have thrown.
  // `faceDone`, when given, is called (from any of the threads) after each
  // face.
  static std::vector<KorChartQuality> MeasureAll(const std::vector<const KorModelFace*>& faces, int threads,
                                                 bool flattening = true,
                                                 const std::function<void()>& faceDone = nullptr);
};
