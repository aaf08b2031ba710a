#pragma once

// Face GPs built from plain arrays, regular grids, and a stand-in for the
// host's triangulation. Free of gtest, so that benchmarks can use it too.

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorVisMeshServices.h"

namespace korvis_test {

using FaceRef = KorRef<Kor3DFaceGP>;

// A face GP: 3 floats per vertex and per normal, 3 vertex numbers per
// triangle.
inline FaceRef MakeFace(std::vector<float> vertices, std::vector<float> normals = {}, std::vector<int> triangles = {}) {
  Kor3DFaceGP::Geometry geometry;
  geometry.vertices = std::move(vertices);
  geometry.normals = std::move(normals);
  geometry.triangles = std::move(triangles);
  return FaceRef::Adopt(new Kor3DFaceGP(std::move(geometry)));
}

// As MakeFace, of the planar kind (its first normal is the plane's).
inline FaceRef MakePlanarFace(std::vector<float> vertices, std::vector<float> normals = {},
                              std::vector<int> triangles = {}) {
  Kor3DFaceGP::Geometry geometry;
  geometry.vertices = std::move(vertices);
  geometry.normals = std::move(normals);
  geometry.triangles = std::move(triangles);
  return FaceRef::Adopt(new Kor3DPlanarFaceGP(std::move(geometry)));
}

// A face GP holding only triangles; no vertex data.
inline FaceRef MakeTriangleFace(std::vector<int> triangles) { return MakeFace({}, {}, std::move(triangles)); }

// A flat grid of columns × rows unit squares in z = 0, two triangles per
// square, consistently wound; vertex (i, j) is number j * (columns + 1) + i.
inline Kor3DFaceGP::Geometry GridGeometry(int columns, int rows) {
  Kor3DFaceGP::Geometry geometry;
  const std::size_t vertexCount = static_cast<std::size_t>(columns + 1) * static_cast<std::size_t>(rows + 1);
  geometry.vertices.reserve(3 * vertexCount);
  geometry.normals.reserve(3 * vertexCount);
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      geometry.vertices.insert(geometry.vertices.end(), {static_cast<float>(i), static_cast<float>(j), 0.0f});
      geometry.normals.insert(geometry.normals.end(), {0.0f, 0.0f, 1.0f});
    }
  geometry.triangles.reserve(6 * static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int a = j * (columns + 1) + i;
      const int b = a + 1;
      const int c = a + columns + 1;
      const int d = c + 1;
      geometry.triangles.insert(geometry.triangles.end(), {a, b, d, a, d, c});
    }
  return geometry;
}

// Stands in a triangulation for the lifetime of the object.
class TriangulatorOverride {
 public:
  explicit TriangulatorOverride(KorVisMeshServices::Triangulator triangulator)
      : previous_(KorVisMeshServices::SetTriangulator(triangulator)) {}
  ~TriangulatorOverride() { KorVisMeshServices::SetTriangulator(previous_); }
  TriangulatorOverride(const TriangulatorOverride&) = delete;
  TriangulatorOverride& operator=(const TriangulatorOverride&) = delete;

 private:
  KorVisMeshServices::Triangulator previous_;
};

}  // namespace korvis_test
