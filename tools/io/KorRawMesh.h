#pragma once

#include <vector>

#include "tools/io/KorModelFace.h"

// The number type of a model's positions, as its faces hold them.
using KorCoordinate = decltype(KorModelFace::positions)::value_type;

// One part of a mesh file as a parser reads it, before welding: an OBJ group
// or object with its material, an STL solid, a whole OFF or PLY file.
struct KorRawPart {
  // x, y, z per vertex.
  std::vector<KorCoordinate> positions;
  // x, y, z per vertex as the file gives them, or empty when it gives none;
  // a vertex without one has NaN for x. Missing normals are generated.
  std::vector<float> normals;
  // u, v per vertex as the file gives them, or empty; a vertex without them
  // has infinities. Corners whose coordinates differ stay apart.
  std::vector<float> texcoords;
  // 3 vertex numbers per triangle, counted from 0, in the file's winding.
  std::vector<int> triangles;

  int VertexCount() const { return static_cast<int>(positions.size() / 3); }
};

// A mesh file as a parser reads it: its parts in file order.
struct KorRawMesh {
  std::vector<KorRawPart> parts;
};
