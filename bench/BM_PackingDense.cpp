// The maximal-rectangles packer against the shelf packer on the same
// generated sets (uniform, log-normal, near-square, a few huge among many
// tiny, and uniform and log-normal with whole-unit heights; 10 to 100,000
// charts): time per whole 8-step bisection, and as
// counters the efficiency of the placement the bisection leaves (what the
// unwrapper writes) and the best efficiency among the steps that fit.

#include <benchmark/benchmark.h>

#include "bench/PackingBisection.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"

namespace {

using korvis_test::SetKind;

void BM_Shelf(benchmark::State& state, SetKind kind) {
  korvis_bench::PackingBisection<KorVisBBoxChartPacker>(state, kind, 11);
}
void BM_MaxRects(benchmark::State& state, SetKind kind) {
  korvis_bench::PackingBisection<KorVisMaxRectsChartPacker>(state, kind, 11);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Shelf, uniform, SetKind::Uniform)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_MaxRects, uniform, SetKind::Uniform)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Shelf, lognormal, SetKind::LogNormal)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_MaxRects, lognormal, SetKind::LogNormal)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Shelf, nearsquare, SetKind::NearSquare)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_MaxRects, nearsquare, SetKind::NearSquare)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Shelf, hugetiny, SetKind::HugeAndTiny)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_MaxRects, hugetiny, SetKind::HugeAndTiny)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Shelf, uniformwhole, SetKind::UniformWhole)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_MaxRects, uniformwhole, SetKind::UniformWhole)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Shelf, lognormalwhole, SetKind::LogNormalWhole)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_MaxRects, lognormalwhole, SetKind::LogNormalWhole)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
