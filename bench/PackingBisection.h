#pragma once

// The timing loop that the packing benchmarks share: one whole bisection over
// the square ratio (8 steps of SetSquareRatio and Pack, as the unwrapper runs
// them at tolerance 0.01) per iteration, on one generated set of charts.
// Counters: the efficiency of the placement the bisection leaves (what the
// unwrapper writes), the best efficiency among the steps that fit, the ratio
// it ends at, and the charts placed per second.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "charts/KorVisChartCollection.h"
#include "tests/support/RectangleSets.h"
#include "unwrap/KorVisChartPacker.h"

namespace korvis_bench {

// Times whole bisections of `packer` over charts it already holds; `count`
// is their number, for the rate.
inline void TimeBisection(benchmark::State& state, KorVisChartPacker& packer, std::size_t count) {
  // The first Pack may sort the collection once; every later bisection only
  // packs, as in an unwrap.
  packer.SetSquareRatio(2.0f);
  packer.Pack();

  korvis_test::BisectionOutcome outcome{};
  for (auto _ : state) {
    outcome = korvis_test::RunBisection(packer);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetComplexityN(static_cast<int64_t>(count));
  state.counters["efficiency"] = packer.GetPackingEfficiency();
  state.counters["best_fit"] = outcome.bestFitEfficiency;
  state.counters["ratio"] = outcome.ratio;
  state.counters["charts_per_s"] =
      benchmark::Counter(static_cast<double>(count) * outcome.steps, benchmark::Counter::kIsIterationInvariantRate);
}

template <class Packer>
void PackingBisection(benchmark::State& state, korvis_test::SetKind kind, unsigned seed) {
  const auto count = static_cast<std::size_t>(state.range(0));
  KorVisChartCollection collection;
  korvis_test::AppendRectCharts(collection, korvis_test::MakeSizes(kind, count, seed));
  Packer packer(&collection);
  packer.SetSpacing(0.0f);
  TimeBisection(state, packer, count);
}

}  // namespace korvis_bench
