#pragma once

#include <string>
#include <vector>

// One face of a model: a piece of surface that becomes one chart.
struct KorModelFace {
  // "face_N", N counted from 0 in the order of the model's faces.
  std::string name;
  // x, y, z per vertex (vertex n is floats 3n..3n+2), placements applied.
  std::vector<float> positions;
  // x, y, z per vertex, unit length, pointing out of the surface.
  std::vector<float> normals;
  // 3 vertex numbers per triangle, counted from 0, counter-clockwise seen
  // from the side the normals point to.
  std::vector<int> triangles;
  // The face lies in one plane (its normals are all the plane's normal).
  bool planar = false;
  // u, v per vertex once unwrapped (v pointing up, as in OBJ); empty before.
  std::vector<float> uvs;

  int VertexCount() const { return static_cast<int>(positions.size() / 3); }
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
};
