#pragma once

#include <memory>

#include "platform/param/KorParamLinearSolver_internal.h"

namespace korparam {

// Sparse symmetric positive definite solvers on the multifrontal method
// (MUMPS, sequential). MUMPS has no Hermitian mode, so the Hermitian one
// completes the matrix and factors it as a general complex LU.
std::unique_ptr<KorParamLinearSolver> CreateMultifrontalSolver();
std::unique_ptr<KorParamHermitianSolver> CreateMultifrontalHermitianSolver();

}  // namespace korparam
