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
    if (!SamePattern(lower)) {
      factorization_.analyzePattern(lower);
      outer_.assign(lower.outerIndexPtr(), lower.outerIndexPtr() + lower.outerSize() + 1);
      inner_.assign(lower.innerIndexPtr(), lower.innerIndexPtr() + lower.nonZeros());
    }
    factorization_.factorize(lower);
    return factorization_.info() == Eigen::Success;
  }
  bool Solve(const Dense& rhs, Dense& solution) override {
    solution = factorization_.solve(rhs);
    return factorization_.info() == Eigen::Success && solution.allFinite();
  }

 private:
  bool SamePattern(const Matrix& lower) const {
    return static_cast<std::size_t>(lower.outerSize()) + 1 == outer_.size() &&
           static_cast<std::size_t>(lower.nonZeros()) == inner_.size() &&
           std::equal(outer_.begin(), outer_.end(), lower.outerIndexPtr()) &&
           std::equal(inner_.begin(), inner_.end(), lower.innerIndexPtr());
  }

  Factorization factorization_;
  std::vector<int> outer_, inner_;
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
  if (realUnknowns <= 400)
    return std::make_unique<
        DirectSolver<Scalar, Eigen::SimplicialLDLT<Matrix, Eigen::Lower, Eigen::NaturalOrdering<int>>>>();
  return std::make_unique<DirectSolver<Scalar, Eigen::SimplicialLDLT<Matrix, Eigen::Lower>>>();
}

template class KorParamSolverOf<double>;
template class KorParamSolverOf<std::complex<double>>;
