#include "packing/KorVisBBoxChartPacker.h"

#include <cmath>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "packing/KorVisChartWriting_internal.h"

namespace {

constexpr int kMaxRowsForOneChart = 4096;

// Lays charts [first, end) of a right-to-left row again against the current
// side. The side can grow while such a row is being filled (a later chart of
// the row, tied in height with the first, raises the shelf top past the
// side); charts placed from the old edge would then be overlapped by the
// ones placed from the new edge.
void RelayRightToLeftRow(const KorVisChartCollection& collection, int first, int end, float side, float rowBase,
                         float spacing) {
  float cursor = 0.0f;
  for (int k = first; k < end; ++k) {
    KorVisChart* chart = collection[k];
    if (chart->GetVertexCount() == 0) continue;
    const float width = chart->GetWidth();
    chart->SetOffset((side - cursor) - width, rowBase);
    cursor = cursor + (width + spacing);
  }
}

}  // namespace

KorVisBBoxChartPacker::KorVisBBoxChartPacker() : collection(nullptr), side(0.0f), squareRatio(0.0f), spacing(0.0f) {}

KorVisBBoxChartPacker::KorVisBBoxChartPacker(KorVisChartCollection* collection)
    : KorVisChartPacker(collection), collection(collection), side(0.0f), squareRatio(0.0f), spacing(0.0f) {}

KorVisBBoxChartPacker::~KorVisBBoxChartPacker() = default;

HRESULT KorVisBBoxChartPacker::SetChartCollection(KorVisChartCollection* newCollection) {
  collection = newCollection;
  return S_OK;
}

HRESULT KorVisBBoxChartPacker::SetSpacing(float newSpacing) {
  if (0.0f > newSpacing) return E_INVALIDARG;
  spacing = newSpacing;
  return S_OK;
}

HRESULT KorVisBBoxChartPacker::SetSquareRatio(float ratio) {
  if (1.0f > ratio) return E_INVALIDARG;
  squareRatio = ratio;
  return S_OK;
}

float KorVisBBoxChartPacker::GetSquareRatio() const { return squareRatio; }

HRESULT KorVisBBoxChartPacker::Pack() {
  if (collection == nullptr) return E_UNEXPECTED;
  if (1.0f > squareRatio) return E_UNEXPECTED;
  if (0.0f > spacing) return E_UNEXPECTED;
  if (collection->Size() == 0) return E_FAIL;

  collection->SortChartsByHeight();
  const int n = collection->Size();
  const float startSide = std::sqrt(collection->GetTotalArea()) * squareRatio;
  // A NaN side can never grow, so no chart that misses an empty row would
  // ever fit; an infinite one gives no usable coordinates. Keep the old side.
  if (!std::isfinite(startSide)) return E_FAIL;
  side = startSide;

  HRESULT result = S_OK;
  float rowBase = 0.0f;
  float shelfTop = 0.0f;
  float cursor = 0.0f;
  bool leftToRight = true;
  // Rows opened for chart i since it last missed a row holding other charts.
  int freshRows = 0;
  int rowStart = 0;
  int i = 0;
  while (i < n) {
    KorVisChart* chart = (*collection)[i];
    if (chart == nullptr) return E_UNEXPECTED;
    if (chart->GetVertexCount() == 0) {
      ++i;
      continue;
    }
    const float height = chart->GetHeight();
    const float width = chart->GetWidth();
    if (!std::isfinite(height) || !std::isfinite(width)) return E_FAIL;

    const float shelfBefore = shelfTop;
    if (height + rowBase > shelfTop) shelfTop = shelfTop + (height + spacing);
    if (!std::isfinite(shelfTop)) return E_FAIL;
    if (shelfTop > side) {
      side = shelfTop;
      result = S_FALSE;
      if (!leftToRight && rowStart < i) RelayRightToLeftRow(*collection, rowStart, i, side, rowBase, spacing);
    }
    if (side > width + cursor) {
      const float x = leftToRight ? cursor : (side - cursor) - width;
      chart->SetOffset(x, rowBase);
      cursor = cursor + (width + spacing);
      freshRows = 0;
      ++i;
      continue;
    }
    // On a row of its own that it did not raise, the next row would be the
    // same: the chart can never fit.
    if (freshRows > 0 && shelfTop == shelfBefore) return E_FAIL;
    // A portrait chart, as every chart is by contract, fits after at most two
    // rows of its own. One wider than tall climbs one row per height of its
    // excess width, which for a sliver is without practical end.
    if (freshRows >= kMaxRowsForOneChart) return E_FAIL;
    leftToRight = !leftToRight;
    cursor = 0.0f;
    rowBase = shelfTop;
    rowStart = i;
    ++freshRows;
  }
  return result;
}

float KorVisBBoxChartPacker::GetPackingEfficiency() const {
  return korvis_packing::PackingEfficiency(collection, side);
}

HRESULT KorVisBBoxChartPacker::SetGlobalTextureCoordinatesOnCharts() {
  if (collection == nullptr || side == 0.0f) return E_UNEXPECTED;
  const double halfSpacing = static_cast<double>(spacing) * 0.5;
  return korvis_packing::WriteAllChartCoordinates(
      *collection, side, false, [halfSpacing](int, KorVisChart& chart, korvis_packing::ChartPlacement* placement) {
        float ox = 0.0f;
        float oy = 0.0f;
        chart.GetOffset(&ox, &oy);
        placement->x = static_cast<double>(ox) + halfSpacing;
        placement->y = static_cast<double>(oy) + halfSpacing;
        return S_OK;
      });
}
