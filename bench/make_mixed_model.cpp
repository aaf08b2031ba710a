// Writes the benchmarks' mixed CAD-like model as an OBJ file with one group
// per face, for measuring the korunwrap tool on large inputs.
// Usage: make-mixed-model <face count> <output.obj>
// 10,000 faces give 968,000 triangles in a file of about 60 MB.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/MixedFaces.h"

namespace {

void Put(std::string& out, float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out += ' ';
  out.append(text, end);
}

void Put(std::string& out, long long value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

}  // namespace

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
  std::string out = "# mixed CAD-like model: " + std::to_string(faceCount) + " faces\n";
  long long base = 1, triangles = 0;
  for (int k = 0; k < faceCount; ++k) {
    const auto face = korvis_bench::MixedFace(k);
    const Kor3DFaceGP::Geometry& geometry = face->GetFaceGeometry();
    out += "g face_" + std::to_string(k) + '\n';
    for (std::size_t v = 0; v < geometry.vertices.size(); v += 3) {
      out += 'v';
      for (std::size_t c = 0; c < 3; ++c) Put(out, geometry.vertices[v + c]);
      out += '\n';
    }
    for (std::size_t v = 0; v < geometry.normals.size(); v += 3) {
      out += "vn";
      for (std::size_t c = 0; c < 3; ++c) Put(out, geometry.normals[v + c]);
      out += '\n';
    }
    for (std::size_t t = 0; t < geometry.triangles.size(); t += 3) {
      out += 'f';
      for (std::size_t c = 0; c < 3; ++c) {
        out += ' ';
        Put(out, base + geometry.triangles[t + c]);
        out += "//";
        Put(out, base + geometry.triangles[t + c]);
      }
      out += '\n';
    }
    base += static_cast<long long>(geometry.vertices.size() / 3);
    triangles += static_cast<long long>(geometry.triangles.size() / 3);
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), file);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), file);
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "make-mixed-model: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %d faces, %lld vertices, %lld triangles\n", argv[2], faceCount, base - 1, triangles);
  return 0;
}
