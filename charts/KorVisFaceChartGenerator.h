#pragma once

#include "unwrap/KorVisChartGenerator.h"

// The default chart generator: one face chart for every GP of every
// surfacic or custom rep, in list order and, within a rep, GP order.
class KorVisFaceChartGenerator : public KorVisChartGenerator {
 public:
  KorVisFaceChartGenerator();
  ~KorVisFaceChartGenerator() override;

  // S_OK; E_INVALIDARG for a surfacic rep that still needs edit mode (the
  // collection keeps the charts made so far) or a rep of any other kind (the
  // collection is emptied). Stops at the list's first null entry.
  HRESULT GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) override;
};
