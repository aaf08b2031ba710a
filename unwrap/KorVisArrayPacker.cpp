#include "unwrap/KorVisArrayPacker_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChart.h"

KorVisArrayPacker::KorVisArrayPacker(KorVisChartPacker& inner, bool marginInside)
    : inner_(inner), marginInside_(marginInside) {}

HRESULT KorVisArrayPacker::SetChartCollection(KorVisChartCollection* collection) {
  collection_ = collection;
  projections_.clear();
  for (int i = 0; collection != nullptr && i < collection->Size(); ++i) {
    const auto* chart = dynamic_cast<const KorVisFaceChart*>((*collection)[i]);
    projections_.push_back(chart == nullptr ? -1 : chart->IsProjection() ? 1 : 0);
  }
  return inner_.SetChartCollection(collection);
}

HRESULT KorVisArrayPacker::SetSpacing(float spacing) {
  spacing_ = spacing;
  return inner_.SetSpacing(spacing);
}

HRESULT KorVisArrayPacker::SetSquareRatio(float ratio) { return inner_.SetSquareRatio(ratio); }

float KorVisArrayPacker::GetSquareRatio() const { return inner_.GetSquareRatio(); }

HRESULT KorVisArrayPacker::Pack() { return inner_.Pack(); }

float KorVisArrayPacker::GetPackingEfficiency() const { return inner_.GetPackingEfficiency(); }

HRESULT KorVisArrayPacker::SetGlobalTextureCoordinatesOnCharts() {
  efficiency_ = inner_.GetPackingEfficiency();
  const float totalArea = collection_ != nullptr ? collection_->GetTotalArea() : 0.0f;
  chartCount_ = collection_ != nullptr ? collection_->Size() : 0;
  side_ = efficiency_ > 0.0f ? std::sqrt(double(totalArea) / double(efficiency_)) : 0.0;
  if (marginInside_) return WriteWithMarginInside();
  return inner_.SetGlobalTextureCoordinatesOnCharts();
}

HRESULT KorVisArrayPacker::WriteWithMarginInside() {
  if (collection_ == nullptr || !(side_ > 0.0)) return E_UNEXPECTED;
  const int n = collection_->Size();
  // The side from the efficiency carries the float rounding of both; no chart
  // may reach past the square it is divided by.
  double square = side_;
  for (int i = 0; i < n; ++i) {
    KorVisChart* chart = (*collection_)[i];
    if (chart == nullptr) return E_UNEXPECTED;
    float x = 0.0f, y = 0.0f;
    chart->GetOffset(&x, &y);
    square = std::max({square, double(x) + chart->GetWidth(), double(y) + chart->GetHeight()});
  }
  const double half = 0.5 * double(spacing_);
  side_ = square + double(spacing_);
  std::vector<float> coords;
  for (int i = 0; i < n; ++i) {
    KorVisChart& chart = *(*collection_)[i];
    const int count = chart.GetVertexCount();
    if (count <= 0) return E_UNEXPECTED;
    float x = 0.0f, y = 0.0f;
    chart.GetOffset(&x, &y);
    coords.assign(3 * static_cast<std::size_t>(count), 0.0f);
    for (int j = 0; j < count; ++j) {
      double u = 0.0, v = 0.0;
      const HRESULT result = chart.GetUV(j, &u, &v);
      if (result < 0) return result;
      if (!std::isfinite(u) || !std::isfinite(v)) return E_FAIL;
      // Local coordinates lie in [0, width] x [0, height]; the clamp only
      // catches the last bit of a value at the square's edge. The shelf
      // packer never turns a chart, so the orientation is kept.
      coords[3 * static_cast<std::size_t>(j)] = static_cast<float>(std::clamp((u + x + half) / side_, 0.0, 1.0));
      coords[3 * static_cast<std::size_t>(j) + 1] = static_cast<float>(std::clamp((v + y + half) / side_, 0.0, 1.0));
    }
    const HRESULT result = chart.SetTextureCoordinates(coords.data());
    if (result < 0) return result;
  }
  return S_OK;
}
