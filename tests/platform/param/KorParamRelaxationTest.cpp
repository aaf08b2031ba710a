#include <gtest/gtest.h>

#include "platform/param/KorParamEmbedding_internal.h"
#include "platform/param/KorParamQuality.h"
#include "platform/param/KorParamRelaxation_internal.h"
#include "platform/param/KorParamValidity_internal.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;

// From the circle embedding, relaxing must lower the energy and the
// distortion and keep the flattening valid.
class RelaxedSurface : public ::testing::TestWithParam<TestMesh> {};

TEST_P(RelaxedSurface, StaysValidAndLowersDistortion) {
  const TestMesh& mesh = GetParam();
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  const auto& part = cleaned.Components().front();
  const KorParamEmbedding start(part);
  ASSERT_TRUE(start.Succeeded());
  const KorParamRelaxation relaxed(part, start.UV());
  EXPECT_GT(relaxed.Steps(), 0);
  EXPECT_LT(relaxed.FinalEnergy(), relaxed.InitialEnergy());
  EXPECT_TRUE(KorParamValidity(relaxed.UV(), part.triangles).IsValid());
  const auto distortion = [&](const std::vector<double>& uv) {
    return KorParamQuality(part.coords.data(), part.triangles.data(), part.TriangleCount(), uv.data(),
                           part.VertexCount())
        .GetAreaDistortion();
  };
  EXPECT_LT(distortion(relaxed.UV()), distortion(start.UV()));
}

INSTANTIATE_TEST_SUITE_P(Surfaces, RelaxedSurface,
                         ::testing::Values(korvis_test::Hemisphere(12), korvis_test::PlanarPatchWithHoles(12),
                                           korvis_test::GradedDome(12)),
                         [](const auto& info) { return info.param.name; });

}  // namespace
