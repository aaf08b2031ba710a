#include <benchmark/benchmark.h>

#include "charts/KorVisMeshTopology.h"
#include "tests/support/SimpleFaces.h"

namespace {

// Construction of the topology of a flat grid face: the host's triangulation,
// one triangle object per triangle and the neighbour pass.
void BM_MeshTopologyGrid(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  const korvis_test::FaceRef face =
      korvis_test::FaceRef::Adopt(new Kor3DFaceGP(korvis_test::GridGeometry(columns, rows)));
  const int triangles = 2 * columns * rows;
  for (auto _ : state) {
    KorVisMeshTopology topology(face.get());
    benchmark::DoNotOptimize(topology.GetTriangleCount());
  }
  state.SetItemsProcessed(state.iterations() * triangles);
  state.counters["time_per_triangle"] = benchmark::Counter(
      static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MeshTopologyGrid)
    ->Args({100, 50})    // 10k triangles
    ->Args({250, 200})   // 100k triangles
    ->Args({1000, 500})  // 1M triangles
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
