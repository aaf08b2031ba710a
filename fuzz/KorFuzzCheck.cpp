/*
 * Sends each broken invariant to one replaceable handler shared by the whole process, and aborts
 * if that handler returns.
 */
#include "fuzz/KorFuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace {

void AbortWithMessage(const char* target, const std::string& message) {
  std::fprintf(stderr, "%s: invariant broken: %s\n", target, message.c_str());
  std::abort();
}

// Set on first use, so the handler is ready even during static initialization.
KorFuzzFailureHandler& CurrentHandler() {
  static KorFuzzFailureHandler handler = &AbortWithMessage;
  return handler;
}

}  // namespace

KorFuzzFailureHandler KorFuzzSetFailureHandler(KorFuzzFailureHandler handler) {
  const KorFuzzFailureHandler previous = CurrentHandler();
  CurrentHandler() = handler != nullptr ? handler : &AbortWithMessage;
  return previous;
}

// A throwing handler leaves before the abort, which keeps [[noreturn]] true.
void KorFuzzFail(const char* target, const std::string& message) {
  CurrentHandler()(target, message);
  // A handler that returned anyway must not let the harness run on.
  std::abort();
}
