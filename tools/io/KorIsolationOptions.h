#pragma once

// Limits of a model reader run in a process of its own (KorIsolatedReader).
struct KorIsolationOptions {
  // The memory budget: a floor, a share per hardware thread (each thread of
  // the mesher maps a stack and a malloc arena) and 4 bytes per byte of the
  // file (OpenCASCADE's bottle sample needs about 500 MB with 15 threads).
  static constexpr long long kMemoryFloorMegabytes = 1024;
  static constexpr long long kMemoryPerThreadMegabytes = 64;
  static constexpr long long kMemoryPerFileByte = 4;
  static constexpr double kDefaultSeconds = 600.0;

  // Off: the reader runs in the calling process, unguarded (for fuzzing,
  // where the crash is the point, and for callers that cannot start
  // processes).
  bool enabled = true;
  // Seconds the reader may take before it is killed; 0 takes the environment
  // variable KORUNWRAP_READ_SECONDS, or else kDefaultSeconds.
  double seconds = 0.0;
  // Memory the reader may map, in MB; 0 takes KORUNWRAP_READ_MEMORY_MB, or
  // else the budget above. Not applied under AddressSanitizer, which maps
  // terabytes of shadow memory.
  long long memoryMegabytes = 0;
};
