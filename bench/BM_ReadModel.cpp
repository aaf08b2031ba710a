// What reading a model in the reader process costs beside reading it in the
// calling process: the bracket STEP and a small OBJ, each both ways.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/io/KorModelReader.h"

namespace {

const std::string kBracket = std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step";
const std::string kTerrain = std::string(KORVIS_SOURCE_DIR) + "/examples/terrain-patch.obj";

void ReadModel(benchmark::State& state, const std::string& path, bool isolated) {
  KorModelReadOptions options;
  options.isolation.enabled = isolated;
  for (auto _ : state) {
    const KorModel model = KorModelReader(options).Read(path);
    benchmark::DoNotOptimize(model.faces.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(ReadModel, BracketStepInProcess, kBracket, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadModel, BracketStepInReaderProcess, kBracket, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadModel, TerrainObjInProcess, kTerrain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadModel, TerrainObjInReaderProcess, kTerrain, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
