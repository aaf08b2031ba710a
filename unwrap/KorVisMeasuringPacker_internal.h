#pragma once

#include "charts/KorVisChartCollection.h"
#include "packing/KorVisMarginInside_internal.h"
#include "platform/system/KorResult.h"
#include "unwrap/KorVisChartPacker.h"

// Passes every call on to a real packer and keeps what the packer interface
// does not give directly, as it stands at the final writing: the square's
// side in the charts' units (from the efficiency and the charts' total
// area), the efficiency, the total area, the spacing and the number of
// charts. For a packer that keeps half its spacing around each chart of a
// square measured from (0, 0) (the shelf packer), it can write the
// coordinates itself so that the margin too lies inside the unit square.
//
// Header only: the module's plain-array entry point and the tool, which
// sees no more of the module than its exported classes, both build on it.
class KorVisMeasuringPacker : public KorVisChartPacker {
 public:
  // `inner` is not owned and outlives this packer.
  KorVisMeasuringPacker(KorVisChartPacker& inner, bool marginInside) : inner_(inner), marginInside_(marginInside) {}

  HRESULT SetChartCollection(KorVisChartCollection* collection) override {
    collection_ = collection;
    return inner_.SetChartCollection(collection);
  }
  HRESULT SetSpacing(float spacing) override {
    spacing_ = spacing;
    return inner_.SetSpacing(spacing);
  }
  HRESULT SetSquareRatio(float ratio) override { return inner_.SetSquareRatio(ratio); }
  float GetSquareRatio() const override { return inner_.GetSquareRatio(); }
  HRESULT Pack() override { return inner_.Pack(); }
  float GetPackingEfficiency() const override { return inner_.GetPackingEfficiency(); }
  HRESULT SetGlobalTextureCoordinatesOnCharts() override {
    efficiency_ = inner_.GetPackingEfficiency();
    totalArea_ = collection_ != nullptr ? collection_->GetTotalArea() : 0.0f;
    chartCount_ = collection_ != nullptr ? collection_->Size() : 0;
    side_ = korvis_packing::SideFromEfficiency(totalArea_, efficiency_);
    if (!marginInside_) return inner_.SetGlobalTextureCoordinatesOnCharts();
    if (collection_ == nullptr) return E_UNEXPECTED;
    return korvis_packing::WriteWithMarginInside(*collection_, spacing_, &side_);
  }

  // The side of the unit square of the written coordinates, in the charts'
  // units; 0 before the coordinates were written.
  double Side() const { return side_; }
  float Efficiency() const { return efficiency_; }
  float TotalChartArea() const { return totalArea_; }
  float Spacing() const { return spacing_; }
  int ChartCount() const { return chartCount_; }

 private:
  KorVisChartPacker& inner_;
  bool marginInside_;
  KorVisChartCollection* collection_ = nullptr;
  double side_ = 0.0;
  float efficiency_ = 0.0f;
  float totalArea_ = 0.0f;
  float spacing_ = 0.0f;
  int chartCount_ = 0;
};
