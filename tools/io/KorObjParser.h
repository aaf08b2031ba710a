#pragma once

#include <string>
#include <string_view>

#include "tools/io/KorRawMesh.h"

// Reads OBJ text: every group or object, and within one every change of
// material, starts a part; each part numbers the distinct v/vt/vn triples
// its faces name. Polygons are triangulated; points, lines, free-form
// geometry and material libraries are ignored (no other file is opened).
// Vertex references may be negative (relative to the last one defined) but
// must name an item defined before the face.
class KorObjParser {
 public:
  // Throws KorInputError ("FILE:LINE: ...") at the first fault.
  static KorRawMesh Parse(std::string_view text, const std::string& path);
};
