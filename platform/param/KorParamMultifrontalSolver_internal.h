#pragma once

#include <memory>

#include "platform/param/KorParamLinearSolver_internal.h"

namespace korparam {

// Sparse symmetric positive definite solvers on the multifrontal method
// (MUMPS, sequential). The Hermitian one solves the equivalent real system
// of twice the size, each unknown's real and imaginary parts side by side.
std::unique_ptr<KorParamLinearSolver> CreateMultifrontalSolver();
std::unique_ptr<KorParamHermitianSolver> CreateMultifrontalHermitianSolver();

}  // namespace korparam
