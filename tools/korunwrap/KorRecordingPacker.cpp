/*
 * Notes facts about a packing while handing each call on to the measuring base: the charts as they
 * arrive, the number of Pack calls, and the ratio.
 */
#include "tools/korunwrap/KorRecordingPacker.h"

#include <vector>

#include "charts/KorVisChartCollection.h"
#include "tools/korunwrap/KorSnapshotChartGenerator.h"

KorRecordingPacker::KorRecordingPacker(KorVisChartPacker& inner, Writing writing)
    : KorVisMeasuringPacker(inner, writing == Writing::MarginInside) {}

HRESULT KorRecordingPacker::SetChartCollection(KorVisChartCollection* collection) {
  // A null collection still reaches the base, but nothing is captured.
  if (capture_ != nullptr && collection != nullptr) {
    std::vector<KorVisChart*> charts(static_cast<std::size_t>(collection->Size()));
    for (std::size_t c = 0; c < charts.size(); ++c) charts[c] = (*collection)[static_cast<int>(c)];
    capture_->Capture(charts);
  }
  return KorVisMeasuringPacker::SetChartCollection(collection);
}

HRESULT KorRecordingPacker::Pack() {
  ++packCount_;
  return KorVisMeasuringPacker::Pack();
}

HRESULT KorRecordingPacker::SetGlobalTextureCoordinatesOnCharts() {
  // Each call overwrites the ratio, so the last one counts.
  ratio_ = GetSquareRatio();
  return KorVisMeasuringPacker::SetGlobalTextureCoordinatesOnCharts();
}
