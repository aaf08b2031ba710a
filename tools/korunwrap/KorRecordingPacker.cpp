#include "tools/korunwrap/KorRecordingPacker.h"

#include <vector>

#include "charts/KorVisChartCollection.h"
#include "packing/KorVisMarginInside_internal.h"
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
  side_ = korvis_packing::SideFromEfficiency(totalArea_, efficiency_);
  if (writing_ == Writing::MarginInside) {
    if (collection_ == nullptr) return E_UNEXPECTED;
    return korvis_packing::WriteWithMarginInside(*collection_, spacing_, &side_);
  }
  return inner_.SetGlobalTextureCoordinatesOnCharts();
}
