#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// One face of a model: a piece of surface that becomes one chart.
struct KorModelFace {
  // "face_N", N counted from 0 in the order of the model's faces; in a
  // model with a product tree, the path of the instance that places it and
  // its number in the part (KorProductName::Face).
  std::string name;
  // x, y, z per vertex (vertex n is values 3n..3n+2), placements applied.
  // Doubles: a model far from the origin (site coordinates) keeps its
  // detail, and a model is written back as precisely as it was read.
  std::vector<double> positions;
  // x, y, z per vertex, unit length, pointing out of the surface.
  std::vector<float> normals;
  // 3 vertex numbers per triangle, counted from 0, counter-clockwise seen
  // from the side the normals point to.
  std::vector<int> triangles;
  // The face lies in one plane (its normals are all the plane's normal).
  bool planar = false;
  // In a model with a product tree: the leaf of its products that places
  // the face, and the face's number among its part's faces (the same in
  // every instance of the part). -1 otherwise.
  int product = -1;
  int partFace = -1;
  // The face's colour as the file gives it, when it gives one: red, green,
  // blue in [0, 1], sRGB.
  bool coloured = false;
  std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
  // u, v per vertex once unwrapped (v pointing up, as in OBJ); empty before.
  std::vector<float> uvs;

  int VertexCount() const { return static_cast<int>(positions.size() / 3); }
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }

  // The middle of the positions' bounding box (0, 0, 0 without vertices):
  // positions taken relative to it fit floats wherever the face lies.
  std::array<double, 3> BoxCentre() const {
    std::array<double, 3> lo{}, hi{};
    for (std::size_t k = 0; k < positions.size(); ++k) {
      lo[k % 3] = k < 3 ? positions[k] : std::min(lo[k % 3], positions[k]);
      hi[k % 3] = k < 3 ? positions[k] : std::max(hi[k % 3], positions[k]);
    }
    return {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  }
};
