// Painting the atlas picture as the tool does: a 20 x 20 grid of charts,
// each a slightly sheared 30 x 30 grid of vertices (1,682 triangles,
// 672,800 in all), with the spacing rectangles and the packing square, as
// PNG and as SVG at two sizes.

#include <benchmark/benchmark.h>

#include <sstream>

#include "tools/atlas/KorAtlasPainter.h"

namespace {

KorModel ChartGrid() {
  constexpr int kCharts = 20, kSide = 30;
  KorModel model;
  for (int c = 0; c < kCharts * kCharts; ++c) {
    KorModelFace face;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        face.positions.insert(face.positions.end(), {double(i), double(j), 0.0});
        face.normals.insert(face.normals.end(), {0.0f, 0.0f, 1.0f});
        const double u = (c % kCharts + 0.05 + 0.9 * i / (kSide - 1.0) + 0.01 * (j % 3)) / kCharts;
        const double v = (c / kCharts + 0.05 + 0.9 * j / (kSide - 1.0)) / kCharts;
        face.uvs.insert(face.uvs.end(), {static_cast<float>(u), static_cast<float>(v)});
      }
    for (int j = 0; j + 1 < kSide; ++j)
      for (int i = 0; i + 1 < kSide; ++i) {
        const int a = j * kSide + i;
        face.triangles.insert(face.triangles.end(), {a, a + 1, a + kSide + 1, a, a + kSide + 1, a + kSide});
      }
    model.faces.push_back(std::move(face));
  }
  return model;
}

void BM_AtlasPicture(benchmark::State& state) {
  static const KorModel model = ChartGrid();
  KorAtlasPaintOptions options;
  options.size = static_cast<int>(state.range(0));
  options.squareSide = 1.0;
  options.halfSpacing = 0.002;
  const KorAtlasPainter painter(options);
  const bool svg = state.range(1) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    if (svg)
      painter.WriteSvg({&model}, out);
    else
      painter.WritePng({&model}, out);
    bytes = static_cast<std::size_t>(out.tellp());
  }
  state.SetLabel(svg ? "svg" : "png");
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AtlasPicture)
    ->ArgsProduct({{1024, 4096}, {0, 1}})
    ->ArgNames({"size", "svg"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
