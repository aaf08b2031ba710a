#pragma once

#include <string>

#include "tools/io/KorModelFace.h"

// How one unwrapped face came out: which flattening made its chart and how
// much the chart distorts the surface.
struct KorChartQuality {
  // "operator" when the host's parameterization operator accepts the face
  // (the face chart then uses it), "projection" when the chart fell back on
  // the planar projection.
  std::string flattening;
  // Triangles whose chart image is turned over or of zero area, against the
  // chart's prevailing orientation (a mirrored chart is not inverted).
  int invertedTriangles = 0;
  // Area-weighted means over the triangles, 1 at best: the ratio of the
  // larger to the smaller stretch (angle distortion), and the larger of the
  // area scale and its inverse (area distortion, with the square's side
  // taken as the chart's unit).
  double angleDistortion = 1.0;
  double areaDistortion = 1.0;
  // The worst triangle's angle distortion.
  double maxAngleDistortion = 1.0;

  // `side`: the packing square's side in model units, which turns the
  // normalized uvs back into model units. Reruns the operator on the face's
  // triangles to tell the flattening.
  static KorChartQuality Measure(const KorModelFace& face, double side);
};
