/*
 * Holds face geometry and hands it out as raw pointers and counts. The constructor takes over the
 * geometry and flattens its strips and fans once into contiguous index and length arrays, which
 * the getters then expose without copying. Returned pointers refer to the object's own storage, so
 * they must not outlive it. Texture coordinates are copied in separately and sized by the vertex
 * count.
 */
#include "platform/vis/Kor3DFaceGP.h"

#include <utility>

namespace {

// Joins the runs end to end and records each length, so a reader can find the boundaries again:
// {0,1,2,3} and {4,5,6} become indices 0 to 6 with lengths 4 and 3.
void Flatten(const std::vector<std::vector<int>>& runs, std::vector<int>& indices, std::vector<int>& lengths) {
  for (const std::vector<int>& run : runs) {
    indices.insert(indices.end(), run.begin(), run.end());
    lengths.push_back(static_cast<int>(run.size()));
  }
}

// Lets callers pass null for each output they do not need.
template <class T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

Kor3DFaceGP::Kor3DFaceGP(Geometry geometry) : geometry_(std::move(geometry)) {
  // Reads the member, not the parameter, which has already been moved from.
  Flatten(geometry_.strips, stripIndices_, stripLengths_);
  Flatten(geometry_.fans, fanIndices_, fanLengths_);
}

const KorMetaClass* Kor3DFaceGP::MetaObject() {
  static const KorMetaClass meta("Kor3DFaceGP", Kor3DGP::MetaObject());
  return &meta;
}

const KorMetaClass* Kor3DFaceGP::GetClassMeta() const { return MetaObject(); }

void Kor3DFaceGP::GetVertices(int* floatsPerVertex, const float** vertices, int* floatCount) const {
  Put(floatsPerVertex, 3);
  Put(vertices, geometry_.vertices.empty() ? static_cast<const float*>(nullptr) : geometry_.vertices.data());
  // Counts floats, not vertices: four vertices report 12.
  Put(floatCount, static_cast<int>(geometry_.vertices.size()));
}

void Kor3DFaceGP::GetGeometry(int* flags, const float** vertices, int* vertexFloatCount, const float** normals,
                              int* normalFloatCount, const int** triangles, int* triangleCount, const int** strips,
                              int* stripCount, const int** stripLengths, const int** fans, int* fanCount,
                              const int** fanLengths) const {
  Put(flags, geometry_.normals.empty() ? 0 : 1);
  GetVertices(nullptr, vertices, vertexFloatCount);
  Put(normals, geometry_.normals.empty() ? static_cast<const float*>(nullptr) : geometry_.normals.data());
  Put(normalFloatCount, static_cast<int>(geometry_.normals.size()));
  Put(triangles, geometry_.triangles.empty() ? static_cast<const int*>(nullptr) : geometry_.triangles.data());
  // Counts whole triangles, three indices each, whereas the vertex and normal counts are in
  // floats.
  Put(triangleCount, static_cast<int>(geometry_.triangles.size() / 3));
  Put(strips, stripIndices_.empty() ? static_cast<const int*>(nullptr) : stripIndices_.data());
  Put(stripCount, static_cast<int>(stripLengths_.size()));
  Put(stripLengths, stripLengths_.empty() ? static_cast<const int*>(nullptr) : stripLengths_.data());
  Put(fans, fanIndices_.empty() ? static_cast<const int*>(nullptr) : fanIndices_.data());
  Put(fanCount, static_cast<int>(fanLengths_.size()));
  Put(fanLengths, fanLengths_.empty() ? static_cast<const int*>(nullptr) : fanLengths_.data());
}

HRESULT Kor3DFaceGP::SetTextureCoordinates(const float* coords, int dimension, unsigned char flags) {
  if (coords == nullptr || dimension < 1) return E_INVALIDARG;
  // The caller's array must hold `dimension` floats for every vertex; its length cannot be checked
  // here.
  const std::size_t count = static_cast<std::size_t>(GetVertexCount()) * static_cast<std::size_t>(dimension);
  textureCoordinates_.assign(coords, coords + count);
  textureDimension_ = dimension;
  textureFlags_ = flags;
  return S_OK;
}
