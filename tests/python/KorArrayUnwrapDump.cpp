// Writes the plain-array entry point's per-corner coordinates of an OFF mesh
// to stdout as raw floats, for the Python tests to compare to the bit.
// Usage: KorArrayUnwrapDump MESH.off shelf|dense|shape

#include <cstdio>
#include <cstring>

#include "tests/support/OffReader.h"
#include "unwrap/KorVisArrayUnwrapper.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MESH.off shelf|dense|shape\n", argv[0]);
    return 2;
  }
  const korvis_test::TestMesh mesh = korvis_test::ReadOff(argv[1]);
  KorVisArrayOptions options;
  if (std::strcmp(argv[2], "shelf") == 0)
    options.packer = KorVisArrayOptions::Packer::Shelf;
  else if (std::strcmp(argv[2], "shape") == 0)
    options.packer = KorVisArrayOptions::Packer::Shape;
  const KorVisArrayResult result = KorVisArrayUnwrapper(options).Unwrap(mesh.Positions(), mesh.triangles);
  if (!result.Ok()) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
  }
  const std::size_t written = std::fwrite(result.uvs.data(), sizeof(float), result.uvs.size(), stdout);
  return written == result.uvs.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
