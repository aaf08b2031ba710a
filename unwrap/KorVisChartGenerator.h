#pragma once

#include "KorVisUnwrapExport.h"
#include "platform/system/KorResult.h"
#include "platform/system/list.h"

class Kor3DRep;
class KorVisChartCollection;

// Turns reps into charts, one per GP.
class KORVISUNWRAP_EXPORT KorVisChartGenerator {
 public:
  KorVisChartGenerator();
  virtual ~KorVisChartGenerator();

  // Appends the charts made from `reps` to `collection`, which owns them from
  // then on. Negative on failure.
  virtual HRESULT GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) = 0;
};
