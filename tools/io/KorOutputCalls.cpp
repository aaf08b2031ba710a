/*
 * Keeps one process-wide table of output calls, filled from the host at first use.
 */
#include "tools/io/KorOutputCalls.h"

#include <unistd.h>

#include <cstdio>

KorOutputCalls KorOutputCalls::Host() { return {&::write, &::fsync, &std::rename}; }

KorOutputCalls& KorOutputCalls::Current() {
  static KorOutputCalls calls = Host();
  return calls;
}
