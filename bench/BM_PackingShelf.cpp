// Cost of the shelf packer over one whole bisection (8 steps of SetSquareRatio
// and Pack, as the unwrapper runs them at tolerance 0.01) on sets of 1,000 to
// 100,000 charts of mixed sizes.

#include <benchmark/benchmark.h>

#include "charts/KorVisChartCollection.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "tests/support/RectangleSets.h"

namespace {

using korvis_test::SetKind;

void BM_ShelfBisection(benchmark::State& state, SetKind kind) {
  const auto count = static_cast<std::size_t>(state.range(0));
  KorVisChartCollection collection;
  korvis_test::AppendRectCharts(collection, korvis_test::MakeSizes(kind, count, 7));
  KorVisBBoxChartPacker packer(&collection);
  packer.SetSpacing(0.0f);
  // The first Pack sorts the collection once; every later bisection only packs.
  packer.SetSquareRatio(2.0f);
  packer.Pack();

  korvis_test::BisectionOutcome outcome{};
  for (auto _ : state) {
    outcome = korvis_test::RunBisection(packer);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetComplexityN(state.range(0));
  state.counters["efficiency"] = packer.GetPackingEfficiency();
  state.counters["ratio"] = outcome.ratio;
  state.counters["charts_per_s"] =
      benchmark::Counter(static_cast<double>(count) * 8.0, benchmark::Counter::kIsIterationInvariantRate);
}

void ShelfSizes(benchmark::internal::Benchmark* bench) {
  bench->RangeMultiplier(10)
      ->Range(1000, 100000)
      ->Arg(3000)
      ->Arg(30000)
      ->Complexity(benchmark::oN)
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ShelfBisection, uniform, SetKind::Uniform)->Apply(ShelfSizes);
BENCHMARK_CAPTURE(BM_ShelfBisection, lognormal, SetKind::LogNormal)->Apply(ShelfSizes);
BENCHMARK_CAPTURE(BM_ShelfBisection, nearsquare, SetKind::NearSquare)->Apply(ShelfSizes);
BENCHMARK_CAPTURE(BM_ShelfBisection, hugetiny, SetKind::HugeAndTiny)->Apply(ShelfSizes);

}  // namespace

BENCHMARK_MAIN();
