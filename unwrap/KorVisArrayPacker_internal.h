#pragma once

#include <vector>

#include "unwrap/KorVisMeasuringPacker_internal.h"

class KorVisChartCollection;

// Internal to KorVisArrayUnwrapper: measures the packing as its base does
// and notes, as the collection arrives, how each chart was flattened.
class KorVisArrayPacker : public KorVisMeasuringPacker {
 public:
  // `inner` is not owned and outlives this packer.
  KorVisArrayPacker(KorVisChartPacker& inner, bool marginInside);

  HRESULT SetChartCollection(KorVisChartCollection* collection) override;

  // Per chart of the collection, in the generator's order (before any
  // packing reorders it): 1 for a face chart that is its face's projection,
  // 0 for one the operator flattened, -1 for another kind of chart.
  const std::vector<int>& Projections() const { return projections_; }

 private:
  std::vector<int> projections_;
};
