#pragma once

#include <string>
#include <string_view>

#include "tools/io/KorRawMesh.h"

// Reads PLY, ASCII and binary of either byte order: one part of all its
// vertices (x, y, z and, when all three are there, nx, ny, nz), its faces'
// polygons triangulated and its triangle strips unrolled; other elements and
// properties are skipped. Every count is checked against the bytes the file
// has left before anything is allocated for it, every vertex index against
// the vertex count, every list against the end of the body.
class KorPlyParser {
 public:
  // Throws KorInputError at the first fault, with the line in the header and
  // in an ASCII body.
  static KorRawMesh Parse(std::string_view text, const std::string& path);
};
