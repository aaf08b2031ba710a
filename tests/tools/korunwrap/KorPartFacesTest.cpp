#include "tools/korunwrap/KorPartFaces.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/korunwrap/KorTestShapes.h"

namespace {

using kortool_test::Shape;

KorMeshPart PartOf(const std::vector<Shape>& shapes, int filePartCount = 2) {
  KorMeshPart part;
  for (const Shape& shape : shapes) {
    const int base = static_cast<int>(part.positions.size() / 3);
    part.positions.insert(part.positions.end(), shape.positions.begin(), shape.positions.end());
    for (int v : shape.triangles) part.triangles.push_back(base + v);
  }
  part.cornerSeamIds.assign(part.triangles.size(), 0);
  part.filePartCount = filePartCount;
  return part;
}

// Three triangles on one edge.
Shape Fin() { return {"fin", {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, -1, 0, 0.5f, 0, 1}, {0, 1, 2, 1, 0, 3, 0, 1, 4}}; }

// Two triangles that share one corner and no edge: each a disk, but one
// piece with two fans at that corner to the flattening (a box whose texture
// seam ends at a vertex is cut so).
Shape Bowtie() { return {"bowtie", {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0}, {0, 1, 2, 0, 3, 4}}; }

struct DiskCase {
  const char* name;
  std::vector<Shape> shapes;
  bool disks;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class KorPartFacesTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(KorPartFacesTest, KeepsDisksWholeAndSplitsTheRest) {
  const DiskCase& row = GetParam();
  const KorMeshPart part = PartOf(row.shapes);
  EXPECT_EQ(KorPartFaces::IsDisks(part), row.disks);
  const std::vector<int> faces = KorPartFaces({}, KorPartFaces::Rule::NonDisks)(part, "m.obj");
  ASSERT_EQ(faces.size(), part.triangles.size() / 3);
  const int faceCount = *std::max_element(faces.begin(), faces.end()) + 1;
  if (row.disks) {
    EXPECT_EQ(faceCount, 1) << "kept whole";
  } else {
    EXPECT_GT(faceCount, 1) << "split";
  }
}

const DiskCase kCases[] = {
    {"Grid", {kortool_test::Grid()}, true},
    {"TwoGrids", {kortool_test::Grid(), kortool_test::Grid(10.0f)}, true},
    {"ClosedCube", {kortool_test::Cube()}, false},
    {"TorusWithAHandle", {kortool_test::Torus()}, false},
    {"GridBesideACube", {kortool_test::Grid(), kortool_test::Cube(10.0f)}, false},
    {"ThreeTrianglesOnAnEdge", {Fin()}, false},
    {"TrianglesTouchingAtACorner", {Bowtie()}, false},
};

INSTANTIATE_TEST_SUITE_P(Parts, KorPartFacesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

// A triangle that names one position twice, its two corners there on
// different seams, leans on an inner edge of the grid as a third triangle.
// The face leaves it out, so the part is judged without it: a disk.
TEST(KorPartFacesRules, TriangleNamingAPositionTwiceIsJudgedAsTheFaceLeavesIt) {
  KorMeshPart part = PartOf({kortool_test::Grid()});
  part.triangles.insert(part.triangles.end(), {12, 12, 13});
  part.cornerSeamIds.insert(part.cornerSeamIds.end(), {0, 7, 0});
  EXPECT_TRUE(KorPartFaces::IsDisks(part));
  const std::vector<int> faces = KorPartFaces({}, KorPartFaces::Rule::NonDisks)(part, "m.obj");
  EXPECT_EQ(*std::max_element(faces.begin(), faces.end()), 0) << "kept whole";
  EXPECT_EQ(faces.back(), -1);
}

// A file's only part has no parts of the file to keep: it is split as
// before, whatever its shape; `Always` splits every part.
TEST(KorPartFacesRules, OnlyPartAndAlwaysAreSplit) {
  const KorMeshPart only = PartOf({kortool_test::Grid(0.0f, 30)}, 1);
  const KorMeshPart several = PartOf({kortool_test::Grid(0.0f, 30)}, 3);
  const auto faces = [](const std::vector<int>& ids) { return *std::max_element(ids.begin(), ids.end()) + 1; };
  const KorFaceSplitResult split = KorFaceSplitter().Split(only.positions, only.triangles, &only.cornerSeamIds);
  EXPECT_EQ(faces(KorPartFaces({}, KorPartFaces::Rule::NonDisks)(only, "m.obj")), split.faceCount);
  EXPECT_EQ(faces(KorPartFaces({}, KorPartFaces::Rule::Always)(several, "m.obj")), split.faceCount);
  EXPECT_EQ(faces(KorPartFaces({}, KorPartFaces::Rule::NonDisks)(several, "m.obj")), 1);
}

}  // namespace
