// The libFuzzer entry of one target; KOR_FUZZ_ENTRY names its function.
#include "fuzz/KorFuzzTargets.h"

#ifndef KOR_FUZZ_ENTRY
#error "KOR_FUZZ_ENTRY must name the target's entry function"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return KOR_FUZZ_ENTRY(data, size); }
