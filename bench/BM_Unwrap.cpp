// A whole Unwrap with the module's default generator and packer on generated
// CAD-like models of 100 to 20,000 faces of about 100 triangles each: planar faces
// with and without holes, cylindrical faces, free-form faces with and
// without holes. The model is built before the timed loop. The sizes run on
// the caller's thread alone; the 10,000 faces run again on 1 to 15 threads.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/MixedFaces.h"
#include "platform/vis/KorSurfacicRep.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

// An Unwrap of range(0) faces with the charts built on `threads` threads.
void UnwrapMixedFaces(benchmark::State& state, int threads) {
  const int faceCount = static_cast<int>(state.range(0));
  std::vector<KorRef<Kor3DFaceGP>> faces;
  faces.reserve(static_cast<std::size_t>(faceCount));
  KorSurfacicRep rep;
  std::size_t triangles = 0;
  for (int k = 0; k < faceCount; ++k) {
    faces.push_back(korvis_bench::MixedFace(k));
    triangles += faces.back()->GetFaceGeometry().triangles.size() / 3;
    rep.AddGP(faces.back().get());
  }
  list<Kor3DRep> reps;
  reps.Append(&rep);
  for (auto _ : state) {
    KorVisRepUnwrapper unwrapper;
    unwrapper.SetThreadCount(threads);
    if (unwrapper.Unwrap(reps, 0.01f, 0.01f) != S_OK) state.SkipWithError("unwrap failed");
  }
  state.counters["faces"] = faceCount;
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["triangles_per_second"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["time_per_triangle"] = benchmark::Counter(
      static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<int64_t>(triangles));
}

void BM_UnwrapMixedFaces(benchmark::State& state) { UnwrapMixedFaces(state, 1); }

void BM_UnwrapMixedFacesThreads(benchmark::State& state) { UnwrapMixedFaces(state, static_cast<int>(state.range(1))); }

// 1,000 faces are 97k triangles, 10,000 faces 0.97M; each size but the first
// has its double to read the growth from.
BENCHMARK(BM_UnwrapMixedFaces)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Wall time: the caller's thread waits for the others. The CPU column is
// the whole process's: the threads' time together, which stays near one
// thread's where they do not get in each other's way.
BENCHMARK(BM_UnwrapMixedFacesThreads)
    ->ArgNames({"faces", "threads"})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 4})
    ->Args({10000, 8})
    ->Args({10000, 15})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
