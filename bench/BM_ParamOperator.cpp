// Flattening speed: whole faces through the operator, and the linear solvers
// of the conformal map compared on one mesh.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/param/KorParamConformalMap_internal.h"
#include "platform/param/KorParamEmbedding_internal.h"
#include "platform/param/KorParamMesh_internal.h"
#include "platform/param/KorParamOperator.h"
#include "platform/param/KorParamQuality.h"
#include "platform/param/KorParamRelaxationBudget_internal.h"
#include "tests/support/OffReader.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;

// Each call builds a fresh operator, so construction and the solve are both inside the time of
// every benchmark that goes through here. The result is that of Run, where 0 means success.
int RunOperator(TestMesh& mesh) {
  KorParamOperator op(mesh.triangles.data(), nullptr, mesh.coords.data(), mesh.TriangleCount(), mesh.VertexCount(), 1);
  return op.Run(nullptr);
}

void BM_FlattenDisk(benchmark::State& state) {
  // The mesh is generated once, before the timed loop, and reused by every iteration. The argument
  // is only the size asked for, and the counter below reports the triangles the mesh really has.
  TestMesh mesh = korvis_test::Disk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (RunOperator(mesh) != 0) state.SkipWithError("flattening failed");
  }
  state.counters["triangles"] = mesh.TriangleCount();
}
BENCHMARK(BM_FlattenDisk)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 10,000 faces of about 100 triangles, as a CAD model brings them.
void BM_FlattenManySmallFaces(benchmark::State& state) {
  std::vector<TestMesh> faces = {korvis_test::Disk(100), korvis_test::CylinderStrip(10, 5), korvis_test::Hemisphere(7),
                                 korvis_test::Saddle(7)};
  for (auto _ : state) {
    // One iteration is all 10,000 runs, so the reported time is for the whole set and not for one
    // face. Taking i modulo the four shapes runs each of them 2,500 times.
    for (int i = 0; i < 10000; ++i)
      if (RunOperator(faces[i % faces.size()]) != 0) state.SkipWithError("flattening failed");
  }
}
BENCHMARK(BM_FlattenManySmallFaces)->Unit(benchmark::kMillisecond);

// Trial flattenings as the face splitter asks for them most: the first map
// alone (a relaxation budget of 0) of curved faces of about range(0)
// triangles. The counter gives seconds per triangle.
void BM_FlattenFirstMap(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  // Solves 2 * side * side = triangles for the side, rounded down: 100 gives 7 (98), 400 gives 14
  // (392) and 1600 gives 28 (1568). The lower bound of 2 matters only for sizes below those
  // registered.
  const int side = std::max(2, static_cast<int>(std::sqrt(triangles / 2.0)));
  std::vector<TestMesh> faces = {korvis_test::Disk(triangles), korvis_test::Hemisphere(side),
                                 korvis_test::Saddle(side)};
  long long total = 0;
  // The shapes only approximate the requested size, so the per-triangle counter divides by the
  // real sum over the three faces, which is what one iteration flattens.
  for (const TestMesh& face : faces) total += face.TriangleCount();
  // Nothing receives this object as an argument, so it can act only by being alive. It has to stay
  // a named variable declared ahead of the loop; a temporary would be gone before the first run.
  const KorParamRelaxationBudget none(0);
  for (auto _ : state) {
    for (TestMesh& face : faces)
      if (RunOperator(face) != 0) state.SkipWithError("flattening failed");
  }
  // The rate multiplies the total by the iteration count and divides by the elapsed time, and the
  // inversion turns that into time per triangle: 300 triangles over 1,000 iterations in 0.3 s give
  // 1e-6 s.
  state.counters["per_triangle"] = benchmark::Counter(
      static_cast<double>(total), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlattenFirstMap)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

// The meshes from outside the project, with the quality of their charts as counters.
void BM_FlattenSharedMesh(benchmark::State& state, const char* file) {
  TestMesh mesh = korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/" + file);
  // A mesh without triangles is taken as a file that could not be read, and the case ends with an
  // error before anything is timed.
  if (mesh.TriangleCount() == 0) {
    state.SkipWithError("mesh not found");
    return;
  }
  std::vector<double> uv(2 * static_cast<std::size_t>(mesh.VertexCount()));
  for (auto _ : state) {
    // Built here and not through RunOperator, because the operator must still exist after Run for
    // its coordinates to be read. That read-out is part of the measured time.
    KorParamOperator op(mesh.triangles.data(), nullptr, mesh.coords.data(), mesh.TriangleCount(), mesh.VertexCount(),
                        1);
    if (op.Run(nullptr) != 0) {
      state.SkipWithError("flattening failed");
      return;
    }
    for (int v = 0; v < mesh.VertexCount(); ++v) op.GetUVforVertex(v, uv[2 * v], uv[2 * v + 1]);
  }
  // The quality is measured after the loop, outside the timing, on the coordinates the last
  // iteration left in uv.
  const KorParamQuality q(mesh.coords.data(), mesh.triangles.data(), mesh.TriangleCount(), uv.data(),
                          mesh.VertexCount());
  state.counters["angle_mean"] = q.GetMeanAngleDistortion();
  state.counters["angle_max"] = q.GetMaxAngleDistortion();
  state.counters["area"] = q.GetAreaDistortion();
  state.counters["fill"] = q.GetBoundingBoxFill();
  state.counters["flips"] = q.GetFlippedTriangles();
  state.counters["overlaps"] = static_cast<double>(q.GetOverlappingPairs());
}
BENCHMARK_CAPTURE(BM_FlattenSharedMesh, nefertiti, "nefertiti.off")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlattenSharedMesh, plane, "plane.off")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlattenSharedMesh, patch_01, "patch-01.off")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlattenSharedMesh, three_peaks, "three_peaks.off")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlattenSharedMesh, mech_holes_shark, "mech-holes-shark.off")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlattenSharedMesh, cylinder_locally_refined, "cylinder_locally_refined.off")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlattenSharedMesh, ALSTOM_TEST4, "ALSTOM_TEST4.off")->Unit(benchmark::kMillisecond);

// The conformal map alone, with each linear solver (range 1: the method).
void BM_ConformalMapSolver(benchmark::State& state) {
  const TestMesh mesh = korvis_test::Disk(static_cast<int>(state.range(0)));
  // Preparing the mesh stays outside the loop, so only the constructor of the map, which does the
  // solve, is timed.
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
  for (int size : {100, 3000, 10000, 100000})
    for (M m : {M::Dense, M::SimplicialLdlt, M::SimplicialLdltMetis, M::Supernodal, M::Multifrontal, M::FrontalCholesky,
                M::ConjugateGradient}) {
      // At 100 triangles all seven methods are candidates, at 3,000 and 10,000 six, and at 100,000
      // five.
      if ((m == M::Dense && size > 100) || (m == M::ConjugateGradient && size > 10000)) continue;
      if (KorParamLinearSolver::IsAvailable(m)) b->Args({size, static_cast<int>(m)});
    }
  for (M m : {M::SimplicialLdltMetis, M::Supernodal, M::Multifrontal, M::FrontalCholesky})
    if (KorParamLinearSolver::IsAvailable(m)) b->Args({1000000, static_cast<int>(m)});
}
BENCHMARK(BM_ConformalMapSolver)->Apply(SolverArguments)->Unit(benchmark::kMillisecond);

// The fallback embedding on its own.
void BM_Embedding(benchmark::State& state) {
  const TestMesh mesh = korvis_test::Disk(static_cast<int>(state.range(0)));
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  for (auto _ : state) {
    // Uses the same disks and the same preparation as the solver benchmark, so its times at 10,000
    // and 100,000 can be set beside those of the conformal map.
    const KorParamEmbedding embedding(cleaned.Components().front());
    if (!embedding.Succeeded()) state.SkipWithError("solve failed");
  }
}
BENCHMARK(BM_Embedding)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
