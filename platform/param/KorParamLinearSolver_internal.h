#pragma once

#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <complex>
#include <memory>

// The ways a system can be solved, shared by the real and the Hermitian solvers.
class KorParamSolverChoice {
 public:
  // How the system is solved. Automatic picks by size: dense for a few dozen
  // unknowns (no set-up cost), simplicial LDLT up to a few thousand, our own
  // supernodal multifrontal Cholesky above, whose dense steps outrun the
  // column-by-column ones. MUMPS's LU (Multifrontal) and CHOLMOD's
  // supernodal Cholesky (Supernodal, in builds that have it) stay on request.
  enum class Method {
    Automatic,
    Dense,
    SimplicialLdlt,
    SimplicialLdltMetis,
    Supernodal,
    ConjugateGradient,
    Multifrontal,
    FrontalCholesky
  };

  // The method Automatic stands for with `unknowns` real unknowns (a complex
  // unknown counts as two).
  static Method ChooseMethod(int unknowns);

  // False for Supernodal in a build without CHOLMOD; Create then gives
  // Automatic's choice instead.
  static bool IsAvailable(Method method);
};

// Solves symmetric (Hermitian) positive definite sparse systems, one
// factorization for any number of right-hand sides. The flattening methods
// see only this interface, so the factorization can change without touching
// them. Scalar: double or std::complex<double>.
template <class Scalar>
class KorParamSolverOf : public KorParamSolverChoice {
 public:
  // Column-major; only the lower triangle (row >= column) is read.
  using Matrix = Eigen::SparseMatrix<Scalar>;
  // One column per right-hand side.
  using Dense = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>;

  virtual ~KorParamSolverOf();

  // False when the matrix is not positive definite or the method failed.
  virtual bool Factorize(const Matrix& lower) = 0;

  // `solution` may hold a first guess of the right shape (used by iterative
  // methods). False on failure or when the solution is not finite.
  virtual bool Solve(const Dense& rhs, Dense& solution) = 0;

  // A solver for a system of `unknowns` unknowns.
  static std::unique_ptr<KorParamSolverOf> Create(Method method, int unknowns);
};

using KorParamLinearSolver = KorParamSolverOf<double>;
using KorParamHermitianSolver = KorParamSolverOf<std::complex<double>>;

extern template class KorParamSolverOf<double>;
extern template class KorParamSolverOf<std::complex<double>>;
