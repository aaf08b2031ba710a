#pragma once

#include "unwrap/KorVisChartGenerator.h"

// The default chart generator: one face chart for every GP of every
// surfacic or custom rep, in list order and, within a rep, GP order.
//
// The charts may be built on several threads; whatever their number, the
// collection, the trace lines, the GPs' reference counts and what an
// exception leaves are those of building them one after another on the
// caller's thread.
class KorVisFaceChartGenerator : public KorVisChartGenerator {
 public:
  KorVisFaceChartGenerator();
  ~KorVisFaceChartGenerator() override;

  // S_OK; E_INVALIDARG for a surfacic rep that still needs edit mode (the
  // collection keeps the charts made so far) or a rep of any other kind (the
  // collection is emptied). Stops at the list's first null entry.
  HRESULT GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) override;

  // Threads that build the charts of one call, the caller's included: 0 (the
  // default) for one per hardware thread, 1 for the caller's thread alone.
  // E_INVALIDARG for a negative count, the count set staying.
  HRESULT SetThreadCount(int count);
  int GetThreadCount() const;

 private:
  HRESULT GenerateOnOneThread(const list<Kor3DRep>& reps, KorVisChartCollection& collection);
  HRESULT GenerateOnThreads(const list<Kor3DRep>& reps, KorVisChartCollection& collection, int threads);

  int threadCount;
};
