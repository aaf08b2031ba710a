#pragma once

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "platform/system/KorResult.h"

// What every packer does once its placement is final: hand each chart its
// texture coordinates, and report how much of the square the charts' areas
// take.

namespace korvis_packing {

// Where a chart's local coordinates go in the packing square, in the charts'
// units: turned about the chart's origin by the angle whose cosine and sine
// are given (a rotation, never a reflection, so the chart keeps its
// orientation), then moved by (x, y).
struct ChartPlacement {
  double cos = 1.0;
  double sin = 0.0;
  double x = 0.0;
  double y = 0.0;
};

// Total area / side², in float; 0 without a collection or while the side is 0.
float PackingEfficiency(const KorVisChartCollection* collection, float side);

// Hands `chart` (`count` vertices, at least 1) 3 floats per vertex: u and v
// of the placed local coordinates divided by `side`, each formed wholly in
// double and rounded once to float, so that the writing inverts or collapses
// no triangle that the chart holds valid; then 0. With `clampToUnit` u and v
// are kept inside [0, 1]. A failing GetUV ends it with that result and no
// coordinates handed over; so does E_FAIL for a local or written coordinate
// that is not finite. Otherwise the chart's SetTextureCoordinates result.
HRESULT WriteChartCoordinates(KorVisChart& chart, int count, const ChartPlacement& placement, double side,
                              bool clampToUnit);

// Writes every chart of `collection` in its order: E_UNEXPECTED at a null
// chart or one without vertices, and `placementOf(index, chart, &placement)`'s
// own negative result, each ending the call with the earlier charts written;
// a chart's failing result ends it as well. Otherwise the last chart's
// SetTextureCoordinates result, S_OK for an empty collection.
template <class PlacementOf>
HRESULT WriteAllChartCoordinates(const KorVisChartCollection& collection, double side, bool clampToUnit,
                                 PlacementOf placementOf) {
  const int n = collection.Size();
  HRESULT result = S_OK;
  for (int i = 0; i < n; ++i) {
    KorVisChart* chart = collection[i];
    if (chart == nullptr) return E_UNEXPECTED;
    const int count = chart->GetVertexCount();
    // A negative count has no array to describe it either.
    if (count <= 0) return E_UNEXPECTED;
    ChartPlacement placement;
    result = placementOf(i, *chart, &placement);
    if (result < 0) return result;
    result = WriteChartCoordinates(*chart, count, placement, side, clampToUnit);
    if (result < 0) return result;
  }
  return result;
}

}  // namespace korvis_packing
