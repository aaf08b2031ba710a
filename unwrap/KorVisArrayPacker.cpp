/*
 * Notes for each chart of an arriving collection whether it is a face chart made by projection,
 * then hands the collection on to the base class.
 */
#include "unwrap/KorVisArrayPacker_internal.h"

#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChart.h"

KorVisArrayPacker::KorVisArrayPacker(KorVisChartPacker& inner, bool marginInside)
    : KorVisMeasuringPacker(inner, marginInside) {}

HRESULT KorVisArrayPacker::SetChartCollection(KorVisChartCollection* collection) {
  projections_.clear();
  // A null collection leaves the list empty. The loop runs before the base call so that it sees
  // the charts in the order they arrive.
  for (int i = 0; collection != nullptr && i < collection->Size(); ++i) {
    const auto* chart = dynamic_cast<const KorVisFaceChart*>((*collection)[i]);
    projections_.push_back(chart == nullptr ? -1 : chart->IsProjection() ? 1 : 0);
  }
  return KorVisMeasuringPacker::SetChartCollection(collection);
}
