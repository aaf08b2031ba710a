#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/param/KorParamAnnulusMap_internal.h"
#include "platform/param/KorParamValidity_internal.h"
#include "tests/support/PlainMeshes.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;

KorParamMesh Cleaned(const TestMesh& mesh) {
  return KorParamMesh(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
}

// The ring keeps its radii apart by the chosen factor however long the
// tube, so every ratio from a band's to a long tube's stays valid: the
// conformal ring of the 200-long tube would need e^200.
struct RingCase {
  TestMesh mesh;
  double logRatio;
};

class AnnulusRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(AnnulusRing, IsValidWithTheShorterLoopInside) {
  const KorParamMesh cleaned = Cleaned(GetParam().mesh);
  ASSERT_EQ(cleaned.GetStatus(), KorParamMesh::Status::Ok);
  const KorParamMesh::Component& part = cleaned.Components().front();
  const KorParamAnnulusMap annulus(part);
  ASSERT_TRUE(annulus.Succeeded());
  const std::vector<double> uv = annulus.Ring(GetParam().logRatio);
  EXPECT_EQ(KorParamValidity(uv, part.triangles, &part.boundaryLoops).GetVerdict(), KorParamValidity::Verdict::Valid);
  // Every vertex between the loops, the shorter one at the inner radius.
  const std::vector<double>& strip = annulus.Strip();
  for (std::size_t i = 1; i < strip.size(); i += 2) {
    ASSERT_GE(strip[i], 0.0);
    ASSERT_LE(strip[i], 1.0);
  }
  double length[2] = {0.0, 0.0};
  for (int l = 0; l < 2; ++l) {
    const std::vector<int>& loop = part.boundaryLoops[l];
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const double* a = &part.coords[3 * static_cast<std::size_t>(loop[k])];
      const double* b = &part.coords[3 * static_cast<std::size_t>(loop[(k + 1) % loop.size()])];
      length[l] += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    }
  }
  const int inner = strip[2 * static_cast<std::size_t>(part.boundaryLoops[0].front()) + 1] == 0.0 ? 0 : 1;
  EXPECT_LE(length[inner], length[1 - inner] * (1.0 + 1e-9));
  for (int v : part.boundaryLoops[inner]) EXPECT_EQ(strip[2 * static_cast<std::size_t>(v) + 1], 0.0);
  for (int v : part.boundaryLoops[1 - inner]) EXPECT_EQ(strip[2 * static_cast<std::size_t>(v) + 1], 1.0);
}

INSTANTIATE_TEST_SUITE_P(Annuli, AnnulusRing,
                         ::testing::Values(RingCase{korvis_test::Annulus(), 0.7},
                                           RingCase{korvis_test::Band(1.0, 24), 1.0},
                                           RingCase{korvis_test::Band(50.0, 12), 5.0},
                                           RingCase{korvis_test::Band(200.0, 8), 5.0},
                                           RingCase{korvis_test::ConeBand(1.0, 3.0), 1.5}),
                         [](const auto& info) { return info.param.mesh.name + "_" + std::to_string(info.index); });

// The ring's ratio where the loops are round and the surface developable is
// the conformal one: log(outer / inner) for a flat ring, 2 pi h / girth for
// a cylinder.
TEST(KorParamAnnulusMap, EstimatesTheConformalRatioOfRoundAnnuli) {
  const KorParamMesh flat = Cleaned(korvis_test::Annulus(96, 8));
  EXPECT_NEAR(KorParamAnnulusMap::ConformalLogRatio(flat.Components().front()), std::log(2.0), 0.1);
  const KorParamMesh tube = Cleaned(korvis_test::Band(50.0, 24));
  EXPECT_NEAR(KorParamAnnulusMap::ConformalLogRatio(tube.Components().front()), 50.0, 0.5);
  const KorParamMesh disk = Cleaned(korvis_test::Hemisphere());
  EXPECT_EQ(KorParamAnnulusMap::ConformalLogRatio(disk.Components().front()), 0.0);
}

TEST(KorParamAnnulusMap, RefusesWhatIsNoAnnulus) {
  for (const TestMesh& mesh : {korvis_test::Hemisphere(), korvis_test::PlanarPatchWithHoles()}) {
    const KorParamMesh cleaned = Cleaned(mesh);
    ASSERT_EQ(cleaned.GetStatus(), KorParamMesh::Status::Ok);
    const KorParamAnnulusMap annulus(cleaned.Components().front());
    EXPECT_FALSE(annulus.Succeeded()) << mesh.name;
    EXPECT_TRUE(annulus.Strip().empty());
  }
}

}  // namespace
