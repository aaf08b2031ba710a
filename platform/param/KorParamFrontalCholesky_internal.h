#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/param/KorParamLinearSolver_internal.h"

// Supernodal multifrontal Cholesky factorization A = L L^H of a sparse
// symmetric (Hermitian) positive definite matrix, in the order of
// korparam::EliminationOrder. Columns whose rows below coincide, or nearly
// so, are eliminated together in one dense front by BLAS and LAPACK, which
// is where the flops go on large meshes. Unlike a general LU it keeps only
// L and, for complex matrices, needs half the flops and memory.
// Scalar: double or std::complex<double>.
template <class Scalar>
class KorParamFrontalCholesky final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;

  // Analyses the pattern when it differs from the last one, then factors.
  // False when the matrix is not positive definite.
  bool Factorize(const Matrix& lower) override;
  bool Solve(const Dense& rhs, Dense& solution) override;

  // Multiply-adds of the last factorization's dense steps (a complex one as
  // one), as the analysis counts them.
  double Flops() const { return flops_; }

 private:
  // The supernodes and their fronts' rows from the pattern.
  void Analyse(const Matrix& lower);
  bool SamePattern(const Matrix& lower) const;
  // The lower triangle's pattern in the elimination order: column starts and rows.
  void PermutedPattern(const Matrix& lower, std::vector<int>& start, std::vector<int>& rows);
  // Front s: assembles, factors its columns and leaves its update on the stack.
  bool FactorFront(int s, Scalar* stack, std::vector<std::size_t>& updateAt, std::size_t& top, std::vector<int>& local);

  int n_ = 0;
  bool factorized_ = false;
  double flops_ = 0.0;
  std::vector<int> outer_, inner_;
  // newOf_[i]: the position of unknown i in the elimination order.
  std::vector<int> newOf_;
  // Where each stored entry of the matrix goes among permuted_ (its
  // conjugate when ~where is stored, that is the entry moved above the diagonal).
  std::vector<int> where_;
  std::vector<int> permutedStart_, permutedRows_;
  std::vector<Scalar> permuted_;
  // Supernode s: columns [first_[s], first_[s + 1]), front rows
  // frontRows_[rowStart_[s] .. rowStart_[s + 1]) (its own columns first),
  // factor block of rows x columns at factorAt_[s], children childStart_/children_.
  std::vector<int> first_, rowStart_, frontRows_, childStart_, children_;
  std::vector<std::size_t> factorAt_;
  std::size_t factorSize_ = 0, stackSize_ = 0;
  std::unique_ptr<double[]> factor_;
};

extern template class KorParamFrontalCholesky<double>;
extern template class KorParamFrontalCholesky<std::complex<double>>;
