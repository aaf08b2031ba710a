// Flattening speed: whole faces through the operator, and the linear solvers
// of the conformal map compared on one mesh.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/param/KorParamConformalMap_internal.h"
#include "platform/param/KorParamEmbedding_internal.h"
#include "platform/param/KorParamMesh.h"
#include "platform/param/KorParamOperator.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;

int RunOperator(TestMesh& mesh) {
  KorParamOperator op(mesh.triangles.data(), nullptr, mesh.coords.data(), mesh.TriangleCount(), mesh.VertexCount(), 1);
  return op.Run(nullptr);
}

void BM_FlattenDisk(benchmark::State& state) {
  TestMesh mesh = korvis_test::Disk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (RunOperator(mesh) != 0) state.SkipWithError("flattening failed");
  }
  state.counters["triangles"] = mesh.TriangleCount();
}
BENCHMARK(BM_FlattenDisk)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 10,000 faces of about 100 triangles, as a CAD model brings them.
void BM_FlattenManySmallFaces(benchmark::State& state) {
  std::vector<TestMesh> faces = {korvis_test::Disk(100), korvis_test::CylinderStrip(10, 5),
                                 korvis_test::Hemisphere(7), korvis_test::Saddle(7)};
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i)
      if (RunOperator(faces[i % faces.size()]) != 0) state.SkipWithError("flattening failed");
  }
}
BENCHMARK(BM_FlattenManySmallFaces)->Unit(benchmark::kMillisecond);

// The conformal map alone, with each linear solver (range 1: the method).
void BM_ConformalMapSolver(benchmark::State& state) {
  const TestMesh mesh = korvis_test::Disk(static_cast<int>(state.range(0)));
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  const auto method = static_cast<KorParamLinearSolver::Method>(state.range(1));
  for (auto _ : state) {
    const KorParamConformalMap map(cleaned.Components().front(), method);
    if (!map.Succeeded()) state.SkipWithError("solve failed");
  }
}
void SolverArguments(benchmark::internal::Benchmark* b) {
  using M = KorParamLinearSolver::Method;
  // Dense only where it is meant for; conjugate gradients need minutes beyond 10k.
  for (int size : {100, 10000, 100000})
    for (M m : {M::Dense, M::SimplicialLdlt, M::SimplicialLdltMetis, M::Supernodal, M::ConjugateGradient}) {
      if ((m == M::Dense && size > 100) || (m == M::ConjugateGradient && size > 10000)) continue;
      b->Args({size, static_cast<int>(m)});
    }
  for (M m : {M::SimplicialLdltMetis, M::Supernodal}) b->Args({1000000, static_cast<int>(m)});
}
BENCHMARK(BM_ConformalMapSolver)->Apply(SolverArguments)->Unit(benchmark::kMillisecond);

// The fallback embedding on its own.
void BM_Embedding(benchmark::State& state) {
  const TestMesh mesh = korvis_test::Disk(static_cast<int>(state.range(0)));
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  for (auto _ : state) {
    const KorParamEmbedding embedding(cleaned.Components().front());
    if (!embedding.Succeeded()) state.SkipWithError("solve failed");
  }
}
BENCHMARK(BM_Embedding)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
