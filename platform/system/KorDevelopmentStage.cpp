/*
 * Keeps one process-wide flag, 0 or 1, in an atomic that is seeded from the environment on first
 * use; later changes to the variable go unnoticed.
 */
#include "platform/system/KorDevelopmentStage.h"

#include <atomic>
#include <cstdlib>

namespace {

int InitialStage() {
  const char* value = std::getenv("KOR_DEVELOPMENT_STAGE");
  return value != nullptr && std::atoi(value) != 0 ? 1 : 0;
}

std::atomic<int>& Stage() {
  static std::atomic<int> stage{InitialStage()};
  return stage;
}

}  // namespace

int KorDevelopmentStage(int /*stage*/) { return Stage().load(); }

int KorSetDevelopmentStage(int allowed) { return Stage().exchange(allowed != 0 ? 1 : 0); }
