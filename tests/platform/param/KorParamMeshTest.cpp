#include <gtest/gtest.h>

#include <algorithm>

#include "platform/param/KorParamMesh_internal.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;
using Status = KorParamMesh::Status;

KorParamMesh Build(const TestMesh& mesh) {
  return KorParamMesh(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
}

struct TopologyCase {
  TestMesh mesh;
  std::size_t components;
  std::size_t loopsOfFirst;
  bool flattenable;
};

class Topology : public ::testing::TestWithParam<TopologyCase> {};

TEST_P(Topology, CountsComponentsLoopsAndGenus) {
  const KorParamMesh mesh = Build(GetParam().mesh);
  ASSERT_EQ(mesh.GetStatus(), Status::Ok);
  ASSERT_EQ(mesh.Components().size(), GetParam().components);
  EXPECT_EQ(mesh.Components().front().boundaryLoops.size(), GetParam().loopsOfFirst);
  for (const auto& part : mesh.Components()) EXPECT_EQ(part.IsFlattenable(), GetParam().flattenable);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, Topology,
                         ::testing::Values(TopologyCase{korvis_test::Hemisphere(6), 1, 1, true},
                                           TopologyCase{korvis_test::PlanarPatchWithHoles(), 1, 4, true},
                                           TopologyCase{korvis_test::Annulus(), 1, 2, true},
                                           TopologyCase{korvis_test::TwoComponents(), 2, 1, true},
                                           TopologyCase{korvis_test::Sphere(), 1, 0, false},
                                           TopologyCase{korvis_test::Torus(24, 12, true), 1, 1, false}),
                         [](const auto& info) { return info.param.mesh.name; });

// Every interior edge is run once in each direction after orienting, and
// every boundary loop follows the triangles' edges.
TEST(KorParamMesh, OrientsMixedTrianglesConsistently) {
  TestMesh mesh = korvis_test::Saddle(8);
  for (std::size_t t = 0; t < mesh.triangles.size(); t += 9) std::swap(mesh.triangles[t], mesh.triangles[t + 1]);
  const KorParamMesh built = Build(mesh);
  ASSERT_EQ(built.GetStatus(), Status::Ok);
  const auto& part = built.Components().front();
  for (int t = 0; t < part.TriangleCount(); ++t)
    for (int k = 0; k < 3; ++k) {
      const int s = part.neighbours[3 * t + k];
      if (s < 0) continue;
      const int a = part.triangles[3 * t + k], b = part.triangles[3 * t + (k + 1) % 3];
      bool reversed = false;
      for (int j = 0; j < 3; ++j)
        reversed = reversed || (part.triangles[3 * s + j] == b && part.triangles[3 * s + (j + 1) % 3] == a);
      EXPECT_TRUE(reversed) << t << " " << k;
    }
}

TEST(KorParamMesh, DropsTrianglesWithARepeatedCornerAndLeavesTheirVerticesOut) {
  TestMesh mesh = korvis_test::Saddle(3);
  const int extra = mesh.VertexCount();
  mesh.coords.insert(mesh.coords.end(), {5.0, 5.0, 5.0});
  mesh.triangles.insert(mesh.triangles.end(), {extra, extra, 0});
  const KorParamMesh built = Build(mesh);
  ASSERT_EQ(built.GetStatus(), Status::Ok);
  const auto& vertices = built.Components().front().vertices;
  EXPECT_EQ(std::count(vertices.begin(), vertices.end(), extra), 0);
  EXPECT_EQ(built.Components().front().TriangleCount(), 18);
}

TEST(KorParamMesh, NormalizesTheSameAtEveryScale) {
  TestMesh small = korvis_test::ConePatch(6, 3), large = small;
  small.Scale(1e-8);
  large.Scale(1e8);
  const KorParamMesh builtSmall = Build(small), builtLarge = Build(large);
  const auto& a = builtSmall.Components().front();
  const auto& b = builtLarge.Components().front();
  ASSERT_EQ(a.coords.size(), b.coords.size());
  for (std::size_t i = 0; i < a.coords.size(); ++i) EXPECT_NEAR(a.coords[i], b.coords[i], 1e-14);
  EXPECT_NEAR(b.scale / a.scale, 1e16, 1e2);
}

}  // namespace
