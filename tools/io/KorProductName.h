#pragma once

#include <string>

// The names of a product tree's nodes and faces as the outputs carry them:
// "ASSEMBLY/BOLT:2/face 7". Names from the file are cleaned rather than
// refused, the same way on every run, so that any model can be written into
// OBJ, MTL and JSON lines.
class KorProductName {
 public:
  // Longest cleaned name in bytes: a deep tree's paths stay well within
  // what the outputs and the reader channel carry.
  static constexpr std::size_t kLongestName = 255;

  // `raw` (UTF-8 as the file gives it) fit to be a step of a path: every
  // byte that does not begin a valid UTF-8 sequence, every control character
  // (line breaks and tabs included) and every '/' (the path's separator)
  // becomes '_'; spaces at either end are dropped; the name is cut to
  // kLongestName bytes at a character's boundary; an empty name becomes
  // "unnamed".
  static std::string Clean(const std::string& raw);
  // "NAME:N", the Nth placed instance of a product named NAME among its
  // siblings (N from 1).
  static std::string Instance(const std::string& name, int number);
  // "PATH/face N", the part's face N (from 0) placed at PATH.
  static std::string Face(const std::string& path, int number);
};
