#include "platform/param/KorParamMultifrontalSolver_internal.h"

#include <dmumps_c.h>
#include <zmumps_c.h>

#include <complex>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/param/KorParamBlasLock_internal.h"

namespace {

constexpr MUMPS_INT kStart = -1;
constexpr MUMPS_INT kEnd = -2;
constexpr MUMPS_INT kAnalyseAndFactorize = 4;
constexpr MUMPS_INT kSolve = 3;
// The Fortran side's default communicator (the sequential library ignores it).
constexpr MUMPS_INT kCommWorld = -987654;
// MUMPS's statuses for workspace estimates that fell short.
constexpr MUMPS_INT kShortOfWorkspace[] = {-8, -9, -14, -15, -17, -20};

// The parts of the two arithmetics' interfaces that differ.
template <class Scalar>
struct Arithmetic;
template <>
struct Arithmetic<double> {
  using Struct = DMUMPS_STRUC_C;
  using Value = double;
  static void Call(Struct* id) { dmumps_c(id); }
  static Value Of(double v) { return v; }
};
template <>
struct Arithmetic<std::complex<double>> {
  using Struct = ZMUMPS_STRUC_C;
  using Value = ZMUMPS_COMPLEX;
  static void Call(Struct* id) { zmumps_c(id); }
  static Value Of(std::complex<double> v) { return {v.real(), v.imag()}; }
};

// One sequential MUMPS instance for a symmetric (real) or Hermitian
// (complex) positive definite matrix given by its lower triangle. MUMPS has
// no Hermitian mode (its symmetric one is complex symmetric), so the complex
// matrix is completed and factored as a general one, without pivoting for
// stability, which a positive definite matrix does not need.
template <class Scalar>
class MultifrontalSolver final : public KorParamSolverOf<Scalar> {
 public:
  using typename KorParamSolverOf<Scalar>::Matrix;
  using typename KorParamSolverOf<Scalar>::Dense;
  using A = Arithmetic<Scalar>;
  static constexpr bool kComplex = Eigen::NumTraits<Scalar>::IsComplex;

  MultifrontalSolver() {
    id_.sym = kComplex ? 0 : 1;
    id_.par = 1;
    id_.comm_fortran = kCommWorld;
    Call(kStart);
    started_ = id_.infog[0] >= 0;
    // Library code stays silent: no message, diagnostic or statistics stream.
    id_.icntl[0] = id_.icntl[1] = id_.icntl[2] = -1;
    id_.icntl[3] = 0;
    // No permutation to a heavy diagonal and no scaling: the diagonal
    // dominates already, and the systems are assembled from unit-scaled
    // triangles.
    id_.icntl[5] = 0;
    id_.icntl[7] = 0;
    // Approximate minimum fill: on mesh graphs the fewest flops of the
    // orderings this build of MUMPS has.
    id_.icntl[6] = 2;
    if constexpr (kComplex) {
      // A positive definite matrix needs no pivoting for stability.
      id_.cntl[0] = 0.0;
      // The determinant, as mantissa and exponent.
      id_.icntl[32] = 1;
    }
  }
  ~MultifrontalSolver() override {
    if (started_) Call(kEnd);
  }
  MultifrontalSolver(const MultifrontalSolver&) = delete;
  MultifrontalSolver& operator=(const MultifrontalSolver&) = delete;

  bool Factorize(const Matrix& lower) override {
    factorized_ = false;
    if (!started_ || lower.rows() != lower.cols()) return false;
    Gather(lower);
    id_.n = static_cast<MUMPS_INT>(lower.cols());
    id_.nnz = static_cast<MUMPS_INT8>(value_.size());
    id_.irn = row_.data();
    id_.jcn = column_.data();
    id_.a = value_.data();
    // Each retry grants more workspace than MUMPS estimated.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Call(kAnalyseAndFactorize);
      const MUMPS_INT status = id_.infog[0];
      if (status >= 0) {
        // INFOG(12): negative pivots, which a positive definite matrix has none of.
        factorized_ = kComplex ? HasPositiveDeterminant() : id_.infog[11] == 0;
        return factorized_;
      }
      bool retry = false;
      for (MUMPS_INT shortfall : kShortOfWorkspace) retry = retry || status == shortfall;
      if (!retry) return false;
      id_.icntl[13] = 2 * id_.icntl[13] + 50;
    }
    return false;
  }

  bool Solve(const Dense& rhs, Dense& solution) override {
    if (!factorized_ || rhs.rows() != id_.n) return false;
    // MUMPS solves in place, one column of n values per right-hand side.
    solution = rhs;
    id_.rhs = reinterpret_cast<typename A::Value*>(solution.data());
    id_.nrhs = static_cast<MUMPS_INT>(solution.cols());
    id_.lrhs = id_.n;
    Call(kSolve);
    return id_.infog[0] >= 0 && solution.allFinite();
  }

 private:
  void Call(MUMPS_INT job) {
    id_.job = job;
    // Also guards the table of instances that MUMPS's C layer shares between them.
    const std::lock_guard lock(korparam::BlasLock());
    A::Call(&id_);
  }

  // The lower triangle in coordinates from 1; for the general (complex)
  // matrix also its conjugate above the diagonal.
  void Gather(const Matrix& lower) {
    row_.clear();
    column_.clear();
    value_.clear();
    const auto entries = static_cast<std::size_t>(lower.nonZeros()) * (kComplex ? 2 : 1);
    row_.reserve(entries);
    column_.reserve(entries);
    value_.reserve(entries);
    const auto add = [&](Eigen::Index i, Eigen::Index j, Scalar v) {
      row_.push_back(static_cast<MUMPS_INT>(i + 1));
      column_.push_back(static_cast<MUMPS_INT>(j + 1));
      value_.push_back(A::Of(v));
    };
    for (Eigen::Index j = 0; j < lower.outerSize(); ++j)
      for (typename Matrix::InnerIterator it(lower, j); it; ++it) {
        if (it.row() < j) continue;
        add(it.row(), j, it.value());
        if constexpr (kComplex)
          if (it.row() != j) add(j, it.row(), std::conj(it.value()));
      }
  }

  // Without numerical pivoting the LU of a Hermitian matrix carries its
  // LDL^H pivots, all positive when it is positive definite; MUMPS counts no
  // negative pivots in the general mode, so the determinant's sign (real for
  // a Hermitian matrix) is checked: it finds any odd count of them.
  bool HasPositiveDeterminant() const { return id_.rinfog[11] > 0.0; }

  typename A::Struct id_{};
  bool started_ = false;
  bool factorized_ = false;
  std::vector<MUMPS_INT> row_, column_;
  std::vector<typename A::Value> value_;
};

}  // namespace

namespace korparam {

std::unique_ptr<KorParamLinearSolver> CreateMultifrontalSolver() {
  return std::make_unique<MultifrontalSolver<double>>();
}

std::unique_ptr<KorParamHermitianSolver> CreateMultifrontalHermitianSolver() {
  return std::make_unique<MultifrontalSolver<std::complex<double>>>();
}

}  // namespace korparam
