#include "platform/param/KorParamLinearSolver_internal.h"

// Eigen's METIS support reports through std::cerr without including it.
#include <iostream>

#include <Eigen/CholmodSupport>
#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/MetisSupport>
#include <Eigen/SparseCholesky>

namespace {

using Matrix = KorParamLinearSolver::Matrix;

bool AllFinite(const Eigen::MatrixXd& m) { return m.allFinite(); }

class DenseSolver final : public KorParamLinearSolver {
 public:
  bool Factorize(const Matrix& lower) override {
    Eigen::MatrixXd full = Eigen::MatrixXd(lower);
    llt_.compute(full.selfadjointView<Eigen::Lower>());
    return llt_.info() == Eigen::Success;
  }
  bool Solve(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& solution) override {
    solution = llt_.solve(rhs);
    return AllFinite(solution);
  }

 private:
  Eigen::LLT<Eigen::MatrixXd> llt_;
};

// Any of Eigen's direct sparse factorizations with the compute/solve/info trio.
template <class Factorization>
class DirectSolver final : public KorParamLinearSolver {
 public:
  bool Factorize(const Matrix& lower) override {
    Configure(factorization_);
    factorization_.compute(lower);
    return factorization_.info() == Eigen::Success;
  }
  bool Solve(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& solution) override {
    solution = factorization_.solve(rhs);
    return factorization_.info() == Eigen::Success && AllFinite(solution);
  }

 private:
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

class ConjugateGradientSolver final : public KorParamLinearSolver {
 public:
  bool Factorize(const Matrix& lower) override {
    cg_.setTolerance(1e-12);
    cg_.compute(lower);
    return cg_.info() == Eigen::Success;
  }
  bool Solve(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& solution) override {
    if (solution.rows() == rhs.rows() && solution.cols() == rhs.cols())
      solution = cg_.solveWithGuess(rhs, solution);
    else
      solution = cg_.solve(rhs);
    return cg_.info() == Eigen::Success && AllFinite(solution);
  }

 private:
  Eigen::ConjugateGradient<Matrix, Eigen::Lower, Eigen::IncompleteCholesky<double, Eigen::Lower>> cg_;
};

}  // namespace

KorParamLinearSolver::~KorParamLinearSolver() = default;

KorParamLinearSolver::Method KorParamLinearSolver::ChooseMethod(int unknowns) {
  if (unknowns <= 40) return Method::Dense;
  if (unknowns <= 20000) return Method::SimplicialLdlt;
  return Method::Supernodal;
}

std::unique_ptr<KorParamLinearSolver> KorParamLinearSolver::Create(Method method, int unknowns) {
  if (method == Method::Automatic) method = ChooseMethod(unknowns);
  switch (method) {
    case Method::Dense:
      return std::make_unique<DenseSolver>();
    case Method::SimplicialLdltMetis:
      return std::make_unique<DirectSolver<Eigen::SimplicialLDLT<Matrix, Eigen::Lower, Eigen::MetisOrdering<int>>>>();
    case Method::Supernodal:
      return std::make_unique<DirectSolver<Eigen::CholmodSupernodalLLT<Matrix, Eigen::Lower>>>();
    case Method::ConjugateGradient:
      return std::make_unique<ConjugateGradientSolver>();
    case Method::SimplicialLdlt:
    case Method::Automatic:
      break;
  }
  // Below a few hundred unknowns finding a fill-reducing ordering costs more
  // than the fill it saves.
  if (unknowns <= 400)
    return std::make_unique<DirectSolver<Eigen::SimplicialLDLT<Matrix, Eigen::Lower, Eigen::NaturalOrdering<int>>>>();
  return std::make_unique<DirectSolver<Eigen::SimplicialLDLT<Matrix, Eigen::Lower>>>();
}
