#pragma once

// Model files crafted as an attacker or a broken exporter would make them,
// each of which once crashed, hung or fooled the tool, and the part of the
// message it must now be refused with. Large ones are generated here rather
// than kept in the tree.

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/KorToolTestFiles.h"

namespace kortool_test {

struct HostileModel {
  const char* name;
  // The extension its content calls for.
  const char* extension;
  std::string bytes;
  // Must appear in the error message.
  const char* message;
  // Files the model refers to, written beside it: "../secret.txt" lands in
  // the parent of the model's folder; a name ending in "|fifo" becomes a
  // FIFO.
  std::vector<std::string> companions = {};
  // False for content with no mark of its own (binary STL): refused as
  // unknown when its name does not say what it is.
  bool marked = true;
};

inline void PrintTo(const HostileModel& model, std::ostream* os) { *os << model.name; }

inline void AppendLittle32(std::string& bytes, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
}

inline void AppendFloat(std::string& bytes, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  AppendLittle32(bytes, bits);
}

// A binary PLY of `vertices` declared vertices and one declared face whose
// list is `count` then the given indices (int32); `bodyVertices` vertices
// are actually written.
inline std::string BinaryPly(int vertices, int bodyVertices, std::uint8_t count,
                             const std::vector<std::int32_t>& indices) {
  std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
                    "property list uchar int vertex_indices\nend_header\n";
  for (int v = 0; v < bodyVertices; ++v)
    for (float c : {float(v % 2), float(v / 2), 0.0f}) AppendFloat(ply, c);
  ply += static_cast<char>(count);
  for (std::int32_t index : indices) AppendLittle32(ply, static_cast<std::uint32_t>(index));
  return ply;
}

inline std::string GltfWith(const std::string& members) { return R"({"asset":{"version":"2.0"},)" + members + "}"; }

// A glTF of one triangle whose buffer is `uri` (36 bytes of positions).
inline std::string GltfBuffer(const std::string& uri) {
  return GltfWith(R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
                  R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                  R"("buffers":[{"byteLength":36,"uri":")" +
                  uri +
                  R"("}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
                  R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}])");
}

inline std::string NodeChain(int depth) {
  std::string nodes;
  for (int n = 0; n < depth; ++n)
    nodes += (n ? "," : "") + (n + 1 < depth ? R"({"children":[)" + std::to_string(n + 1) + "]}" : std::string("{}"));
  return GltfWith(R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + nodes + "]");
}

// A star of `corners` corners: concave everywhere, one polygon.
inline std::string StarObj(int corners) {
  std::string obj;
  for (int k = 0; k < corners; ++k) {
    const double angle = 2 * M_PI * k / corners, radius = k % 2 ? 1.0 : 0.5;
    obj += "v " + std::to_string(radius * std::cos(angle)) + " " + std::to_string(radius * std::sin(angle)) + " 0\n";
  }
  obj += "f";
  for (int k = 1; k <= corners; ++k) obj += " " + std::to_string(k);
  return obj + "\n";
}

inline std::vector<HostileModel> HostileModels() {
  const std::string ply3 =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  std::string stlTruncated(80, ' ');
  AppendLittle32(stlTruncated, 1000);
  stlTruncated += std::string(50, '\0');
  return {
      {"PlyIndexOutOfRange", ".ply", BinaryPly(3, 3, 3, {0, 1, 7}), "vertex index 7 is outside 0..2"},
      {"PlyNegativeIndex", ".ply", BinaryPly(3, 3, 3, {0, -1, 2}), "vertex index -1 is outside 0..2"},
      {"PlyListPastTheBody", ".ply", BinaryPly(3, 3, 200, {0, 1, 2}), "runs past the end of the file"},
      {"PlyTruncatedBody", ".ply", BinaryPly(3, 3, 3, {0, 1, 2}).substr(0, BinaryPly(0, 0, 0, {}).size() + 30),
       "'vertex' elements, more than the"},
      {"PlyCountBeyondTheFile", ".ply", BinaryPly(700000000, 3, 3, {0, 1, 2}), "more than the"},
      {"OffFormFeed", ".off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\f7\n", ":6: a control character"},
      {"OffCarriageReturn", ".off", "OFF\n3 1 0\n0 0 0\r1\n1 0 0\n0 1 0\n3 0 1 2\n", ":3: a carriage return"},
      {"OffNul", ".off", std::string("OFF\n3 1 0\n0 0 0\n1 0 0\0\n0 1 0\n3 0 1 2\n", 35), ":4: the line holds a NUL"},
      {"PlyBlankLine", ".ply", ply3 + "0 0 0\n\n1 0 0\n0 1 0\n3 0 1 2\n", ":11: blank line"},
      {"ConcaveHugePolygon", ".obj", StarObj(100000), ":100001: a polygon of 100000 corners that is not convex"},
      {"GltfNestedDeep", ".gltf", GltfWith(R"("extras":)" + std::string(175585, '[') + std::string(175585, ']')),
       "nests its JSON more than"},
      {"GltfNodeChain", ".gltf", NodeChain(17434), "nests its nodes more than"},
      {"GltfNodeCycle", ".gltf",
       GltfWith(R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"children":[1]},{"children":[2]},{"children":[1]}])"),
       "more than one parent"},
      {"GltfBufferOutsideItsFolder",
       ".gltf",
       GltfBuffer("../secret.txt"),
       "buffer 0 URI '../secret.txt' leads out of the model's folder",
       {"../secret.txt"}},
      {"GltfBufferAbsolute", ".gltf", GltfBuffer("/etc/passwd"), "URI '/etc/passwd' is not a file inside"},
      {"GltfBufferEncodedDots",
       ".gltf",
       GltfBuffer("%2e%2e/secret.txt"),
       "leads out of the model's folder",
       {"../secret.txt"}},
      {"GltfBufferFifo", ".gltf", GltfBuffer("pipe.bin"), "URI 'pipe.bin' is not a regular file", {"pipe.bin|fifo"}},
      {"GltfAccessorPastItsBuffer", ".gltf",
       GltfWith(R"("buffers":[{"byteLength":12,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAA"}],)"
                R"("bufferViews":[{"buffer":0,"byteLength":12}],)"
                R"("accessors":[{"bufferView":0,"componentType":5126,"count":1000,"type":"VEC3"}])"),
       "accessor 0 runs past the end of buffer view 0"},
      {"StepNestedDeep", ".step",
       "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT(''," + std::string(65581, '(') +
           std::string(65581, ')') + ");\nENDSEC;\nEND-ISO-10303-21;\n",
       ":5: nests its lists more than"},
      {"StlTruncated", ".stl", stlTruncated, "announces 1000 triangles but holds only 1", {}, false},
      {"Collada", ".dae", "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"></COLLADA>\n", "is in no format"},
      {"ThreeDs", ".3ds", std::string("\x4d\x4d\x10\x00\x00\x00\x02\x00\x0a\x00\x00\x00\x03\x00\x00\x00", 16),
       "is in no format"},
  };
}

// Writes `model` as `folder`/`file` with its companions.
inline void WriteHostileModel(const HostileModel& model, const std::filesystem::path& folder, const std::string& file) {
  std::filesystem::create_directories(folder);
  WriteText((folder / file).string(), model.bytes);
  for (const std::string& companion : model.companions) {
    const std::size_t bar = companion.find('|');
    const std::filesystem::path path = folder / companion.substr(0, bar);
    if (bar != std::string::npos)
      mkfifo(path.c_str(), 0600);
    else
      WriteText(path.string(), std::string(36, '\0'));
  }
}

// The names a hostile model is tried under: its own extension, none, one
// that says text, and one of another format.
inline std::vector<std::string> HostileNames(const HostileModel& model) {
  const std::string wrong = std::string(model.extension) == ".obj" ? ".ply" : ".obj";
  return {std::string("model") + model.extension, "model", "model.txt", "model" + wrong};
}

}  // namespace kortool_test
