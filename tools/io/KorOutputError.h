#pragma once

#include <stdexcept>
#include <string>

// An output that cannot be written (directory missing, disk full, rename
// refused). The message names the file.
class KorOutputError : public std::runtime_error {
 public:
  KorOutputError(const std::string& path, const std::string& reason) : std::runtime_error(path + ": " + reason) {}
};
