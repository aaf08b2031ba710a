// The shape packer on the faces of generated CAD-like models (1,000 and
// 10,000 faces of about 100 triangles each, bench/MixedFaces.h), one whole
// 8-step bisection per iteration, as the unwrapper runs it, at 1024 texels
// with a gap of 4; beside it the dense packer on the same charts with the
// tool's spacing for that gap. Counters: the coverage of the placement the
// bisection leaves (the charts' own area in the square, read from the
// written coordinates) and the usual packing counters.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "bench/MixedFaces.h"
#include "bench/PackingBisection.h"
#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChart.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "packing/KorVisShapeChartPacker.h"
#include "platform/vis/KorVisMeshServices.h"

namespace {

constexpr int kResolution = 1024;
constexpr float kPaddingTexels = 4.0f;

struct Model {
  std::vector<KorRef<Kor3DFaceGP>> faces;
  KorVisChartCollection charts;
  double surfaceArea = 0.0;
};

std::unique_ptr<Model> MakeModel(int faceCount) {
  auto model = std::make_unique<Model>();
  for (int k = 0; k < faceCount; ++k) {
    model->faces.push_back(korvis_bench::MixedFace(k));
    auto* chart = new KorVisFaceChart(model->faces.back().get());
    model->charts.Append(chart);
  }
  return model;
}

// The written charts' own area in the unit square.
double Coverage(const Model& model) {
  double area = 0.0;
  for (const auto& face : model.faces) {
    const std::vector<float>& uv = face->GetTextureCoordinates();
    const auto& triangles = face->GetFaceGeometry().triangles;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const float* a = &uv[3 * static_cast<std::size_t>(triangles[t])];
      const float* b = &uv[3 * static_cast<std::size_t>(triangles[t + 1])];
      const float* c = &uv[3 * static_cast<std::size_t>(triangles[t + 2])];
      area += 0.5 *
              std::fabs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
    }
  }
  return area;
}

void Finish(benchmark::State& state, KorVisChartPacker& packer, const Model& model) {
  if (packer.SetGlobalTextureCoordinatesOnCharts() < 0) state.SkipWithError("writing failed");
  state.counters["coverage"] = Coverage(model);
}

void BM_Shape(benchmark::State& state) {
  const auto model = MakeModel(static_cast<int>(state.range(0)));
  KorVisShapeChartPacker packer(&model->charts);
  packer.SetResolution(kResolution);
  packer.SetPadding(kPaddingTexels);
  korvis_bench::TimeBisection(state, packer, model->faces.size());
  Finish(state, packer, *model);
}

void BM_Dense(benchmark::State& state) {
  const auto model = MakeModel(static_cast<int>(state.range(0)));
  KorVisMaxRectsChartPacker packer(&model->charts);
  // The tool's spacing for a gap in pixels: pixels / size × 1.2 × sqrt(area).
  packer.SetSpacing(kPaddingTexels / kResolution * 1.2f * std::sqrt(model->charts.GetTotalArea()));
  korvis_bench::TimeBisection(state, packer, model->faces.size());
  Finish(state, packer, *model);
}

BENCHMARK(BM_Shape)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
