/*
 * Holds a per-thread work allowance that guard objects set and restore; queries read it without
 * using it up.
 */
#include "platform/param/KorParamRelaxationBudget_internal.h"

#include <algorithm>

namespace {

// Negative: no budget on this thread.
thread_local long long currentWork = -1;

}  // namespace

KorParamRelaxationBudget::KorParamRelaxationBudget(long long work) : previous_(currentWork) {
  // A negative argument becomes 0, since below zero means unlimited.
  currentWork = std::max(work, 0LL);
}

KorParamRelaxationBudget::~KorParamRelaxationBudget() { currentWork = previous_; }

int KorParamRelaxationBudget::Steps(int triangles, int steps) {
  if (currentWork < 0) return steps;
  // Rounds down: 1000 over 300 triangles gives 3 steps, 200 gives none.
  const long long affordable = currentWork / std::max(triangles, 1);
  return static_cast<int>(std::min<long long>(steps, affordable));
}

bool KorParamRelaxationBudget::RelaxesNothing() { return currentWork == 0; }
