// A whole Unwrap with the module's default generator and packer on generated
// CAD-like models: planar faces with and without holes, cylindrical and
// free-form faces, about 100 triangles each.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/vis/KorSurfacicRep.h"
#include "tests/support/CadLikeModels.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using korvis_test::Vec3;

KorRef<Kor3DFaceGP> MixedFace(int k) {
  const double x = (k % 100) * 3.0, y = (k / 100) * 3.0, size = 1.0 + (k % 7) * 0.25;
  switch (k % 4) {
    case 0:
      return korvis_test::GridFace(
          7, 7, [=](double s, double t) { return Vec3{x + size * s, y + size * t, 0}; },
          [](double, double) { return Vec3{0, 0, 1}; }, true);
    case 1:
      return korvis_test::SquareWithHole(size, size / 4, 0, true, 12, 4);
    case 2:
      return korvis_test::CylinderSide(x, y, size / 3, 0, size, false, 0, 2 * korvis_test::kPi, 12, 4);
    default:
      return korvis_test::GridFace(
          7, 7,
          [=](double s, double t) {
            return Vec3{x + size * s, y + size * t, 0.3 * size * std::sin(3 * s) * std::cos(2 * t)};
          },
          [](double, double) { return Vec3{0, 0, 1}; }, false);
  }
}

void BM_UnwrapMixedFaces(benchmark::State& state) {
  const int faceCount = static_cast<int>(state.range(0));
  std::vector<KorRef<Kor3DFaceGP>> faces;
  KorSurfacicRep rep;
  size_t triangles = 0;
  for (int k = 0; k < faceCount; ++k) {
    faces.push_back(MixedFace(k));
    triangles += faces.back()->GetFaceGeometry().triangles.size() / 3;
    rep.AddGP(faces.back().get());
  }
  list<Kor3DRep> reps;
  reps.Append(&rep);
  for (auto _ : state) {
    KorVisRepUnwrapper unwrapper;
    if (unwrapper.Unwrap(reps, 0.01f, 0.01f) != S_OK) state.SkipWithError("unwrap failed");
  }
  state.counters["faces"] = faceCount;
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["triangles_per_second"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
  state.SetComplexityN(static_cast<int64_t>(triangles));
}

BENCHMARK(BM_UnwrapMixedFaces)->Arg(100)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
