#pragma once

#include "platform/system/KorResult.h"
#include "platform/system/list.h"

class Kor3DFaceGP;
class KorVisTriangle;

// The triangles of one face GP with the adjacency across their edges, built
// in the constructor and read-only afterwards. A face that cannot be
// triangulated gives an empty topology (0 triangles).
class KorVisMeshTopology {
 public:
  explicit KorVisMeshTopology(Kor3DFaceGP* gp);
  virtual ~KorVisMeshTopology();
  KorVisMeshTopology(const KorVisMeshTopology&) = delete;
  KorVisMeshTopology& operator=(const KorVisMeshTopology&) = delete;

  // Number of triangles; 0 for an empty topology.
  int GetTriangleCount() const;
  // *out must be null: a new array of 3 ints per triangle, owned by the
  // caller (delete[]): element 3t+k = vertex k of triangle t. E_UNEXPECTED on
  // an empty topology, E_INVALIDARG for a non-null *out or a null out
  // (untouched in all three).
  HRESULT GetTriangleIndices(int** out) const;
  // As GetTriangleIndices; element 3t+k = the triangle across edge k of
  // triangle t, or -1.
  HRESULT GetTriangleNeighbours(int** out) const;

 private:
  void LinkNeighbours();
  // Deletes the triangles in list order, then the list storage and the
  // index array; the topology is empty afterwards.
  void Release();
  HRESULT CheckCopyTarget(int** out) const;

  int triangleCount;
  int* triangleIndices;
  list<KorVisTriangle> triangles;
};
