#pragma once

#include <string>

// Bounds the nesting of parenthesised lists in a STEP file before a parser
// that descends them recursively sees it. Strings ('...', with '' inside)
// and comments (/* ... */) are skipped; the file is read in pieces, so that
// the check costs a pass at disk speed and no memory.
class KorStepNestingCheck {
 public:
  // Far deeper than the entities of real STEP files nest.
  static constexpr int kMaximumDepth = 100;

  // Throws KorInputError ("FILE:LINE: ...") at the first list nested deeper
  // than kMaximumDepth, or when the file cannot be read.
  static void Check(const std::string& path);
};
