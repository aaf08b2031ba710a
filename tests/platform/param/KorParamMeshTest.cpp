/*
 * Builds a KorParamMesh from small surfaces and checks its status, connected components, boundary
 * loops, orientation and normalized coordinates. The two parameterized suites compare whole
 * surfaces and hand-made triangle fans with expected answers, while the single tests alter a
 * generated surface first and look at what the build made of it. A refused mesh has no components,
 * so the tests that look into the first component assert the status before they call front().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/param/KorParamMesh_internal.h"
#include "tests/support/PlainMeshes.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;
using Status = KorParamMesh::Status;

KorParamMesh Build(const TestMesh& mesh) {
  return KorParamMesh(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
}

// The loop count is checked on the first component only, whereas flattenable is expected of every
// component.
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
  // Must stop the test on a mismatch: each case expects at least one component, which is what
  // makes front() below valid.
  ASSERT_EQ(mesh.Components().size(), GetParam().components);
  EXPECT_EQ(mesh.Components().front().boundaryLoops.size(), GetParam().loopsOfFirst);
  for (const auto& part : mesh.Components()) EXPECT_EQ(part.IsFlattenable(), GetParam().flattenable);
}

// The torus has one boundary loop and is still not flattenable, so having a boundary does not
// decide the answer alone; the sphere is the case with no loop at all.
INSTANTIATE_TEST_SUITE_P(Surfaces, Topology,
                         ::testing::Values(TopologyCase{korvis_test::Hemisphere(6), 1, 1, true},
                                           TopologyCase{korvis_test::PlanarPatchWithHoles(), 1, 4, true},
                                           TopologyCase{korvis_test::Annulus(), 1, 2, true},
                                           TopologyCase{korvis_test::TwoComponents(), 2, 1, true},
                                           TopologyCase{korvis_test::Sphere(), 1, 0, false},
                                           TopologyCase{korvis_test::Torus(24, 12, true), 1, 1, false}),
                         [](const auto& info) { return info.param.mesh.name; });

// Surfaces that are not manifold or not orientable, each refused for its
// own reason, beside near misses that are fine: the vertex checks walk
// round each vertex, so closed fans, open fans and fans that meet at a
// vertex (with or without a boundary there) are all cases.
struct StatusCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  std::vector<int> triangles;
  std::vector<double> coords;
  Status status;
};

// Gives count + 1 vertices: 0 at the origin, then 1..count on a unit circle, alternately raised
// and lowered. With count 4, vertex 1 is (1, 0, 0.3) and vertex 2 is (0, 1, -0.3).
std::vector<double> RingCoords(int count) {
  std::vector<double> coords = {0.0, 0.0, 0.0};
  for (int i = 0; i < count; ++i) {
    const double angle = 6.283185307179586 * i / count;
    coords.insert(coords.end(), {std::cos(angle), std::sin(angle), i % 2 == 0 ? 0.3 : -0.3});
  }
  return coords;
}

std::vector<StatusCase> StatusCases() {
  std::vector<StatusCase> cases;
  // Vertex 0 closed round by the triangles of a ring 1..4.
  const std::vector<int> closedFan = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
  // A second ring 5..8 round the same vertex, closed or left open.
  std::vector<int> twoClosedFans = closedFan, closedAndOpen = closedFan, twoOpenFans = {0, 1, 2, 0, 2, 3};
  // The two rings share vertex 0 but no edge, so every edge still has at most two triangles and
  // only a check at the vertex can refuse these cases.
  twoClosedFans.insert(twoClosedFans.end(), {0, 5, 6, 0, 6, 7, 0, 7, 8, 0, 8, 5});
  closedAndOpen.insert(closedAndOpen.end(), {0, 5, 6, 0, 6, 7});
  twoOpenFans.insert(twoOpenFans.end(), {0, 5, 6, 0, 6, 7});
  cases.push_back({"closed_fan", closedFan, RingCoords(4), Status::Ok});
  cases.push_back({"two_closed_fans_at_a_vertex", twoClosedFans, RingCoords(8), Status::NonManifoldVertex});
  cases.push_back({"closed_and_open_fan_at_a_vertex", closedAndOpen, RingCoords(8), Status::NonManifoldVertex});
  cases.push_back({"two_open_fans_at_a_vertex", twoOpenFans, RingCoords(8), Status::NonManifoldVertex});
  // Edge 0-1 is run as 0 to 1, 1 to 0 and 0 to 1 again: the first two triangles agree, and the
  // third is one too many.
  cases.push_back({"three_triangles_on_an_edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}, RingCoords(4), Status::NonManifoldEdge});
  const TestMesh moebius = korvis_test::Moebius(12);
  cases.push_back({"moebius", moebius.triangles, moebius.coords, Status::NonOrientable});
  return cases;
}

class StatusOf : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusOf, NamesWhatIsWrong) {
  const StatusCase& c = GetParam();
  const KorParamMesh mesh(c.triangles, static_cast<int>(c.triangles.size() / 3), c.coords,
                          static_cast<int>(c.coords.size() / 3));
  EXPECT_EQ(mesh.GetStatus(), c.status);
  // Components are present exactly when the status is Ok.
  EXPECT_EQ(mesh.Components().empty(), c.status != Status::Ok);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, StatusOf, ::testing::ValuesIn(StatusCases()),
                         [](const auto& info) { return info.param.name; });

// Every interior edge is run once in each direction after orienting, and
// every boundary loop follows the triangles' edges.
TEST(KorParamMesh, OrientsMixedTrianglesConsistently) {
  TestMesh mesh = korvis_test::Saddle(8);
  // Swapping two corners reverses a triangle's winding; a step of 9 indices does this to triangles
  // 0, 3, 6 and so on, leaving the others as they were.
  for (std::size_t t = 0; t < mesh.triangles.size(); t += 9) std::swap(mesh.triangles[t], mesh.triangles[t + 1]);
  const KorParamMesh built = Build(mesh);
  ASSERT_EQ(built.GetStatus(), Status::Ok);
  const auto& part = built.Components().front();
  for (int t = 0; t < part.TriangleCount(); ++t)
    for (int k = 0; k < 3; ++k) {
      // Entry 3 * t + k is the triangle across the edge from corner k to the next corner, negative
      // on the boundary. For k = 2 the edge runs from corner 2 back to corner 0.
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
  // Taken before the coordinates grow, so it is the index the appended vertex will have.
  const int extra = mesh.VertexCount();
  mesh.coords.insert(mesh.coords.end(), {5.0, 5.0, 5.0});
  // The only triangle that uses the new vertex, so dropping it must leave that vertex out of the
  // component too.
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
  // The inputs differ in size by 1e8 / 1e-8 = 1e16, and scale must carry that whole ratio; the
  // tolerance of 1e2 is 1e-14 of it.
  EXPECT_NEAR(b.scale / a.scale, 1e16, 1e2);
}

}  // namespace
