#pragma once

#include <sys/types.h>

#include <cstddef>

// The host calls that put outputs on disk. Tests replace one of them to make
// it fail at a chosen point (a disk that fills at byte N, a rename refused, a
// signal between two renames); everything else uses the host's own.
struct KorOutputCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);

  // The calls in use. Replace members only while no output is written.
  static KorOutputCalls& Current();
  // The host's own calls.
  static KorOutputCalls Host();
};
