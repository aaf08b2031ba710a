#pragma once

#include "KorVisUnwrapExport.h"
#include "platform/system/KorResult.h"

// The triangles of a chart, for packers that place charts by their shapes
// rather than their rectangles. A chart offers it beside KorVisChart; a
// packer finds it with dynamic_cast and packs a chart without it by its
// rectangle.
class KORVISUNWRAP_EXPORT KorVisChartTriangles {
 public:
  KorVisChartTriangles();
  virtual ~KorVisChartTriangles();

  // *out must be null on entry. Hands the caller a new array (delete[]) of 3
  // ints per triangle, the chart's vertex numbers counted from 0, and the
  // triangle count in *count; every number is below the chart's
  // GetVertexCount(). A chart without triangles gives S_OK, count 0 and a
  // null array. E_INVALIDARG (nothing changed) for a null out or count, or a
  // non-null *out; E_FAIL when the triangles are too many for an int array.
  virtual HRESULT GetChartTriangles(int** out, int* count) = 0;
};
