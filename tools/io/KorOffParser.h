#pragma once

#include <string>
#include <string_view>

#include "tools/io/KorRawMesh.h"

// Reads OFF text (OFF, COFF, NOFF, CNOFF headers; the counts on the header's
// line or the next): one part of all its vertices, its polygons of any
// corner count triangulated. One vertex or face per line, values separated
// by blanks and tabs; '#' starts a comment. Colours are ignored.
class KorOffParser {
 public:
  // Throws KorInputError ("FILE:LINE: ...") at the first fault.
  static KorRawMesh Parse(std::string_view text, const std::string& path);
};
