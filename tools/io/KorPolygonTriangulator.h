#pragma once

#include <string>
#include <vector>

#include "tools/io/KorRawMesh.h"

// Cuts the polygons of mesh files into triangles, in time linear in the
// corners for large ones: a polygon that its first corner sees whole in its
// plane (every convex one) becomes a fan from that corner; any other is cut
// ear by ear up to kConcaveCornerBound corners, and refused above.
class KorPolygonTriangulator {
 public:
  static constexpr int kConcaveCornerBound = 64;

  // Appends the triangles of the polygon whose `count` corners are the
  // vertex numbers `corners` (at least 3, in the file's winding) to
  // `triangles`, 3 vertex numbers each, wound like the polygon. `positions`
  // holds x, y, z per vertex. False, and nothing appended, for a polygon of
  // more than kConcaveCornerBound corners that is no fan from its first.
  static bool Triangulate(const int* corners, int count, const std::vector<KorCoordinate>& positions,
                          std::vector<int>& triangles);

  // Why a polygon of `count` corners was refused, for the reader's message.
  static std::string RefusalReason(int count);
};
