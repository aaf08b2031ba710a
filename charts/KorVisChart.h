#pragma once

#include "KorVisUnwrapExport.h"
#include "platform/system/KorResult.h"

class Kor3DFaceGP;

// One flattened piece of surface. The packer places it as an axis-aligned
// rectangle and finally hands it normalized texture coordinates.
//
// Contract of every chart:
//  - GetVertexCount() vertices, numbered from 0 in the vertex order of the
//    surface piece behind the chart; 0 vertices make an empty chart, with
//    width, height and area 0;
//  - portrait orientation: 0 <= GetWidth() <= GetHeight();
//  - local coordinates measured from the lower-left corner, x in [0, width]
//    and y in [0, height] up to float rounding;
//  - the local coordinates keep the surface's orientation: a triangle that
//    turns counter-clockwise seen from where its normals point turns
//    counter-clockwise in (x, y), so a packer may turn a chart but must not
//    mirror it;
//  - the offset places the lower-left corner in the packing plane: vertex
//    (x, y) sits at (offset x + x, offset y + y); (0, 0) until one is accepted;
//  - everything but the offset is fixed when the chart is built.
class KORVISUNWRAP_EXPORT KorVisChart {
 public:
  KorVisChart();
  virtual ~KorVisChart();

  virtual float GetWidth() = 0;
  virtual float GetHeight() = 0;
  // The area the packer accounts for the chart.
  virtual float GetArea() = 0;
  virtual int GetVertexCount() = 0;
  // Local x and y of vertex `index`; negative on failure.
  virtual HRESULT GetUV(int index, double* u, double* v) = 0;
  // A chart may refuse an offset with a negative result and keep the old one.
  virtual HRESULT SetOffset(float u, float v) = 0;
  virtual HRESULT GetOffset(float* u, float* v) = 0;
  // 3 floats per vertex (u, v, 0), in vertex order, handed on to the surface
  // piece; the array stays the caller's.
  virtual HRESULT SetTextureCoordinates(const float* coords) = 0;

 protected:
  // Hands `coords` to `face` as the module's face charts do, dimension 3 and
  // flags 16: E_UNEXPECTED for a null face, E_INVALIDARG for a null array,
  // the GP's own result when it refuses them (a face left without texture
  // coordinates is a failure, not a success), S_OK otherwise.
  //
  // Rounding to float can turn over or flatten a sliver that the chart
  // holds valid. Where a triangle of the face has positive area in this
  // chart's local coordinates (GetUV, taken as floats) but not in `coords`,
  // a corner of it is moved to a float a few units in the last place away,
  // inside the rectangle the chart's coordinates span, so that none of that
  // corner's triangles is left turned. Where two triangles overlap in
  // `coords` but not in the chart's local coordinates, a corner of the pair
  // is moved the same way so that they come apart, leaving no triangle
  // turned and no other pair overlapping. A chart without such triangles is
  // handed its coordinates bit for bit.
  HRESULT SetFaceTextureCoordinates(Kor3DFaceGP* face, const float* coords);
};
