#pragma once

#include <string>
#include <string_view>

// Checks a glTF 2.0 file (JSON or GLB) for everything the general importer
// would trust, before it sees the file: JSON nesting depth, every index into
// the file's arrays, the node graph (a forest, of bounded depth), accessors
// and buffer views within their buffers, and buffer and image URIs that name
// only regular files inside the model's folder (data: URIs are fine).
class KorGltfCheck {
 public:
  // Deeper JSON than any exporter writes is refused before it is parsed.
  static constexpr int kMaximumJsonDepth = 64;
  static constexpr int kMaximumNodeDepth = 1000;

  // `bytes` is the whole file `path`; `binary` for GLB. Throws KorInputError
  // naming the file, and the URI where one is at fault.
  static void Check(const std::string& path, std::string_view bytes, bool binary);
};
