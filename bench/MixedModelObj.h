#pragma once

// The mixed model of the benchmarks as OBJ text, one group per face, the way
// make-mixed-model writes it and the reading benchmark reads it.

#include <charconv>
#include <cstdio>
#include <string>

#include "bench/MixedFaces.h"

namespace korvis_bench {

struct MixedObjCounts {
  long long vertices = 0;
  long long triangles = 0;
};

// Appends faces [0, faceCount) to `file` in pieces of about a megabyte, so
// that a model of millions of triangles never sits in memory as text.
// Without `groups`, the faces are one part of the file. False when writing
// fails.
inline bool WriteMixedObj(int faceCount, std::FILE* file, MixedObjCounts& counts, bool groups = true) {
  const auto put = [](std::string& out, auto value) {
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  };
  std::string out = "# mixed CAD-like model: " + std::to_string(faceCount) + " faces\n";
  long long base = 1;
  for (int k = 0; k < faceCount; ++k) {
    const auto face = MixedFace(k);
    const Kor3DFaceGP::Geometry& geometry = face->GetFaceGeometry();
    if (groups) out += "g face_" + std::to_string(k) + '\n';
    for (std::size_t v = 0; v < geometry.vertices.size(); v += 3) {
      out += 'v';
      for (std::size_t c = 0; c < 3; ++c) out += ' ', put(out, geometry.vertices[v + c]);
      out += '\n';
    }
    for (std::size_t v = 0; v < geometry.normals.size(); v += 3) {
      out += "vn";
      for (std::size_t c = 0; c < 3; ++c) out += ' ', put(out, geometry.normals[v + c]);
      out += '\n';
    }
    for (std::size_t t = 0; t < geometry.triangles.size(); t += 3) {
      out += 'f';
      for (std::size_t c = 0; c < 3; ++c) {
        out += ' ';
        put(out, base + geometry.triangles[t + c]);
        out += "//";
        put(out, base + geometry.triangles[t + c]);
      }
      out += '\n';
    }
    base += static_cast<long long>(geometry.vertices.size() / 3);
    counts.triangles += static_cast<long long>(geometry.triangles.size() / 3);
    if (out.size() > (1u << 20)) {
      if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) return false;
      out.clear();
    }
  }
  counts.vertices = base - 1;
  return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

}  // namespace korvis_bench
