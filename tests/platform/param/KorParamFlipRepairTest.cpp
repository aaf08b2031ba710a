/*
 * Tests the mending of folded triangles in a flat map. A fixture supplies a planar grid whose uv
 * equal its coordinates, with one vertex displaced by a chosen amount; the repair must restore
 * validity near it, keep distant vertices exactly, and report no success when nothing is folded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/param/KorParamFlipRepair_internal.h"
#include "platform/param/KorParamValidity_internal.h"
#include "tests/support/TestSurfaces.h"

namespace {

struct FoldedPlane {
  korvis_test::TestMesh mesh = korvis_test::Grid("plane", 16, 16, [](double s, double t, double* p) {
    p[0] = s;
    p[1] = t;
    p[2] = 0.0;
  });
  // Members initialise in declaration order, so mesh has to stay above cleaned, which reads it.
  KorParamMesh cleaned{mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount()};
  std::vector<double> uv;

  // The identity map with vertex (8, 8) pushed over its neighbours by `push` cells.
  explicit FoldedPlane(double push) {
    const auto& part = cleaned.Components().front();
    for (int v = 0; v < part.VertexCount(); ++v) uv.insert(uv.end(), {part.coords[3 * v], part.coords[3 * v + 1]});
    // Sixteen cells make 17 vertices a row. A push of 1.6 adds 0.1 to u, beyond the neighbour
    // 0.0625 away.
    uv[2 * (8 * 17 + 8)] += push / 16.0;
  }
  const KorParamMesh::Component& Part() const { return cleaned.Components().front(); }
};

TEST(KorParamFlipRepair, MendsALocalFoldAndLeavesTheRestInPlace) {
  const FoldedPlane folded(1.6);
  // Without a real fold in the input, the checks below would prove nothing.
  ASSERT_FALSE(KorParamValidity(folded.uv, folded.Part().triangles).IsValid());
  const KorParamFlipRepair repair(folded.Part(), folded.uv);
  ASSERT_TRUE(repair.Succeeded());
  EXPECT_TRUE(KorParamValidity(repair.UV(), folded.Part().triangles).IsValid());
  // Vertices well away from the fold are where they were.
  for (int v : {0, 16, 17 * 16, 17 * 17 - 1, 3 * 17 + 3})
    for (int d = 0; d < 2; ++d) EXPECT_EQ(repair.UV()[2 * v + d], folded.uv[2 * v + d]) << v;
}

TEST(KorParamFlipRepair, DoesNothingWithoutAFold) {
  const FoldedPlane flat(0.0);
  EXPECT_FALSE(KorParamFlipRepair(flat.Part(), flat.uv).Succeeded());
}

}  // namespace
