#pragma once

#include "unwrap/KorVisMeasuringPacker_internal.h"

class KorSnapshotChartGenerator;
class KorVisChartCollection;

// Measures the packing as its base does and keeps, besides, what the tool
// reports of it: the ratio and the number of packings. The values are those
// at the final SetGlobalTextureCoordinatesOnCharts, the placement the
// coordinates come from; the collection itself is gone once the unwrap
// returns.
class KorRecordingPacker : public KorVisMeasuringPacker {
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
  HRESULT Pack() override;
  HRESULT SetGlobalTextureCoordinatesOnCharts() override;

  float Ratio() const { return ratio_; }
  int PackCount() const { return packCount_; }

 private:
  KorSnapshotChartGenerator* capture_ = nullptr;
  float ratio_ = 0.0f;
  int packCount_ = 0;
};
