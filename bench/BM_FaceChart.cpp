// The construction of one face chart: the mesh topology, the
// parameterization operator (or the planar projection when it fails) and
// the local coordinates, on faces of about 100 to 20,000 triangles of each
// kind of the mixed models.

#include <benchmark/benchmark.h>

#include "bench/MixedFaces.h"
#include "charts/KorVisFaceChart.h"

namespace {

// range(0): the face kind of korvis_bench::KindFace; range(1): about how
// many triangles.
void BM_FaceChart(benchmark::State& state) {
  const auto face = korvis_bench::SizedFace(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const auto triangles = static_cast<double>(face->GetFaceGeometry().triangles.size() / 3);
  for (auto _ : state) {
    KorVisFaceChart chart(face.get());
    if (chart.GetVertexCount() == 0) state.SkipWithError("empty chart");
    benchmark::DoNotOptimize(chart.GetArea());
  }
  state.counters["triangles"] = triangles;
  state.counters["time_per_triangle"] =
      benchmark::Counter(triangles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FaceSizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"kind", "triangles"});
  for (int kind = 0; kind < korvis_bench::kMixedFaceKinds; ++kind)
    for (int triangles : {100, 1000, 2000, 10000, 20000}) bench->Args({kind, triangles});
  bench->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FaceChart)->Apply(FaceSizes);

}  // namespace

BENCHMARK_MAIN();
