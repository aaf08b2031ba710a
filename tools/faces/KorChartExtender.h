#pragma once

#include <vector>

// Internal to the face splitter: extends a valid chart of part of a face to
// the whole face. The vertices without a place yet are laid out by the
// conformal map of the new triangles with the charted vertices held where
// they are, which costs a solve in the new vertices alone: a sliver beside a
// face of a thousand triangles is placed without flattening the face again.
class KorChartExtender {
 public:
  // A face in local numbers, as the parameterization operator takes it.
  struct Face {
    const std::vector<int>& triangles;   // 3 vertex numbers per triangle
    const std::vector<int>& neighbours;  // the triangle across each edge, -1 on the border
    const std::vector<double>& coords;   // x, y, z per vertex
  };

  // Vertices placed at most.
  static constexpr int kMaximumFreeVertices = 400;
  // Rings of the held chart's triangles that give way round the new ones
  // where these alone do not fit.
  static constexpr int kWideningRings = 2;

  // uv: u, v per vertex; the entries of vertices that are not `free` hold a
  // valid chart of the triangles not listed in `added` (the face less the
  // added triangles, which name every free vertex). Places the free vertices
  // and answers whether the whole face's chart is then valid: every added
  // triangle turned like the rest and no corner wrapped twice round, and its
  // boundary without crossings or contact, so that no two triangles
  // overlap. False also when more than kMaximumFreeVertices are free or an
  // added triangle has no area; uv is then undefined.
  static bool Extend(const Face& face, std::vector<char> free, std::vector<int> added, std::vector<double>& uv);
};
