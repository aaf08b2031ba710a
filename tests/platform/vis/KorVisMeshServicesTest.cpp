/*
 * Checks that a face's triangle list, strips and fans come out as one flat list of simple
 * triangles. The cases are written in vertex numbers, while the service returns the position of
 * each vertex's x in the float array. The returned array is allocated with new[] and belongs to
 * the caller. The triangulator can be swapped for the whole process, so a test that replaces it
 * has to restore it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorVisMeshServices.h"

namespace {

struct TriangulationCase {
  const char* name;
  Kor3DFaceGP::Geometry geometry;
  // Compared element by element, so the order of the triangles and of their corners counts too.
  std::vector<unsigned int> expected;  // vertex numbers, 3 per triangle
};

class TriangulationTest : public ::testing::TestWithParam<TriangulationCase> {};

TEST_P(TriangulationTest, GivesSimpleTrianglesAsXPositions) {
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(GetParam().geometry));
  unsigned int count = 0;
  unsigned int* indices = nullptr;
  ASSERT_EQ(KorVisMeshServices::TransformFaceIntoSimpleTriangles(face.get(), count, &indices), S_OK);
  // Takes ownership before the next ASSERT, which returns from the test on failure and would
  // otherwise leak the array.
  std::unique_ptr<unsigned int[]> owned(indices);
  ASSERT_EQ(count * 3, GetParam().expected.size());
  // Vertex n has its x at float 3 * n, so the triangle 2, 1, 3 is expected as 6, 3, 9.
  for (unsigned int k = 0; k < 3 * count; ++k) EXPECT_EQ(indices[k], 3 * GetParam().expected[k]) << k;
}

Kor3DFaceGP::Geometry Runs(std::vector<int> triangles, std::vector<std::vector<int>> strips,
                           std::vector<std::vector<int>> fans) {
  Kor3DFaceGP::Geometry geometry;
  // Eight vertices cover the highest number the cases use, 7. Their coordinates can all be zero
  // because only the indices are compared.
  geometry.vertices.assign(3 * 8, 0.0f);
  geometry.triangles = std::move(triangles);
  geometry.strips = std::move(strips);
  geometry.fans = std::move(fans);
  return geometry;
}

// A strip or fan of n entries gives n - 2 triangles, so runs of two or one give none. In the fan
// 5, 0, 1, 2 the first entry is a corner of both triangles: 5, 0, 1 and 5, 1, 2.
INSTANTIATE_TEST_SUITE_P(
    Runs, TriangulationTest,
    ::testing::Values(TriangulationCase{"List", Runs({0, 1, 2, 2, 1, 3}, {}, {}), {0, 1, 2, 2, 1, 3}},
                      // Odd triangles of a strip exchange their first two corners, so the
                      // whole strip keeps one winding.
                      TriangulationCase{"Strip", Runs({}, {{0, 1, 2, 3, 4}}, {}), {0, 1, 2, 2, 1, 3, 2, 3, 4}},
                      TriangulationCase{"Fan", Runs({}, {}, {{5, 0, 1, 2}}), {5, 0, 1, 5, 1, 2}},
                      TriangulationCase{"ShortRunsGiveNothing", Runs({}, {{0, 1}}, {{3}}), {}},
                      TriangulationCase{"ListsThenStripsThenFans",
                                        Runs({7, 6, 5}, {{0, 1, 2}, {3, 4, 5}}, {{0, 2, 4}}),
                                        {7, 6, 5, 0, 1, 2, 3, 4, 5, 0, 2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KorVisMeshServicesTest, NoTrianglesGivesAnEmptySuccess) {
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Runs({}, {}, {})));
  // Starts at a value other than zero, so the 0 below shows that the call resets the count itself.
  unsigned int count = 5;
  unsigned int* indices = nullptr;
  EXPECT_EQ(KorVisMeshServices::TransformFaceIntoSimpleTriangles(face.get(), count, &indices), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(indices, nullptr);
  EXPECT_EQ(KorVisMeshServices::TransformFaceIntoSimpleTriangles(nullptr, count, &indices), E_INVALIDARG);
}

TEST(KorVisMeshServicesTest, AStandInTriangulatorCanFail) {
  auto failing = [](Kor3DFaceGP*, unsigned int&, unsigned int**) -> HRESULT { return E_FAIL; };
  auto previous = KorVisMeshServices::SetTriangulator(failing);
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Runs({0, 1, 2}, {}, {})));
  unsigned int count = 0;
  unsigned int* indices = nullptr;
  EXPECT_EQ(KorVisMeshServices::TransformFaceIntoSimpleTriangles(face.get(), count, &indices), E_FAIL);
  // Restored before the last check, which then shows that the same face succeeds with the previous
  // triangulator.
  KorVisMeshServices::SetTriangulator(previous);
  EXPECT_EQ(KorVisMeshServices::TransformFaceIntoSimpleTriangles(face.get(), count, &indices), S_OK);
  delete[] indices;
}

}  // namespace
