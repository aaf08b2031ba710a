#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>

#include "charts/KorVisMeshTopology.h"
#include "tests/support/SimpleFaces.h"

namespace {

// Builds the topology of one face per iteration: the host's triangulation,
// one triangle object per triangle and the neighbour pass.
void TimeConstruction(benchmark::State& state, Kor3DFaceGP::Geometry geometry) {
  const int triangles = static_cast<int>(geometry.triangles.size() / 3);
  const korvis_test::FaceRef face = korvis_test::FaceRef::Adopt(new Kor3DFaceGP(std::move(geometry)));
  for (auto _ : state) {
    KorVisMeshTopology topology(face.get());
    benchmark::DoNotOptimize(topology.GetTriangleCount());
  }
  state.SetItemsProcessed(state.iterations() * triangles);
  state.counters["time_per_triangle"] = benchmark::Counter(
      static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A flat grid face.
void BM_MeshTopologyGrid(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  TimeConstruction(state, korvis_test::GridGeometry(columns, rows));
}

BENCHMARK(BM_MeshTopologyGrid)
    ->Args({100, 50})    // 10k triangles
    ->Args({250, 200})   // 100k triangles
    ->Args({1000, 500})  // 1M triangles
    ->Unit(benchmark::kMillisecond);

// The same grids with their triangles in random order: no locality left for
// the edge lookup to profit from.
void BM_MeshTopologyShuffledGrid(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  Kor3DFaceGP::Geometry geometry = korvis_test::GridGeometry(columns, rows);
  const int triangles = 2 * columns * rows;
  std::mt19937 random(1);
  for (int t = triangles - 1; t > 0; --t) {
    const int other = static_cast<int>(random() % static_cast<unsigned>(t + 1));
    std::swap_ranges(geometry.triangles.begin() + 3 * t, geometry.triangles.begin() + 3 * t + 3,
                     geometry.triangles.begin() + 3 * other);
  }
  TimeConstruction(state, std::move(geometry));
}

BENCHMARK(BM_MeshTopologyShuffledGrid)
    ->Args({100, 50})    // 10k triangles
    ->Args({250, 200})   // 100k triangles
    ->Args({1000, 500})  // 1M triangles
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
