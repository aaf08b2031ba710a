#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "platform/param/KorParamConformalMap_internal.h"
#include "tests/support/TestSurfaces.h"

namespace {

using Method = KorParamLinearSolver::Method;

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

INSTANTIATE_TEST_SUITE_P(Methods, SolverAgreement,
                         ::testing::Values(Method::Dense, Method::SimplicialLdltMetis, Method::Supernodal,
                                           Method::ConjugateGradient, Method::Automatic));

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
  for (Method method : {Method::Dense, Method::Supernodal})
    EXPECT_FALSE(KorParamLinearSolver::Create(method, 2)->Factorize(m)) << static_cast<int>(method);
}

// A tridiagonal system (every node of low degree, so the order's first set
// and the graph it leaves both matter) and a diagonal one (nothing left after
// the first set), real and Hermitian: the supernodal solver agrees with the
// dense one.
template <class Solver>
void ExpectSupernodalMatchesDense(int size, bool diagonal) {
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
  auto supernodal = Solver::Create(Method::Supernodal, size);
  ASSERT_TRUE(dense->Factorize(m) && dense->Solve(rhs, expected));
  ASSERT_TRUE(supernodal->Factorize(m) && supernodal->Solve(rhs, actual));
  EXPECT_LT((actual - expected).norm(), 1e-12 * expected.norm());
}

TEST(KorParamLinearSolver, SupernodalMatchesDenseOnSparseChains) {
  for (bool diagonal : {false, true}) {
    ExpectSupernodalMatchesDense<KorParamLinearSolver>(300, diagonal);
    ExpectSupernodalMatchesDense<KorParamHermitianSolver>(300, diagonal);
  }
}

// An indefinite Hermitian matrix is refused as well.
TEST(KorParamLinearSolver, RefusesAnIndefiniteHermitianMatrix) {
  KorParamHermitianSolver::Matrix m(2, 2);
  m.insert(0, 0) = 1.0;
  m.insert(1, 0) = std::complex<double>(1.0, 1.0);
  m.insert(1, 1) = 1.0;
  m.makeCompressed();
  for (Method method : {Method::Dense, Method::Supernodal})
    EXPECT_FALSE(KorParamHermitianSolver::Create(method, 2)->Factorize(m)) << static_cast<int>(method);
}

}  // namespace
