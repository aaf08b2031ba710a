#pragma once

#include <cstddef>
#include <vector>

#include "platform/system/KorResult.h"
#include "platform/vis/Kor3DGP.h"

// A tessellated face: vertices, one normal per vertex, and its triangles as a
// host stores them, as plain triangles, strips and fans. Every index names a
// vertex by its number, counted from 0 (vertex n is floats 3n..3n+2).
class Kor3DFaceGP : public Kor3DGP {
 public:
  struct Geometry {
    std::vector<float> vertices;  // x, y, z per vertex; any float count is kept as given
    std::vector<float> normals;   // x, y, z per vertex
    std::vector<int> triangles;   // 3 vertex numbers per triangle
    // Strip k: triangle i joins strip[i], strip[i+1], strip[i+2], with the
    // first two exchanged for odd i so that all keep one winding.
    std::vector<std::vector<int>> strips;
    // Fan k: triangle i joins fan[0], fan[i+1], fan[i+2].
    std::vector<std::vector<int>> fans;
  };

  explicit Kor3DFaceGP(Geometry geometry);

  static const KorMetaClass* MetaObject();
  const KorMetaClass* GetClassMeta() const override;

  // Outputs may be null. floatsPerVertex is always 3; vertices stays owned by
  // the GP; floatCount is the number of floats in it.
  virtual void GetVertices(int* floatsPerVertex, const float** vertices, int* floatCount) const;

  // Thirteen outputs, each may be null; arrays stay owned by the GP:
  //  1 flags (1: has normals), 2 vertices, 3 vertex float count, 4 normals,
  //  5 normal float count, 6 plain triangles (3 vertex numbers each),
  //  7 triangle count, 8 strip vertex numbers (all strips one after another),
  //  9 strip count, 10 strip lengths, 11 fan vertex numbers, 12 fan count,
  //  13 fan lengths.
  virtual void GetGeometry(int* flags, const float** vertices, int* vertexFloatCount, const float** normals,
                           int* normalFloatCount, const int** triangles, int* triangleCount, const int** strips,
                           int* stripCount, const int** stripLengths, const int** fans, int* fanCount,
                           const int** fanLengths) const;

  // Keeps a copy of `dimension` floats for each vertex (float count / 3
  // vertices). E_INVALIDARG for a null array or a dimension below 1.
  virtual HRESULT SetTextureCoordinates(const float* coords, int dimension, unsigned char flags);

  // The coordinates last accepted: `dimension` floats per vertex, empty before
  // any; dimension and flags are 0 before any.
  const std::vector<float>& GetTextureCoordinates() const { return textureCoordinates_; }
  int GetTextureDimension() const { return textureDimension_; }
  unsigned char GetTextureFlags() const { return textureFlags_; }

  int GetVertexCount() const { return static_cast<int>(geometry_.vertices.size() / 3); }
  const Geometry& GetFaceGeometry() const { return geometry_; }

 private:
  Geometry geometry_;
  std::vector<int> stripIndices_;
  std::vector<int> stripLengths_;
  std::vector<int> fanIndices_;
  std::vector<int> fanLengths_;
  std::vector<float> textureCoordinates_;
  int textureDimension_ = 0;
  unsigned char textureFlags_ = 0;
};
