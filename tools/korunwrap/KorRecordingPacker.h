#pragma once

#include "unwrap/KorVisChartPacker.h"

class KorSnapshotChartGenerator;
class KorVisChartCollection;

// Passes every call on to a real packer and keeps what the tool reports of
// the packing: the square's side (from the efficiency and the charts' total
// area, which the packer interface does not give directly), the ratio, the
// efficiency and the number of packings. The values are those at the final
// SetGlobalTextureCoordinatesOnCharts, the placement the coordinates come
// from; the collection itself is gone once the unwrap returns.
class KorRecordingPacker : public KorVisChartPacker {
 public:
  // Where the written coordinates come from.
  enum class Writing {
    // The inner packer writes them.
    Inner,
    // For the shelf packer: this packer writes them with the margin inside
    // the unit square (korvis_packing::WriteWithMarginInside), so that every
    // coordinate lies in [0, 1].
    MarginInside,
  };

  // `inner` is not owned and outlives this packer.
  explicit KorRecordingPacker(KorVisChartPacker& inner, Writing writing = Writing::Inner);

  // Non-null: the charts of the collection are captured into `generator` as
  // the collection arrives, before any packing reorders them.
  void CaptureChartsInto(KorSnapshotChartGenerator* generator) { capture_ = generator; }

  HRESULT SetChartCollection(KorVisChartCollection* collection) override;
  HRESULT SetSpacing(float spacing) override;
  HRESULT SetSquareRatio(float ratio) override;
  float GetSquareRatio() const override;
  HRESULT Pack() override;
  float GetPackingEfficiency() const override;
  HRESULT SetGlobalTextureCoordinatesOnCharts() override;

  // The side of the unit square of the written coordinates, in the charts'
  // units (model units for both flattenings); 0 before the coordinates were
  // written.
  double Side() const { return side_; }
  float Ratio() const { return ratio_; }
  float Efficiency() const { return efficiency_; }
  float TotalChartArea() const { return totalArea_; }
  float Spacing() const { return spacing_; }
  int PackCount() const { return packCount_; }
  int ChartCount() const { return chartCount_; }

 private:
  KorVisChartPacker& inner_;
  Writing writing_;
  KorVisChartCollection* collection_ = nullptr;
  KorSnapshotChartGenerator* capture_ = nullptr;
  double side_ = 0.0;
  float ratio_ = 0.0f;
  float efficiency_ = 0.0f;
  float totalArea_ = 0.0f;
  float spacing_ = 0.0f;
  int packCount_ = 0;
  int chartCount_ = 0;
};
