#pragma once

#include <string>

// Checks a text mesh file (OBJ, OFF, ASCII PLY) line by line before the
// general reader sees it, so that a malformed file is refused with the line
// at fault: numbers that do not parse or are not finite, faces with fewer
// than 3 corners or naming vertices that do not exist, counts that the body
// does not meet. Other formats, and binary PLY or OFF, pass unchecked.
class KorTextMeshCheck {
 public:
  // True for the extensions checked (.obj, .off, .ply), in any letter case.
  static bool Handles(const std::string& path);

  // Throws KorInputError (with the line) for the first fault found.
  static void Check(const std::string& path);
};
