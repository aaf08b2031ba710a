#include <gtest/gtest.h>

#include "platform/param/KorParamEmbedding_internal.h"
#include "platform/param/KorParamValidity_internal.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;

// The fallback must be valid by construction on every disk, with or without
// holes, however curved: it is what the operator relies on when the
// conformal map folds.
class EmbeddedSurface : public ::testing::TestWithParam<TestMesh> {};

TEST_P(EmbeddedSurface, IsValid) {
  const TestMesh& mesh = GetParam();
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  ASSERT_EQ(cleaned.GetStatus(), KorParamMesh::Status::Ok);
  for (const auto& part : cleaned.Components()) {
    const KorParamEmbedding embedding(part);
    ASSERT_TRUE(embedding.Succeeded());
    EXPECT_EQ(KorParamValidity(embedding.UV(), part.triangles).GetVerdict(), KorParamValidity::Verdict::Valid);
  }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, EmbeddedSurface,
                         ::testing::Values(korvis_test::PlanarPatchWithHoles(), korvis_test::Annulus(),
                                           korvis_test::Hemisphere(), korvis_test::Saddle(), korvis_test::GradedDome(),
                                           korvis_test::TwoComponents(), korvis_test::FilletStrip()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
