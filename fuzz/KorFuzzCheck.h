#pragma once

#include <string>

// Where a harness reports a broken invariant. The handler must not return:
// the fuzz executables abort (libFuzzer then keeps the input), the replay
// test throws so that the failing file is named.
using KorFuzzFailureHandler = void (*)(const char* target, const std::string& message);

// Installs `handler` (null: print to stderr and abort); returns the previous.
KorFuzzFailureHandler KorFuzzSetFailureHandler(KorFuzzFailureHandler handler);

[[noreturn]] void KorFuzzFail(const char* target, const std::string& message);

// Reports `message` for `target` unless `condition` holds. A macro, so that
// the message is only put together for a failure: the checks run on every
// input, and the message may name what exists only then.
#define KOR_FUZZ_EXPECT(condition, target, message)     \
  do {                                                  \
    if (!(condition)) KorFuzzFail((target), (message)); \
  } while (false)
