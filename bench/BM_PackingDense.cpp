// The maximal-rectangles packer against the shelf packer on the same
// generated sets (uniform, log-normal, near-square, a few huge among many
// tiny, and uniform and log-normal with whole-unit heights; 10 to 100,000
// charts): time per whole 8-step bisection, and as
// counters the efficiency of the placement the bisection leaves (what the
// unwrapper writes) and the best efficiency among the steps that fit.

#include <benchmark/benchmark.h>

#include <memory>

#include "charts/KorVisChartCollection.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "tests/support/RectangleSets.h"

namespace {

using korvis_test::SetKind;

template <class Packer>
void BM_Bisection(benchmark::State& state, SetKind kind) {
  const auto count = static_cast<std::size_t>(state.range(0));
  KorVisChartCollection collection;
  korvis_test::AppendRectCharts(collection, korvis_test::MakeSizes(kind, count, 11));
  Packer packer(&collection);
  packer.SetSpacing(0.0f);

  korvis_test::BisectionOutcome outcome{};
  for (auto _ : state) {
    outcome = korvis_test::RunBisection(packer);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetComplexityN(state.range(0));
  state.counters["efficiency"] = packer.GetPackingEfficiency();
  state.counters["best_fit"] = outcome.bestFitEfficiency;
  state.counters["ratio"] = outcome.ratio;
}

void BM_Shelf(benchmark::State& state, SetKind kind) { BM_Bisection<KorVisBBoxChartPacker>(state, kind); }
void BM_MaxRects(benchmark::State& state, SetKind kind) { BM_Bisection<KorVisMaxRectsChartPacker>(state, kind); }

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
