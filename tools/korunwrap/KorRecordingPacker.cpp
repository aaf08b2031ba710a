#include "tools/korunwrap/KorRecordingPacker.h"

#include <cmath>

#include "charts/KorVisChartCollection.h"

KorRecordingPacker::KorRecordingPacker(KorVisChartPacker& inner) : inner_(inner) {}

HRESULT KorRecordingPacker::SetChartCollection(KorVisChartCollection* collection) {
  collection_ = collection;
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
  return inner_.SetGlobalTextureCoordinatesOnCharts();
}
