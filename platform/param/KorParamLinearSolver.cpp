#include "platform/param/KorParamLinearSolver_internal.h"

// Eigen's METIS support reports through std::cerr without including it.
#include <iostream>

#include <Eigen/CholmodSupport>
#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/MetisSupport>
#include <Eigen/SparseCholesky>
#include <exception>

namespace {

// Runs `step` with a team of one thread. CHOLMOD's supernodal kernels open
// parallel regions of a fixed size of their own; on a single core their
// threads only take turns and wait for each other. A one-thread team caps
// every region opened inside it, without any process-wide setting.
template <class Step>
void OnOneThread(Step&& step) {
  std::exception_ptr failure;
#pragma omp teams num_teams(1) thread_limit(1)
  {
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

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

// Any of Eigen's direct sparse factorizations with the compute/solve/info trio.
template <class Scalar, class Factorization>
class DirectSolver final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;
  bool Factorize(const Matrix& lower) override {
    Configure(factorization_);
    Run(factorization_, [&] { factorization_.compute(lower); });
    return factorization_.info() == Eigen::Success;
  }
  bool Solve(const Dense& rhs, Dense& solution) override {
    Run(factorization_, [&] { solution = factorization_.solve(rhs); });
    return factorization_.info() == Eigen::Success && solution.allFinite();
  }

 private:
  template <class F, class Step>
  static void Run(F&, Step&& step) {
    step();
  }
  template <class Step>
  static void Run(Eigen::CholmodSupernodalLLT<Matrix, Eigen::Lower>&, Step&& step) {
    OnOneThread(step);
  }
  template <class F>
  static void Configure(F&) {}
  static void Configure(Eigen::CholmodSupernodalLLT<Matrix, Eigen::Lower>& f) {
    // Library code stays silent; a failure shows in info().
    f.cholmod().print = 0;
    f.cholmod().error_handler = nullptr;
    // Minimum degree only: measured here, METIS's nested dissection took
    // longer to compute than it saved on surface meshes.
    f.cholmod().nmethods = 1;
    f.cholmod().method[0].ordering = CHOLMOD_AMD;
    f.cholmod().postorder = 1;
  }

  Factorization factorization_;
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
  if (unknowns <= 20000) return Method::SimplicialLdlt;
  return Method::Supernodal;
}

template <class Scalar>
std::unique_ptr<KorParamSolverOf<Scalar>> KorParamSolverOf<Scalar>::Create(Method method, int unknowns) {
  // A complex unknown weighs as two real ones in the choice of method.
  const int realUnknowns = Eigen::NumTraits<Scalar>::IsComplex ? 2 * unknowns : unknowns;
  if (method == Method::Automatic) method = ChooseMethod(realUnknowns);
  switch (method) {
    case Method::Dense:
      return std::make_unique<DenseSolver<Scalar>>();
    case Method::SimplicialLdltMetis:
      return std::make_unique<
          DirectSolver<Scalar, Eigen::SimplicialLDLT<Matrix, Eigen::Lower, Eigen::MetisOrdering<int>>>>();
    case Method::Supernodal:
      return std::make_unique<DirectSolver<Scalar, Eigen::CholmodSupernodalLLT<Matrix, Eigen::Lower>>>();
    case Method::ConjugateGradient:
      return std::make_unique<ConjugateGradientSolver<Scalar>>();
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
