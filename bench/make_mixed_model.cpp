// Writes the benchmarks' mixed CAD-like model as an OBJ file with one group
// per face, for measuring the korunwrap tool on large inputs.
// Usage: make-mixed-model <face count> <output.obj>
// 10,000 faces give 968,000 triangles in a file of about 60 MB.

#include <cstdio>
#include <cstdlib>

#include "bench/MixedModelObj.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-mixed-model <face count> <output.obj>\n");
    return 2;
  }
  const int faceCount = std::atoi(argv[1]);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (faceCount <= 0 || file == nullptr) {
    std::fprintf(stderr, "make-mixed-model: bad face count or cannot write %s\n", argv[2]);
    return 1;
  }
  korvis_bench::MixedObjCounts counts;
  const bool written = korvis_bench::WriteMixedObj(faceCount, file, counts);
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "make-mixed-model: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %d faces, %lld vertices, %lld triangles\n", argv[2], faceCount, counts.vertices, counts.triangles);
  return 0;
}
