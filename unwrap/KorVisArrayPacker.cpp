#include "unwrap/KorVisArrayPacker_internal.h"

#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChart.h"
#include "packing/KorVisMarginInside_internal.h"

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
  side_ = korvis_packing::SideFromEfficiency(totalArea, efficiency_);
  if (marginInside_) {
    if (collection_ == nullptr) return E_UNEXPECTED;
    return korvis_packing::WriteWithMarginInside(*collection_, spacing_, &side_);
  }
  return inner_.SetGlobalTextureCoordinatesOnCharts();
}
