#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "platform/param/KorParamLinearSolver_internal.h"

namespace {

using Method = KorParamSolverChoice::Method;

// The pattern of a grid mesh's vertex graph (each square split by a
// diagonal) of `side` x `side` vertices, with values that make it positive
// definite: a graph Laplacian plus `shift` on the diagonal, and on the
// edges of the first row an imaginary part (the kind of coupling the
// conformal map has along the boundary) when Scalar is complex.
template <class Scalar>
Eigen::SparseMatrix<Scalar> GridMatrix(int side, double shift) {
  const int n = side * side;
  std::vector<Eigen::Triplet<Scalar>> entries;
  std::vector<double> degree(static_cast<std::size_t>(n), 0.0);
  const auto edge = [&](int a, int b, double weight) {
    Scalar value = -weight;
    if constexpr (Eigen::NumTraits<Scalar>::IsComplex)
      if (a < side && b < side) value += Scalar(0.0, 0.25 * weight);
    entries.emplace_back(std::max(a, b), std::min(a, b), value);
    degree[a] += std::abs(value);
    degree[b] += std::abs(value);
  };
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const int v = i * side + j;
      if (j + 1 < side) edge(v, v + 1, 1.0 + 0.1 * (v % 3));
      if (i + 1 < side) edge(v, v + side, 1.0 + 0.1 * (v % 5));
      if (i + 1 < side && j + 1 < side) edge(v, v + side + 1, 0.5);
    }
  for (int v = 0; v < n; ++v) entries.emplace_back(v, v, Scalar(degree[v] + shift));
  Eigen::SparseMatrix<Scalar> lower(n, n);
  lower.setFromTriplets(entries.begin(), entries.end());
  return lower;
}

template <class Scalar>
Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic> RightHandSides(int n) {
  Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic> rhs(n, 3);
  for (int i = 0; i < n; ++i) {
    rhs(i, 0) = Scalar(1.0);
    rhs(i, 1) = Scalar(std::sin(0.37 * i));
    rhs(i, 2) = Scalar(i % 7 == 0 ? -2.0 : 0.5);
  }
  return rhs;
}

// The dense Cholesky's solution, and the residual the frontal one leaves.
template <class Scalar>
void ExpectSolvesLikeDense(const Eigen::SparseMatrix<Scalar>& lower, const std::string& name) {
  using Solver = KorParamSolverOf<Scalar>;
  const int n = static_cast<int>(lower.rows());
  const auto rhs = RightHandSides<Scalar>(n);
  typename Solver::Dense expected, actual;
  auto dense = Solver::Create(Method::Dense, n);
  auto frontal = Solver::Create(Method::FrontalCholesky, n);
  ASSERT_TRUE(dense->Factorize(lower) && dense->Solve(rhs, expected)) << name;
  ASSERT_TRUE(frontal->Factorize(lower) && frontal->Solve(rhs, actual)) << name;
  EXPECT_LT((actual - expected).norm(), 1e-10 * expected.norm()) << name;
  // One right-hand side takes the matrix-vector kernels.
  typename Solver::Dense single;
  ASSERT_TRUE(frontal->Solve(rhs.col(0), single)) << name;
  EXPECT_LT((single - expected.col(0)).norm(), 1e-10 * expected.col(0).norm()) << name;
}

struct GridCase {
  const char* name;
  int side;
  double shift;
};

// Fronts of one column to dozens, deep trees and merged supernodes, well
// and badly conditioned (a shift of 1e-6 leaves a near-singular Laplacian).
class FrontalCholeskyGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(FrontalCholeskyGrid, SolvesLikeTheDenseCholesky) {
  const GridCase& c = GetParam();
  ExpectSolvesLikeDense(GridMatrix<double>(c.side, c.shift), std::string(c.name) + " real");
  ExpectSolvesLikeDense(GridMatrix<std::complex<double>>(c.side, c.shift), std::string(c.name) + " complex");
}

INSTANTIATE_TEST_SUITE_P(Grids, FrontalCholeskyGrid,
                         ::testing::Values(GridCase{"OneVertex", 1, 1.0}, GridCase{"Pair", 2, 0.5},
                                           GridCase{"Small", 5, 0.1}, GridCase{"Medium", 24, 0.01},
                                           GridCase{"NearlySingular", 30, 1e-6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Irregular patterns: random graphs of a few hubs, long chains and
// scattered edges, so that the tree has fronts of every shape and merges of
// every kind; diagonally dominant, so positive definite.
template <class Scalar>
Eigen::SparseMatrix<Scalar> RandomMatrix(unsigned seed, int n) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> vertex(0, n - 1);
  std::uniform_real_distribution<double> weight(-1.0, 1.0);
  std::vector<Eigen::Triplet<Scalar>> entries;
  std::vector<double> degree(static_cast<std::size_t>(n), 0.0);
  const auto edge = [&](int a, int b) {
    if (a == b) return;
    Scalar value = weight(random);
    if constexpr (Eigen::NumTraits<Scalar>::IsComplex) value += Scalar(0.0, weight(random));
    entries.emplace_back(std::max(a, b), std::min(a, b), value);
    degree[a] += std::abs(value);
    degree[b] += std::abs(value);
  };
  for (int v = 0; v + 1 < n; v += 1 + static_cast<int>(random() % 3)) edge(v, v + 1);
  for (int hub = 0; hub < 3; ++hub)
    for (int k = 0; k < n / 10; ++k) edge(vertex(random), hub * 7);
  for (int k = 0; k < n; ++k) edge(vertex(random), vertex(random));
  for (int v = 0; v < n; ++v) entries.emplace_back(v, v, Scalar(degree[v] + 0.01));
  Eigen::SparseMatrix<Scalar> lower(n, n);
  lower.setFromTriplets(entries.begin(), entries.end());
  return lower;
}

TEST(KorParamFrontalCholesky, SolvesRandomPatternsLikeTheDenseCholesky) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const int n = 40 + static_cast<int>(seed) * 37;
    ExpectSolvesLikeDense(RandomMatrix<double>(seed, n), "real seed " + std::to_string(seed));
    ExpectSolvesLikeDense(RandomMatrix<std::complex<double>>(seed, n), "complex seed " + std::to_string(seed));
  }
}

// A matrix that stops being positive definite late in the elimination (one
// diagonal entry far too small, wherever the order puts it) is refused.
TEST(KorParamFrontalCholesky, RefusesAMatrixIndefiniteAnywhere) {
  for (int v : {0, 17, 199, 399}) {
    Eigen::SparseMatrix<std::complex<double>> lower = GridMatrix<std::complex<double>>(20, 0.1);
    lower.coeffRef(v, v) = -1.0;
    auto solver = KorParamHermitianSolver::Create(Method::FrontalCholesky, 400);
    EXPECT_FALSE(solver->Factorize(lower)) << "vertex " << v;
    KorParamHermitianSolver::Dense solution;
    EXPECT_FALSE(solver->Solve(RightHandSides<std::complex<double>>(400), solution)) << "vertex " << v;
  }
}

// One solver through matrices of one pattern and of another: each
// factorization is of its own matrix, whether the analysis is kept or redone.
TEST(KorParamFrontalCholesky, RefactorsNewValuesAndNewPatterns) {
  auto solver = KorParamLinearSolver::Create(Method::FrontalCholesky, 0);
  auto dense = KorParamLinearSolver::Create(Method::Dense, 0);
  for (const auto& [side, shift] : std::vector<std::pair<int, double>>{{12, 0.1}, {12, 3.0}, {9, 0.2}, {12, 0.1}}) {
    const auto lower = GridMatrix<double>(side, shift);
    const auto rhs = RightHandSides<double>(side * side);
    KorParamLinearSolver::Dense expected, actual;
    ASSERT_TRUE(dense->Factorize(lower) && dense->Solve(rhs, expected));
    ASSERT_TRUE(solver->Factorize(lower) && solver->Solve(rhs, actual));
    EXPECT_LT((actual - expected).norm(), 1e-10 * expected.norm()) << side << " " << shift;
  }
}

// Entries above the diagonal are not part of the input and change nothing.
TEST(KorParamFrontalCholesky, ReadsOnlyTheLowerTriangle) {
  const auto lower = GridMatrix<std::complex<double>>(10, 0.1);
  Eigen::SparseMatrix<std::complex<double>> withUpper = lower;
  withUpper += Eigen::SparseMatrix<std::complex<double>>(lower.adjoint()) * std::complex<double>(7.0, 1.0);
  const auto rhs = RightHandSides<std::complex<double>>(100);
  KorParamHermitianSolver::Dense expected, actual;
  auto first = KorParamHermitianSolver::Create(Method::FrontalCholesky, 100);
  auto second = KorParamHermitianSolver::Create(Method::FrontalCholesky, 100);
  ASSERT_TRUE(first->Factorize(lower) && first->Solve(rhs, expected));
  // The diagonal is counted in both triangles: take it back out.
  for (int v = 0; v < 100; ++v) withUpper.coeffRef(v, v) = lower.coeff(v, v);
  ASSERT_TRUE(second->Factorize(withUpper) && second->Solve(rhs, actual));
  EXPECT_LT((actual - expected).norm(), 1e-12 * expected.norm());
}

}  // namespace
