#pragma once

#include <string>

// The check every model path passes before a reader opens it.
class KorInputPath {
 public:
  // Throws KorInputError naming `path` unless it names a regular file (a
  // symbolic link to one is fine): a missing file, a symbolic link loop, a
  // directory, a FIFO, a socket or a device is refused before anything opens
  // it, so that no reader blocks on a FIFO or aborts on a filesystem error.
  static void CheckRegularFile(const std::string& path);
};
