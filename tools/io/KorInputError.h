#pragma once

#include <stdexcept>
#include <string>

// A model file that cannot be read: missing, unreadable or malformed. The
// message names the file, and the line where the format has lines.
class KorInputError : public std::runtime_error {
 public:
  KorInputError(const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason), path_(path) {}
  KorInputError(const std::string& path, long long line, const std::string& reason)
      : std::runtime_error(path + ":" + std::to_string(line) + ": " + reason), path_(path), line_(line) {}

  const std::string& Path() const { return path_; }
  // 0 when the failure has no line.
  long long Line() const { return line_; }

 private:
  std::string path_;
  long long line_ = 0;
};
