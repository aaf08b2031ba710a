#include "platform/param/KorParamLinearSolver_internal.h"

// Eigen's METIS support reports through std::cerr without including it.
#include <iostream>

#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/MetisSupport>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/param/KorParamFrontalCholesky_internal.h"
#include "platform/param/KorParamMultifrontalSolver_internal.h"
#ifdef KORVIS_WITH_CHOLMOD
#include "platform/param/KorParamSupernodalSolver_internal.h"
#endif

namespace {

template <class Scalar>
class DenseSolver final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;
  bool Factorize(const Matrix& lower) override {
    Dense full = Dense(lower);
    llt_.compute(full.template selfadjointView<Eigen::Lower>());
    return llt_.info() == Eigen::Success;
  }
  bool Solve(const Dense& rhs, Dense& solution) override {
    solution = llt_.solve(rhs);
    return solution.allFinite();
  }

 private:
  Eigen::LLT<Dense> llt_;
};

// The sparsity pattern of the compressed matrix last analysed: a matrix of
// the same pattern (the steps of an iteration) is only factored again.
class KeptPattern {
 public:
  template <class Matrix>
  bool Matches(const Matrix& m) const {
    return static_cast<std::size_t>(m.outerSize()) + 1 == outer_.size() &&
           static_cast<std::size_t>(m.nonZeros()) == inner_.size() &&
           std::equal(outer_.begin(), outer_.end(), m.outerIndexPtr()) &&
           std::equal(inner_.begin(), inner_.end(), m.innerIndexPtr());
  }
  template <class Matrix>
  void Keep(const Matrix& m) {
    outer_.assign(m.outerIndexPtr(), m.outerIndexPtr() + m.outerSize() + 1);
    inner_.assign(m.innerIndexPtr(), m.innerIndexPtr() + m.nonZeros());
  }

 private:
  std::vector<int> outer_, inner_;
};

// Any of Eigen's direct sparse factorizations with the analyzePattern /
// factorize / solve / info set. A matrix of the pattern last analysed (the
// steps of an iteration) is only factored again.
template <class Scalar, class Factorization>
class DirectSolver final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;
  bool Factorize(const Matrix& lower) override {
    if (!lower.isCompressed()) {
      Matrix compressed = lower;
      compressed.makeCompressed();
      return Factorize(compressed);
    }
    if (!pattern_.Matches(lower)) {
      factorization_.analyzePattern(lower);
      pattern_.Keep(lower);
    }
    factorization_.factorize(lower);
    return factorization_.info() == Eigen::Success;
  }
  bool Solve(const Dense& rhs, Dense& solution) override {
    solution = factorization_.solve(rhs);
    return factorization_.info() == Eigen::Success && solution.allFinite();
  }

 private:
  Factorization factorization_;
  KeptPattern pattern_;
};

// Eigen's simplicial LDLT, with its ordering and its copies done here once.
// Handed the lower triangle, Eigen copies it into the permuted upper one in
// the analysis and again in the factorization, and builds the pattern it
// orders as A + A^T from yet another full copy. Here the pattern comes
// straight from the lower triangle, the upper one is built once per
// factorization and factored where it lies, and both right-hand sides of a
// solve go through the factor together. Every value is computed by the same
// operations in the same order as Eigen's, so the factors and solutions
// agree with its to the last bit. `Ordered`: AMD's fill-reducing ordering,
// else none.
template <class Scalar, bool Ordered>
class SimplicialSolver final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;
  bool Factorize(const Matrix& lower) override {
    if (!lower.isCompressed()) {
      Matrix compressed = lower;
      compressed.makeCompressed();
      return Factorize(compressed);
    }
    const bool samePattern = pattern_.Matches(lower);
    if (!samePattern) {
      pattern_.Keep(lower);
      if constexpr (Ordered) Order(lower);
    }
    upper_.resize(lower.rows(), lower.cols());
    if constexpr (Ordered)
      upper_.template selfadjointView<Eigen::Upper>() = lower.template selfadjointView<Eigen::Lower>().twistedBy(p_);
    else
      upper_.template selfadjointView<Eigen::Upper>() = lower.template selfadjointView<Eigen::Lower>();
    if (!samePattern) factorization_.AnalyzeUpper(upper_);
    factorization_.factorize(upper_);
    return factorization_.info() == Eigen::Success;
  }

  bool Solve(const Dense& rhs, Dense& solution) override {
    if (factorization_.info() != Eigen::Success) return false;
    if constexpr (Ordered)
      solution = p_ * rhs;
    else
      solution = rhs;
    const Matrix& factor = factorization_.matrixL().nestedExpression();
    if (factor.nonZeros() > 0) SolveLower(factor, solution);
    if (factorization_.vectorD().size() > 0) solution = factorization_.vectorD().asDiagonal().inverse() * solution;
    if (factor.nonZeros() > 0) SolveUpper(factor, solution);
    if constexpr (Ordered) solution = pInverse_ * solution;
    return solution.allFinite();
  }

 private:
  using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>;

  // AMD on the full symmetric pattern, each column's rows ascending as the
  // lower triangle's are: what Eigen builds as A + A^T, without values.
  void Order(const Matrix& lower) {
    const int n = static_cast<int>(lower.cols());
    const int* outer = lower.outerIndexPtr();
    const int* inner = lower.innerIndexPtr();
    Eigen::SparseMatrix<Scalar, Eigen::ColMajor, int> pattern(n, n);
    std::vector<int> count(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j)
      for (int e = outer[j]; e < outer[j + 1]; ++e) {
        const int i = inner[e];
        if (i < j) continue;
        ++count[static_cast<std::size_t>(i)];
        if (i > j) ++count[static_cast<std::size_t>(j)];
      }
    int* start = pattern.outerIndexPtr();
    start[0] = 0;
    for (int j = 0; j < n; ++j) start[j + 1] = start[j] + count[static_cast<std::size_t>(j)];
    pattern.resizeNonZeros(start[n]);
    int* rows = pattern.innerIndexPtr();
    for (int j = 0; j < n; ++j) count[static_cast<std::size_t>(j)] = start[j];
    for (int j = 0; j < n; ++j)
      for (int e = outer[j]; e < outer[j + 1]; ++e) {
        const int i = inner[e];
        if (i < j) continue;
        rows[count[static_cast<std::size_t>(i)]++] = j;
        if (i > j) rows[count[static_cast<std::size_t>(j)]++] = i;
      }
    Eigen::internal::minimum_degree_ordering(pattern, pInverse_);
    if (pInverse_.size() > 0)
      p_ = pInverse_.inverse();
    else
      p_.resize(0);
  }

  // L x = b in place, L of unit diagonal stored below it, column by column
  // (Eigen's column-major forward substitution, for each right-hand side;
  // two of them share each pass over the factor).
  static void SolveLower(const Matrix& factor, Dense& x) {
    const int* outer = factor.outerIndexPtr();
    const int* inner = factor.innerIndexPtr();
    const Scalar* value = factor.valuePtr();
    const Eigen::Index n = factor.cols();
    Eigen::Index c = 0;
    for (; c + 1 < x.cols(); c += 2) {
      Scalar* x0 = &x(0, c);
      Scalar* x1 = &x(0, c + 1);
      for (Eigen::Index i = 0; i < n; ++i) {
        const Scalar t0 = x0[i], t1 = x1[i];
        const bool zero0 = t0 == Scalar(0), zero1 = t1 == Scalar(0);
        if (!zero0 && !zero1) {
          for (int e = outer[i]; e < outer[i + 1]; ++e) {
            x0[inner[e]] -= t0 * value[e];
            x1[inner[e]] -= t1 * value[e];
          }
        } else if (!zero0) {
          for (int e = outer[i]; e < outer[i + 1]; ++e) x0[inner[e]] -= t0 * value[e];
        } else if (!zero1) {
          for (int e = outer[i]; e < outer[i + 1]; ++e) x1[inner[e]] -= t1 * value[e];
        }
      }
    }
    for (; c < x.cols(); ++c) {
      Scalar* x0 = &x(0, c);
      for (Eigen::Index i = 0; i < n; ++i) {
        const Scalar t0 = x0[i];
        if (t0 == Scalar(0)) continue;
        for (int e = outer[i]; e < outer[i + 1]; ++e) x0[inner[e]] -= t0 * value[e];
      }
    }
  }

  // L^H x = b in place (Eigen's row-major backward substitution on the
  // adjoint, for each right-hand side; two of them share each pass).
  static void SolveUpper(const Matrix& factor, Dense& x) {
    const int* outer = factor.outerIndexPtr();
    const int* inner = factor.innerIndexPtr();
    const Scalar* value = factor.valuePtr();
    const Eigen::Index n = factor.cols();
    Eigen::Index c = 0;
    for (; c + 1 < x.cols(); c += 2) {
      Scalar* x0 = &x(0, c);
      Scalar* x1 = &x(0, c + 1);
      for (Eigen::Index i = n - 1; i >= 0; --i) {
        Scalar t0 = x0[i], t1 = x1[i];
        for (int e = outer[i]; e < outer[i + 1]; ++e) {
          const Scalar l = Eigen::numext::conj(value[e]);
          t0 -= l * x0[inner[e]];
          t1 -= l * x1[inner[e]];
        }
        x0[i] = t0;
        x1[i] = t1;
      }
    }
    for (; c < x.cols(); ++c) {
      Scalar* x0 = &x(0, c);
      for (Eigen::Index i = n - 1; i >= 0; --i) {
        Scalar t0 = x0[i];
        for (int e = outer[i]; e < outer[i + 1]; ++e) t0 -= Eigen::numext::conj(value[e]) * x0[inner[e]];
        x0[i] = t0;
      }
    }
  }

  // Eigen's analysis recognises the natural ordering only as
  // NaturalOrdering<Eigen::Index>; with the int one these matrices take it
  // copies the matrix twice (in full, then as the upper triangle it already
  // is) before analysing the copy. Here the upper triangle is analysed where
  // it lies.
  class Factorization : public Eigen::SimplicialLDLT<Matrix, Eigen::Upper, Eigen::NaturalOrdering<int>> {
   public:
    void AnalyzeUpper(const Matrix& upper) { this->analyzePattern_preordered(upper, true); }
  };

  Factorization factorization_;
  Matrix upper_;
  Permutation p_, pInverse_;
  KeptPattern pattern_;
};

template <class Scalar>
class ConjugateGradientSolver final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;
  bool Factorize(const Matrix& lower) override {
    cg_.setTolerance(1e-12);
    cg_.compute(lower);
    return cg_.info() == Eigen::Success;
  }
  bool Solve(const Dense& rhs, Dense& solution) override {
    if (solution.rows() == rhs.rows() && solution.cols() == rhs.cols())
      solution = cg_.solveWithGuess(rhs, solution);
    else
      solution = cg_.solve(rhs);
    return cg_.info() == Eigen::Success && solution.allFinite();
  }

 private:
  Eigen::ConjugateGradient<Matrix, Eigen::Lower, Eigen::IncompleteCholesky<Scalar, Eigen::Lower>> cg_;
};

}  // namespace

template <class Scalar>
KorParamSolverOf<Scalar>::~KorParamSolverOf() = default;

KorParamSolverChoice::Method KorParamSolverChoice::ChooseMethod(int unknowns) {
  if (unknowns <= 40) return Method::Dense;
  if (unknowns <= 3000) return Method::SimplicialLdlt;
  return Method::FrontalCholesky;
}

bool KorParamSolverChoice::IsAvailable(Method method) {
#ifdef KORVIS_WITH_CHOLMOD
  static_cast<void>(method);
  return true;
#else
  return method != Method::Supernodal;
#endif
}

template <class Scalar>
std::unique_ptr<KorParamSolverOf<Scalar>> KorParamSolverOf<Scalar>::Create(Method method, int unknowns) {
  // A complex unknown weighs as two real ones in the choice of method.
  const int realUnknowns = Eigen::NumTraits<Scalar>::IsComplex ? 2 * unknowns : unknowns;
  if (method == Method::Automatic || !IsAvailable(method)) method = ChooseMethod(realUnknowns);
  switch (method) {
    case Method::Dense:
      return std::make_unique<DenseSolver<Scalar>>();
    case Method::SimplicialLdltMetis:
      return std::make_unique<
          DirectSolver<Scalar, Eigen::SimplicialLDLT<Matrix, Eigen::Lower, Eigen::MetisOrdering<int>>>>();
    case Method::Supernodal:
#ifdef KORVIS_WITH_CHOLMOD
      return korparam::CreateSupernodalSolver<Scalar>();
#else
      break;
#endif
    case Method::Multifrontal:
      if constexpr (Eigen::NumTraits<Scalar>::IsComplex)
        return korparam::CreateMultifrontalHermitianSolver();
      else
        return korparam::CreateMultifrontalSolver();
    case Method::ConjugateGradient:
      return std::make_unique<ConjugateGradientSolver<Scalar>>();
    case Method::FrontalCholesky:
      return std::make_unique<KorParamFrontalCholesky<Scalar>>();
    case Method::SimplicialLdlt:
    case Method::Automatic:
      break;
  }
  // Below a few hundred unknowns finding a fill-reducing ordering costs more
  // than the fill it saves.
  if (realUnknowns <= 400) return std::make_unique<SimplicialSolver<Scalar, false>>();
  return std::make_unique<SimplicialSolver<Scalar, true>>();
}

template class KorParamSolverOf<double>;
template class KorParamSolverOf<std::complex<double>>;
