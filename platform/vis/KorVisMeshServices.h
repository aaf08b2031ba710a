#pragma once

#include "platform/system/KorResult.h"

class Kor3DFaceGP;

// Mesh services of the visualization framework.
class KorVisMeshServices {
 public:
  // Turns the face's plain triangles, strips and fans, in that order, into
  // simple triangles. count = number of triangles; *indices = a new array of
  // 3 entries per triangle, each the position of the vertex's x coordinate in
  // the face's float vertex array (3 × vertex number), to be freed by the
  // caller with delete[]. A face without triangles gives S_OK, count 0 and a
  // null array; a null face gives E_INVALIDARG. Vertex numbers are passed on
  // unchecked.
  static HRESULT TransformFaceIntoSimpleTriangles(Kor3DFaceGP* face, unsigned int& count, unsigned int** indices);

  // Stands in another triangulation (tests make it fail); null restores the
  // framework's own. Returns the previous one.
  using Triangulator = HRESULT (*)(Kor3DFaceGP* face, unsigned int& count, unsigned int** indices);
  static Triangulator SetTriangulator(Triangulator triangulator);
};
