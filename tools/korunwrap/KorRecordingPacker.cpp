#include "tools/korunwrap/KorRecordingPacker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "tools/korunwrap/KorSnapshotChartGenerator.h"

KorRecordingPacker::KorRecordingPacker(KorVisChartPacker& inner, Writing writing) : inner_(inner), writing_(writing) {}

HRESULT KorRecordingPacker::SetChartCollection(KorVisChartCollection* collection) {
  collection_ = collection;
  if (capture_ != nullptr && collection != nullptr) {
    std::vector<KorVisChart*> charts(static_cast<std::size_t>(collection->Size()));
    for (std::size_t c = 0; c < charts.size(); ++c) charts[c] = (*collection)[static_cast<int>(c)];
    capture_->Capture(charts);
  }
  return inner_.SetChartCollection(collection);
}

HRESULT KorRecordingPacker::SetSpacing(float spacing) {
  spacing_ = spacing;
  return inner_.SetSpacing(spacing);
}

HRESULT KorRecordingPacker::SetSquareRatio(float ratio) { return inner_.SetSquareRatio(ratio); }

float KorRecordingPacker::GetSquareRatio() const { return inner_.GetSquareRatio(); }

HRESULT KorRecordingPacker::Pack() {
  ++packCount_;
  return inner_.Pack();
}

float KorRecordingPacker::GetPackingEfficiency() const { return inner_.GetPackingEfficiency(); }

HRESULT KorRecordingPacker::SetGlobalTextureCoordinatesOnCharts() {
  ratio_ = inner_.GetSquareRatio();
  efficiency_ = inner_.GetPackingEfficiency();
  if (collection_ != nullptr) {
    totalArea_ = collection_->GetTotalArea();
    chartCount_ = collection_->Size();
  }
  side_ = efficiency_ > 0.0f ? std::sqrt(double(totalArea_) / double(efficiency_)) : 0.0;
  if (writing_ == Writing::MarginInside) return WriteWithMarginInside();
  return inner_.SetGlobalTextureCoordinatesOnCharts();
}

HRESULT KorRecordingPacker::WriteWithMarginInside() {
  if (collection_ == nullptr || !(side_ > 0.0)) return E_UNEXPECTED;
  const int n = collection_->Size();
  // The side as the efficiency gives it carries the float rounding of both;
  // no chart may reach past the square it is divided by.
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
  for (int i = 0; i < n; ++i) {
    KorVisChart& chart = *(*collection_)[i];
    const int count = chart.GetVertexCount();
    if (count <= 0) return E_UNEXPECTED;
    float x = 0.0f, y = 0.0f;
    chart.GetOffset(&x, &y);
    std::vector<float> coords(3 * static_cast<std::size_t>(count), 0.0f);
    for (int j = 0; j < count; ++j) {
      double u = 0.0, v = 0.0;
      const HRESULT result = chart.GetUV(j, &u, &v);
      if (result < 0) return result;
      float* vertex = &coords[3 * static_cast<std::size_t>(j)];
      // Local coordinates lie in [0, width] x [0, height]; the clamp only
      // catches the last bit of a value at the square's edge.
      vertex[0] = static_cast<float>(std::clamp((u + x + half) / side_, 0.0, 1.0));
      vertex[1] = static_cast<float>(std::clamp((v + y + half) / side_, 0.0, 1.0));
      if (!std::isfinite(u) || !std::isfinite(v)) return E_FAIL;
    }
    const HRESULT result = chart.SetTextureCoordinates(coords.data());
    if (result < 0) return result;
  }
  return S_OK;
}
