#include "fuzz/KorFuzzTargets.h"
int KorFuzzUnwrap(const std::uint8_t*, std::size_t) { return 0; }
