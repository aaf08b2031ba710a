#pragma once

#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartTriangles.h"
#include "platform/math/KorMathPointf.h"

class Kor3DFaceGP;
class Kor3DGP;
class KorParamOperator;
class KorVisPlanarProjection;

// The chart of one face GP. The constructor flattens the face with the
// parameterization operator over its triangles, or, when that fails, by
// projection onto its plane, and keeps local coordinates in portrait
// orientation: x along the smaller extent, y along the larger, each measured
// from the smallest raw value on its axis. A landscape flattening is turned
// by a quarter turn, (u, v) to (v, -u), never mirrored, so every triangle
// winds in (x, y) as it does on the face.
//
// A null GP, one that is not a face GP, or a face with fewer than 3 vertex
// floats gives an empty chart (0 vertices).
class KorVisFaceChart : public KorVisChart, public KorVisChartTriangles {
 public:
  // Any GP as a rep's GetGP returns it, null included. Holds one reference on
  // a face GP for its whole life.
  explicit KorVisFaceChart(Kor3DGP* gp);
  ~KorVisFaceChart() override;
  KorVisFaceChart(const KorVisFaceChart&) = delete;
  KorVisFaceChart& operator=(const KorVisFaceChart&) = delete;

  float GetWidth() override;
  float GetHeight() override;
  float GetArea() override;
  int GetVertexCount() override;
  // E_UNEXPECTED when the chart holds no local coordinates, E_INVALIDARG for
  // an index outside the vertices.
  HRESULT GetUV(int index, double* u, double* v) override;
  // E_INVALIDARG (offset unchanged) for a negative u or v.
  HRESULT SetOffset(float u, float v) override;
  HRESULT GetOffset(float* u, float* v) override;
  // Forwards to the GP with dimension 3 and flags 16. E_UNEXPECTED without a
  // GP, E_INVALIDARG for a null array, the GP's own result when it fails.
  HRESULT SetTextureCoordinates(const float* coords) override;

  // The face's triangles (plain, strips and fans), those with a vertex
  // number outside the chart's vertices left out; none for an empty chart.
  HRESULT GetChartTriangles(int** out, int* count) override;

  // Whether the operator refused the face and the chart is its projection
  // onto its plane; false for an empty chart.
  bool IsProjection() const { return projected != 0; }

 private:
  // Construction steps after the GP reference is taken.
  void Flatten();
  // Moves, by a few units in the last place, corners of triangles that the
  // unrounded chart (`exact`: 2 doubles per vertex) winds with positive area
  // and the float coordinates do not, then of pairs of triangles that the
  // float coordinates overlap and the unrounded chart does not.
  void MendRounding(const std::vector<double>& exact);

  Kor3DFaceGP* faceGP;
  KorParamOperator* paramOperator;
  KorVisPlanarProjection* projection;
  float* uvs;
  float xOrigin;
  float yOrigin;
  int vertexCount;
  float width;
  float height;
  float area;
  int swapped;
  int projected;
  KorMathPointf offset;
};
