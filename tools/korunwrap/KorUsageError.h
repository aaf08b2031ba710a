#pragma once

#include <stdexcept>
#include <string>

// Wrong use of the command line: a one-line reason, exit code 2.
class KorUsageError : public std::invalid_argument {
 public:
  explicit KorUsageError(const std::string& reason) : std::invalid_argument(reason) {}
};
