#pragma once

#include <memory>

#include "platform/param/KorParamLinearSolver_internal.h"

namespace korparam {

// Supernodal Cholesky (CHOLMOD), only in builds with KORVIS_WITH_CHOLMOD:
// CHOLMOD's supernodal module is GPL, so the default build leaves it out.
template <class Scalar>
std::unique_ptr<KorParamSolverOf<Scalar>> CreateSupernodalSolver();

}  // namespace korparam
