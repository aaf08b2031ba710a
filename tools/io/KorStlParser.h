#pragma once

#include <string>
#include <string_view>

#include "tools/io/KorRawMesh.h"

// Reads STL, ASCII (one part per solid) and binary (one part): three
// vertices per facet, unwelded; the facet normals are dropped, since
// exporters fill them carelessly, and regenerated from the triangles.
class KorStlParser {
 public:
  // Throws KorInputError at the first fault, with the line in ASCII files.
  static KorRawMesh ParseAscii(std::string_view text, const std::string& path);
  static KorRawMesh ParseBinary(std::string_view bytes, const std::string& path);
};
