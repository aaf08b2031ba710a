#pragma once

// Quality figures of one chart: how a flattening (u, v per vertex) of a
// triangle mesh distorts it. Computed at construction, read-only afterwards.
class KorParamQuality {
 public:
  // coords: x, y, z per vertex (3 * vertexCount doubles); triangles: 3 vertex
  // numbers per triangle (3 * triangleCount ints); uv: u, v per vertex
  // (2 * vertexCount doubles). Triangles with a vertex number out of range are
  // skipped; null arrays or counts below 1 give an empty chart (all figures 0).
  KorParamQuality(const double* coords, const int* triangles, int triangleCount, const double* uv, int vertexCount);

  // Triangles whose orientation disagrees with that of the majority, or whose
  // flattened area is exactly zero.
  int GetFlippedTriangles() const { return flipped_; }
  // Pairs of triangles whose flattened interiors overlap.
  long long GetOverlappingPairs() const { return overlapping_; }
  // Ratio of the larger to the smaller singular value of each triangle's
  // Jacobian (1 for a similarity): mean weighted by 3D area, and maximum.
  // Flipped and degenerate triangles are left out.
  double GetMeanAngleDistortion() const { return meanAngle_; }
  double GetMaxAngleDistortion() const { return maxAngle_; }
  // Mean over triangles, weighted by 3D area, of |log(a2 / a3)| with the 2D
  // areas a2 and the 3D areas a3 each divided by their total (0: areas kept).
  double GetAreaDistortion() const { return areaDistortion_; }
  // Flattened area divided by the area of the chart's axis-aligned box.
  double GetBoundingBoxFill() const { return fill_; }
  // Total 3D area and total flattened (unsigned) area.
  double GetSurfaceArea() const { return area3d_; }
  double GetChartArea() const { return area2d_; }

 private:
  int flipped_ = 0;
  long long overlapping_ = 0;
  double meanAngle_ = 0.0;
  double maxAngle_ = 0.0;
  double areaDistortion_ = 0.0;
  double fill_ = 0.0;
  double area3d_ = 0.0;
  double area2d_ = 0.0;
};
