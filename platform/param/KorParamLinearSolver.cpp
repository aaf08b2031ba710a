#include "platform/param/KorParamLinearSolver_internal.h"

#include <cholmod.h>

// Eigen's METIS support reports through std::cerr without including it.
#include <iostream>

#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/MetisSupport>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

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
    factorization_.compute(lower);
    return factorization_.info() == Eigen::Success;
  }
  bool Solve(const Dense& rhs, Dense& solution) override {
    solution = factorization_.solve(rhs);
    return factorization_.info() == Eigen::Success && solution.allFinite();
  }

 private:
  Factorization factorization_;
};

// A fill-reducing elimination order for a symmetric pattern (the lower
// triangle in compressed columns, n columns): first an independent set of
// nodes with at most four neighbours, then minimum degree (AMD) on the graph
// they leave, in which each such node's neighbours are joined. On meshes of
// grid-like rows half the vertices are of this kind; AMD left to itself
// interleaves them with the others and ends with about twice the flops.
std::vector<int> EliminationOrder(int n, const int* outer, const int* inner, cholmod_common& common) {
  std::vector<int> start(static_cast<std::size_t>(n) + 1, 0);
  for (int j = 0; j < n; ++j)
    for (int e = outer[j]; e < outer[j + 1]; ++e)
      if (inner[e] != j) {
        ++start[inner[e] + 1];
        ++start[j + 1];
      }
  for (int v = 0; v < n; ++v) start[v + 1] += start[v];
  std::vector<int> next(static_cast<std::size_t>(start.back()));
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    for (int j = 0; j < n; ++j)
      for (int e = outer[j]; e < outer[j + 1]; ++e)
        if (inner[e] != j) {
          next[at[inner[e]]++] = j;
          next[at[j]++] = inner[e];
        }
  }
  constexpr int kFirstDegree = 4;
  std::vector<char> blocked(static_cast<std::size_t>(n), 0);
  std::vector<int> order, kept(static_cast<std::size_t>(n), -1);
  int keptCount = 0;
  for (int v = 0; v < n; ++v) {
    if (!blocked[v] && start[v + 1] - start[v] <= kFirstDegree) {
      order.push_back(v);
      for (int e = start[v]; e < start[v + 1]; ++e) blocked[next[e]] = 1;
    } else {
      kept[v] = keptCount++;
    }
  }
  if (keptCount == 0) return order;
  const std::size_t firstCount = order.size();

  // The remaining graph's lower triangle: the edges between kept nodes and
  // the pairs of neighbours of each node eliminated first (never one of them).
  std::vector<int> columnStart(static_cast<std::size_t>(keptCount) + 1, 0);
  const auto forEachEdge = [&](auto&& edge) {
    for (int v = 0; v < n; ++v) {
      if (kept[v] >= 0) {
        for (int e = start[v]; e < start[v + 1]; ++e)
          if (kept[next[e]] > kept[v]) edge(kept[v], kept[next[e]]);
      } else {
        for (int a = start[v]; a < start[v + 1]; ++a)
          for (int b = start[v]; b < start[v + 1]; ++b)
            if (kept[next[a]] < kept[next[b]]) edge(kept[next[a]], kept[next[b]]);
      }
    }
  };
  forEachEdge([&](int column, int) { ++columnStart[column + 1]; });
  for (int c = 0; c < keptCount; ++c) columnStart[c + 1] += columnStart[c];
  std::vector<int> rows(static_cast<std::size_t>(columnStart.back()));
  {
    std::vector<int> at(columnStart.begin(), columnStart.end() - 1);
    forEachEdge([&](int column, int row) { rows[at[column]++] = row; });
  }
  int packed = 0;
  for (int c = 0; c < keptCount; ++c) {
    int* first = rows.data() + columnStart[c];
    int* last = rows.data() + columnStart[c + 1];
    std::sort(first, last);
    last = std::unique(first, last);
    columnStart[c] = packed;
    for (int* r = first; r != last; ++r) rows[packed++] = *r;
  }
  columnStart[keptCount] = packed;

  cholmod_sparse graph{};
  graph.nrow = graph.ncol = static_cast<std::size_t>(keptCount);
  graph.nzmax = static_cast<std::size_t>(std::max(packed, 1));
  graph.p = columnStart.data();
  graph.i = rows.data();
  graph.stype = -1;
  graph.itype = CHOLMOD_INT;
  graph.xtype = CHOLMOD_PATTERN;
  graph.dtype = CHOLMOD_DOUBLE;
  graph.sorted = 1;
  graph.packed = 1;
  std::vector<int> keptOrder(static_cast<std::size_t>(keptCount));
  if (!cholmod_amd(&graph, nullptr, 0, keptOrder.data(), &common)) return {};
  std::vector<int> node(static_cast<std::size_t>(keptCount));
  for (int v = 0; v < n; ++v)
    if (kept[v] >= 0) node[kept[v]] = v;
  order.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < keptCount; ++k) order[firstCount + k] = node[keptOrder[k]];
  return order;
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
    OnOneThread([&] {
      std::vector<int> order = EliminationOrder(n, lower.outerIndexPtr(), lower.innerIndexPtr(), common_);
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
      return std::make_unique<SupernodalSolver<Scalar>>();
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
