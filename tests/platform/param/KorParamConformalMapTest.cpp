#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <thread>
#include <vector>

#include "platform/param/KorParamConformalMap_internal.h"
#include "tests/support/TestSurfaces.h"

namespace {

using Method = KorParamLinearSolver::Method;

const char* MethodName(Method method) {
  switch (method) {
    case Method::Automatic:
      return "Automatic";
    case Method::Dense:
      return "Dense";
    case Method::SimplicialLdlt:
      return "SimplicialLdlt";
    case Method::SimplicialLdltMetis:
      return "SimplicialLdltMetis";
    case Method::Supernodal:
      return "Supernodal";
    case Method::ConjugateGradient:
      return "ConjugateGradient";
    case Method::Multifrontal:
      return "Multifrontal";
    case Method::FrontalCholesky:
      return "FrontalCholesky";
  }
  return "Unknown";
}

// The methods of this build that the agreement table compares with the simplicial solver.
std::vector<Method> ComparedMethods() {
  std::vector<Method> methods;
  for (Method method : {Method::Dense, Method::SimplicialLdltMetis, Method::Supernodal, Method::Multifrontal,
                        Method::FrontalCholesky, Method::ConjugateGradient, Method::Automatic})
    if (KorParamLinearSolver::IsAvailable(method)) methods.push_back(method);
  return methods;
}

// The sparse direct methods for large systems that this build has.
std::vector<Method> LargeSystemMethods() {
  std::vector<Method> methods;
  for (Method method : {Method::Multifrontal, Method::Supernodal, Method::FrontalCholesky})
    if (KorParamLinearSolver::IsAvailable(method)) methods.push_back(method);
  return methods;
}

// Every solver behind the interface gives the same map.
class SolverAgreement : public ::testing::TestWithParam<Method> {
 protected:
  // The method under test gives the simplicial solver's chart on `mesh`.
  void ExpectAgreement(const korvis_test::TestMesh& mesh) const {
    const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
    const auto& part = cleaned.Components().front();
    const KorParamConformalMap reference(part, Method::SimplicialLdlt);
    const KorParamConformalMap other(part, GetParam());
    ASSERT_TRUE(reference.Succeeded());
    ASSERT_TRUE(other.Succeeded());
    for (std::size_t i = 0; i < reference.UV().size(); ++i) EXPECT_NEAR(other.UV()[i], reference.UV()[i], 1e-8);
  }
};

TEST_P(SolverAgreement, MatchesTheDefaultSolver) { ExpectAgreement(korvis_test::GradedDome(8)); }

INSTANTIATE_TEST_SUITE_P(Methods, SolverAgreement, ::testing::ValuesIn(ComparedMethods()),
                         [](const auto& info) { return std::string(MethodName(info.param)); });

// Large enough for the Hermitian system over u + iv.
TEST_P(SolverAgreement, MatchesTheDefaultSolverOnALargerFace) { ExpectAgreement(korvis_test::Disk(2000)); }

// On a plane the map is a similarity: distances keep one ratio. Sizes on
// both sides of the switch from the real to the Hermitian system.
class PlaneSimilarity : public ::testing::TestWithParam<int> {};

TEST_P(PlaneSimilarity, FlattensAPlaneWithoutDistortion) {
  const korvis_test::TestMesh mesh = korvis_test::PlanarPatchWithHoles(GetParam());
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  const auto& part = cleaned.Components().front();
  const KorParamConformalMap map(part);
  ASSERT_TRUE(map.Succeeded());
  const auto distance3 = [&](int a, int b) {
    double sum = 0.0;
    for (int d = 0; d < 3; ++d) sum += std::pow(part.coords[3 * a + d] - part.coords[3 * b + d], 2);
    return std::sqrt(sum);
  };
  const auto distance2 = [&](int a, int b) {
    return std::hypot(map.UV()[2 * a] - map.UV()[2 * b], map.UV()[2 * a + 1] - map.UV()[2 * b + 1]);
  };
  const double ratio = distance2(0, 1) / distance3(0, 1);
  for (int v = 2; v < part.VertexCount(); ++v) EXPECT_NEAR(distance2(0, v) / distance3(0, v), ratio, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlaneSimilarity, ::testing::Values(10, 24),
                         [](const auto& info) { return "Grid" + std::to_string(info.param); });

// A matrix that is not positive definite is reported, not solved.
TEST(KorParamLinearSolver, RefusesAnIndefiniteMatrix) {
  KorParamLinearSolver::Matrix m(2, 2);
  m.insert(0, 0) = 1.0;
  m.insert(1, 0) = 2.0;
  m.insert(1, 1) = 1.0;
  for (Method method : {Method::Dense, Method::Supernodal, Method::Multifrontal, Method::FrontalCholesky})
    EXPECT_FALSE(KorParamLinearSolver::Create(method, 2)->Factorize(m)) << MethodName(method);
}

// A tridiagonal system (every node of low degree, so the order's first set
// and the graph it leaves both matter) and a diagonal one (nothing left after
// the first set), real and Hermitian: each large-system solver agrees with
// the dense one.
template <class Solver>
void ExpectMatchesDense(Method method, int size, bool diagonal) {
  using Scalar = typename Solver::Matrix::Scalar;
  typename Solver::Matrix m(size, size);
  m.reserve(Eigen::VectorXi::Constant(size, 2));
  for (int j = 0; j < size; ++j) {
    m.insert(j, j) = Scalar(4.0 + j % 3);
    if (!diagonal && j + 1 < size) m.insert(j + 1, j) = Scalar(-1.0) + Scalar(0.5) * Scalar(j % 2);
  }
  m.makeCompressed();
  typename Solver::Dense rhs(size, 2);
  for (int i = 0; i < size; ++i) {
    rhs(i, 0) = Scalar(1.0 + i);
    rhs(i, 1) = Scalar(i % 5 == 0 ? 2.0 : -1.0);
  }
  typename Solver::Dense expected, actual;
  auto dense = Solver::Create(Method::Dense, size);
  auto sparse = Solver::Create(method, size);
  ASSERT_TRUE(dense->Factorize(m) && dense->Solve(rhs, expected));
  ASSERT_TRUE(sparse->Factorize(m) && sparse->Solve(rhs, actual)) << MethodName(method);
  EXPECT_LT((actual - expected).norm(), 1e-12 * expected.norm()) << MethodName(method);
}

TEST(KorParamLinearSolver, LargeSystemSolversMatchDenseOnSparseChains) {
  for (Method method : LargeSystemMethods())
    for (bool diagonal : {false, true}) {
      ExpectMatchesDense<KorParamLinearSolver>(method, 300, diagonal);
      ExpectMatchesDense<KorParamHermitianSolver>(method, 300, diagonal);
    }
}

// Faces are flattened on several threads at once: concurrent solvers of
// different systems (their starts and ends included) give the charts a
// solver on its own gives.
TEST(KorParamLinearSolver, LargeSystemSolversRunConcurrently) {
  const korvis_test::TestMesh meshes[] = {korvis_test::Disk(2000), korvis_test::GradedDome(8)};
  for (Method method : LargeSystemMethods()) {
    std::vector<KorParamMesh> cleaned;
    std::vector<std::vector<double>> expected;
    for (const auto& mesh : meshes) {
      cleaned.emplace_back(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
      expected.push_back(KorParamConformalMap(cleaned.back().Components().front(), method).UV());
    }
    constexpr int kThreads = 4, kRounds = 6;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          const std::size_t m = static_cast<std::size_t>(t + round) % cleaned.size();
          if (KorParamConformalMap(cleaned[m].Components().front(), method).UV() != expected[m]) ++mismatches[t];
        }
      });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << MethodName(method) << " thread " << t;
  }
}

// An indefinite Hermitian matrix is refused as well.
TEST(KorParamLinearSolver, RefusesAnIndefiniteHermitianMatrix) {
  KorParamHermitianSolver::Matrix m(2, 2);
  m.insert(0, 0) = 1.0;
  m.insert(1, 0) = std::complex<double>(1.0, 1.0);
  m.insert(1, 1) = 1.0;
  m.makeCompressed();
  for (Method method : {Method::Dense, Method::Supernodal, Method::Multifrontal, Method::FrontalCholesky})
    EXPECT_FALSE(KorParamHermitianSolver::Create(method, 2)->Factorize(m)) << MethodName(method);
}

}  // namespace
