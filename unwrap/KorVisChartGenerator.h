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

  // The lines the module's own generator prints on its trace channel
  // (VisUnwrap) before and after the charts of one rep, printed only in a
  // development stage with the channel active: a generator that stands in
  // for the module's prints them too, so that a trace reads the same
  // whichever generator built the charts.
  static void TraceRepStart(int gpCount);
  static void TraceRepEnd();
};
