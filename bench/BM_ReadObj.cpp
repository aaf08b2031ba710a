// Reading a large OBJ as the tool does (--faces parts: one face per group),
// on the mixed model written to a temporary file once per size: one group
// per face, or all faces in one part (a scan's file).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/MixedModelObj.h"
#include "tools/io/KorMeshReader.h"

namespace {

// A temporary OBJ of the mixed model, removed when the object goes.
class MixedObjFile {
 public:
  MixedObjFile(int faceCount, bool groups) {
    char name[] = "/tmp/bm-read-obj-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    path_ = name;
    std::FILE* file = fdopen(fd, "wb");
    korvis_bench::MixedObjCounts counts;
    if (file == nullptr || !korvis_bench::WriteMixedObj(faceCount, file, counts, groups) || std::fclose(file) != 0)
      std::abort();
    triangles_ = counts.triangles;
  }
  ~MixedObjFile() { std::remove(path_.c_str()); }
  MixedObjFile(const MixedObjFile&) = delete;
  MixedObjFile& operator=(const MixedObjFile&) = delete;

  const std::string& Path() const { return path_; }
  long long Triangles() const { return triangles_; }

 private:
  std::string path_;
  long long triangles_ = 0;
};

void BM_ReadObj(benchmark::State& state) {
  const MixedObjFile file(static_cast<int>(state.range(0)), state.range(1) != 0);
  const KorMeshReader reader;
  for (auto _ : state) {
    const KorModel model = reader.Read(file.Path());
    benchmark::DoNotOptimize(model.faces.data());
  }
  state.counters["triangles"] = static_cast<double>(file.Triangles());
  state.SetItemsProcessed(state.iterations() * file.Triangles());
}
BENCHMARK(BM_ReadObj)
    ->ArgNames({"faces", "groups"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
