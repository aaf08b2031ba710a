#include "platform/param/KorParamSupernodalSolver_internal.h"

#include <cholmod.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/param/KorParamBlasLock_internal.h"
#include "platform/param/KorParamEliminationOrder_internal.h"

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

// Supernodal Cholesky (CHOLMOD) with the order above, on the matrix as given
// (no copy); CHOLMOD's kernels run on the calling thread.
template <class Scalar>
class SupernodalSolver final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;
  static constexpr int kXtype = Eigen::NumTraits<Scalar>::IsComplex ? CHOLMOD_COMPLEX : CHOLMOD_REAL;

  SupernodalSolver() {
    cholmod_start(&common_);
    // Library code stays silent; a failure shows in the status.
    common_.print = 0;
    common_.error_handler = nullptr;
    common_.nmethods = 1;
    common_.method[0].ordering = CHOLMOD_GIVEN;
    common_.postorder = 1;
    common_.supernodal = CHOLMOD_SUPERNODAL;
  }
  ~SupernodalSolver() override {
    cholmod_free_factor(&factor_, &common_);
    cholmod_finish(&common_);
  }
  SupernodalSolver(const SupernodalSolver&) = delete;
  SupernodalSolver& operator=(const SupernodalSolver&) = delete;

  bool Factorize(const Matrix& lower) override {
    cholmod_free_factor(&factor_, &common_);
    if (lower.rows() != lower.cols()) return false;
    if (!lower.isCompressed()) {
      Matrix compressed = lower;
      compressed.makeCompressed();
      return Factorize(compressed);
    }
    const int n = static_cast<int>(lower.cols());
    cholmod_sparse a{};
    a.nrow = a.ncol = static_cast<std::size_t>(n);
    a.nzmax = static_cast<std::size_t>(std::max<Eigen::Index>(lower.nonZeros(), 1));
    a.p = const_cast<int*>(lower.outerIndexPtr());
    a.i = const_cast<int*>(lower.innerIndexPtr());
    a.x = const_cast<Scalar*>(lower.valuePtr());
    a.stype = -1;
    a.itype = CHOLMOD_INT;
    a.xtype = kXtype;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = 1;
    a.packed = 1;
    bool ok = false;
    const std::lock_guard lock(korparam::BlasLock());
    OnOneThread([&] {
      std::vector<int> order = korparam::EliminationOrder(n, lower.outerIndexPtr(), lower.innerIndexPtr());
      if (static_cast<int>(order.size()) != n) return;
      factor_ = cholmod_analyze_p(&a, order.data(), nullptr, 0, &common_);
      ok = factor_ != nullptr && cholmod_factorize(&a, factor_, &common_) && common_.status == CHOLMOD_OK &&
           factor_->minor == static_cast<std::size_t>(n);
    });
    return ok;
  }

  bool Solve(const Dense& rhs, Dense& solution) override {
    if (factor_ == nullptr || static_cast<std::size_t>(rhs.rows()) != factor_->n) return false;
    cholmod_dense b{};
    b.nrow = static_cast<std::size_t>(rhs.rows());
    b.ncol = static_cast<std::size_t>(rhs.cols());
    b.nzmax = b.d = b.nrow;
    b.nzmax *= b.ncol;
    b.x = const_cast<Scalar*>(rhs.data());
    b.xtype = kXtype;
    b.dtype = CHOLMOD_DOUBLE;
    cholmod_dense* x = nullptr;
    const std::lock_guard lock(korparam::BlasLock());
    OnOneThread([&] { x = cholmod_solve(CHOLMOD_A, factor_, &b, &common_); });
    if (x == nullptr) return false;
    solution = Eigen::Map<const Dense>(static_cast<const Scalar*>(x->x), rhs.rows(), rhs.cols());
    cholmod_free_dense(&x, &common_);
    return solution.allFinite();
  }

 private:
  cholmod_common common_;
  cholmod_factor* factor_ = nullptr;
};

}  // namespace

namespace korparam {

template <class Scalar>
std::unique_ptr<KorParamSolverOf<Scalar>> CreateSupernodalSolver() {
  return std::make_unique<SupernodalSolver<Scalar>>();
}

template std::unique_ptr<KorParamSolverOf<double>> CreateSupernodalSolver();
template std::unique_ptr<KorParamSolverOf<std::complex<double>>> CreateSupernodalSolver();

}  // namespace korparam
