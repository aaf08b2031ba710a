#pragma once

#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <memory>

// Solves symmetric positive definite sparse systems, one factorization for
// any number of right-hand sides. The flattening methods see only this
// interface, so the factorization can change without touching them.
class KorParamLinearSolver {
 public:
  // How the system is solved. Automatic picks by size: dense below a few
  // hundred unknowns (no set-up cost), simplicial LDLT up to some tens of
  // thousands, supernodal Cholesky (CHOLMOD) above.
  enum class Method { Automatic, Dense, SimplicialLdlt, SimplicialLdltMetis, Supernodal, ConjugateGradient };

  // Column-major; only the lower triangle (row >= column) is read.
  using Matrix = Eigen::SparseMatrix<double>;

  virtual ~KorParamLinearSolver();

  // False when the matrix is not positive definite or the method failed.
  virtual bool Factorize(const Matrix& lower) = 0;

  // One column per right-hand side. `solution` may hold a first guess of the
  // right shape (used by iterative methods). False on failure or when the
  // solution is not finite.
  virtual bool Solve(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& solution) = 0;

  // A solver for a system of `unknowns` unknowns.
  static std::unique_ptr<KorParamLinearSolver> Create(Method method, int unknowns);

  // The method Automatic stands for at this size.
  static Method ChooseMethod(int unknowns);
};
