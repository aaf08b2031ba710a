#pragma once

class Kor3DFaceGP;

// Orthogonal projection of a face GP onto the plane through its first vertex
// perpendicular to its normal (the first normal of a planar face, the mean
// vertex normal otherwise), with extents in portrait orientation. The face
// frame is right-handed about the normal, and a landscape projection is turned
// by a quarter turn, never mirrored, so the chart winds as the face does seen
// from where its normals point. Built in the
// constructor and read-only afterwards; a null GP, one of another kind or one
// with fewer than 3 vertex floats gives an empty projection.
class KorVisPlanarProjection {
 public:
  explicit KorVisPlanarProjection(Kor3DFaceGP* gp);
  virtual ~KorVisPlanarProjection();
  KorVisPlanarProjection(const KorVisPlanarProjection&) = delete;
  KorVisPlanarProjection& operator=(const KorVisPlanarProjection&) = delete;

  int GetVertexCount() const;
  // The smaller extent.
  float GetWidth() const;
  // The larger extent.
  float GetHeight() const;
  // GetHeight() × GetWidth(), in float.
  float GetArea() const;
  // The smallest first chart coordinate.
  float GetXOrigin() const;
  // The smallest second chart coordinate.
  float GetYOrigin() const;
  // The chart coordinates of vertex i, origins not subtracted: the projected
  // (x, y), or (y, -x) when the axes are exchanged. Unchecked: the caller
  // passes 0 <= i < GetVertexCount() and valid pointers.
  void GetUV(int i, double* u, double* v) const;

 private:
  float* uvs;
  float minX;
  float maxX;  // the exchanged chart's second coordinate is measured from -maxX
  float minY;
  int vertexCount;
  float width;
  float height;
  int swapped;
};
