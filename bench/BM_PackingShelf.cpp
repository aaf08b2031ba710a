// Cost of the shelf packer over one whole bisection (8 steps of SetSquareRatio
// and Pack, as the unwrapper runs them at tolerance 0.01) on sets of 1,000 to
// 100,000 charts of mixed sizes.

#include <benchmark/benchmark.h>

#include "bench/PackingBisection.h"
#include "packing/KorVisBBoxChartPacker.h"

namespace {

using korvis_test::SetKind;

void BM_ShelfBisection(benchmark::State& state, SetKind kind) {
  korvis_bench::PackingBisection<KorVisBBoxChartPacker>(state, kind, 7);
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
