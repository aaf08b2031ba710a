#pragma once

#include <vector>

#include "unwrap/KorVisChartPacker.h"

class KorVisChartCollection;

// Internal to KorVisArrayUnwrapper: passes every call on to a real packer and
// keeps the square's side, in the charts' units, at the final writing (from
// the efficiency and the charts' total area, which the packer interface does
// not give directly). For a packer that keeps half its spacing around each
// chart of a square measured from (0, 0) (the shelf packer), it writes the
// coordinates itself so that the margin too lies inside the unit square.
class KorVisArrayPacker : public KorVisChartPacker {
 public:
  // `inner` is not owned and outlives this packer.
  KorVisArrayPacker(KorVisChartPacker& inner, bool marginInside);

  HRESULT SetChartCollection(KorVisChartCollection* collection) override;
  HRESULT SetSpacing(float spacing) override;
  HRESULT SetSquareRatio(float ratio) override;
  float GetSquareRatio() const override;
  HRESULT Pack() override;
  float GetPackingEfficiency() const override;
  HRESULT SetGlobalTextureCoordinatesOnCharts() override;

  // 0 before the coordinates were written.
  double Side() const { return side_; }
  float Efficiency() const { return efficiency_; }
  int ChartCount() const { return chartCount_; }
  // Per chart of the collection, in the generator's order (before any
  // packing reorders it): 1 for a face chart that is its face's projection,
  // 0 for one the operator flattened, -1 for another kind of chart.
  const std::vector<int>& Projections() const { return projections_; }

 private:
  KorVisChartPacker& inner_;
  bool marginInside_;
  KorVisChartCollection* collection_ = nullptr;
  double side_ = 0.0;
  float efficiency_ = 0.0f;
  float spacing_ = 0.0f;
  int chartCount_ = 0;
  std::vector<int> projections_;
};
