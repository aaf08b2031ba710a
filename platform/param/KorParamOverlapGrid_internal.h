#pragma once

#include <vector>

// Finds pairs of triangles in the plane whose interiors overlap, through a
// uniform grid over their bounding boxes (no all-pairs test). Triangles
// that share an edge or corner and only touch do not count; the decision
// uses exact orientation signs.
class KorParamOverlapGrid {
 public:
  // uv: u, v per vertex; triangles: 3 vertex numbers per triangle, each in
  // range. Both are only read and must outlive the grid. Triangles with a
  // non-finite coordinate or zero area are left out (they have no interior).
  KorParamOverlapGrid(const std::vector<double>& uv, const std::vector<int>& triangles);

  // Number of overlapping pairs; counting stops once `limit` is reached.
  long long CountOverlaps(long long limit) const;

 private:
  struct Box {
    double low[2];
    double high[2];
    int cellLow[2];  // cells of the box's corners, once the grid is laid
    int cellHigh[2];
    int sign;  // the triangle's orientation, of those that take part
  };

  int CellX(double x) const;
  int CellY(double y) const;
  bool Overlap(int a, int b) const;

  const std::vector<double>& uv_;
  const std::vector<int>& triangles_;
  std::vector<Box> boxes_;
  std::vector<int> members_;  // triangles that take part
  double origin_[2] = {0.0, 0.0};
  double cellSize_ = 1.0;
  int columns_ = 1;
  int rows_ = 1;
  std::vector<int> cellStart_;  // columns * rows + 1 offsets into cellTriangles_
  std::vector<int> cellTriangles_;
};
