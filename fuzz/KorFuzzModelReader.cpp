#include "fuzz/KorFuzzTargets.h"
int KorFuzzModelReader(const std::uint8_t*, std::size_t) { return 0; }
