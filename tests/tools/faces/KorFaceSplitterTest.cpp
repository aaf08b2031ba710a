/*
 * Runs the face splitter over many meshes and checks what it returns. A mesh goes through
 * SplitMesh, and the resulting face numbers are judged against the input by FaceProblems, whose
 * empty string means nothing to report. Options turns refinement off unless a test asks for
 * rounds. The FaceSplitOperator fixture replaces the parameterization operator with one steered
 * through the global standInLog, and puts the previous factory back afterwards. Tests that need
 * the real operator probe it with RealOperatorWorks first and skip if it does not flatten. The
 * annulus cutter and the flattening check are also driven directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/param/KorParamOperator.h"
#include "tests/support/FaceDiskCheck.h"
#include "tests/support/OffReader.h"
#include "tests/support/PlainMeshes.h"
#include "tools/faces/KorAnnulusCutter.h"
#include "tools/faces/KorFaceFlattenCheck.h"
#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceSplitter.h"

namespace {

using korvis_test::FaceProblems;
using korvis_test::TestMesh;
using Mode = KorFaceSplitOptions::Mode;

// Zero rounds by default overrides whatever the options struct starts with, so a test sees the
// effect of refinement only when it passes a count. A test that wants the defaults untouched has
// to build KorFaceSplitOptions itself.
KorFaceSplitOptions Options(Mode mode, int refinementRounds = 0) {
  KorFaceSplitOptions options;
  options.mode = mode;
  options.maximumRefinementRounds = refinementRounds;
  return options;
}

// The splitter is built anew for each call, so two calls can share no state through it. Whatever
// Positions returns by value lives until Split has returned.
KorFaceSplitResult SplitMesh(const TestMesh& mesh, const KorFaceSplitOptions& options) {
  return KorFaceSplitter(options).Split(mesh.Positions(), mesh.triangles, mesh.Seams());
}

// Takes the cross product of two edges from the first corner, so the direction follows the
// winding. It reads the mesh's double coordinates and not the float positions given to the
// splitter, which keeps this check independent of the splitter's own normals.
std::vector<std::array<double, 3>> Normals(const TestMesh& mesh) {
  std::vector<std::array<double, 3>> normals;
  for (int t = 0; t < mesh.TriangleCount(); ++t) {
    std::array<std::array<double, 3>, 3> p;
    for (int k = 0; k < 3; ++k) {
      for (int a = 0; a < 3; ++a) p[k][a] = mesh.coords[3 * std::size_t(mesh.triangles[3 * std::size_t(t) + k]) + a];
    }
    const std::array<double, 3> u{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const std::array<double, 3> v{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has a cross product of length zero. It gets the zero vector here,
    // since dividing would give NaN, and NaN compares unequal even to itself.
    for (double& c : n) c = length > 0 ? c / length : 0.0;
    normals.push_back(n);
  }
  return normals;
}

// A lone edge of three triangles (a fin), two fans on one vertex (a bow
// tie), a pillow of two triangles, a triangle given twice.
TestMesh Fin() {
  korvis_test::PlainMeshBuilder b("fin");
  const int a = b.Vertex(0, 0, 0), c = b.Vertex(1, 0, 0);
  // This triangle runs along the shared edge from a to c and the other two run from c to a. The
  // edge therefore has two candidates of opposite direction for one triangle, and winding alone
  // does not pair them up.
  b.Triangle(a, c, b.Vertex(0.5, 1, 0));
  b.Triangle(c, a, b.Vertex(0.5, -1, 0));
  b.Triangle(c, a, b.Vertex(0.5, 0, 1));
  return b.Take();
}

TestMesh BowTie() {
  korvis_test::PlainMeshBuilder b("bowtie");
  const int centre = b.Vertex(0, 0, 0);
  // The order in which the two Vertex calls run is up to the compiler, so the outer vertices may
  // swap indices between builds. The winding stays the same, because it follows the argument
  // positions.
  b.Triangle(centre, b.Vertex(1, 0, 0), b.Vertex(1, 1, 0));
  b.Triangle(centre, b.Vertex(-1, 0, 0), b.Vertex(-1, -1, 0));
  return b.Take();
}

TestMesh Pillow() {
  korvis_test::PlainMeshBuilder b("pillow");
  const int p = b.Vertex(0, 0, 0), q = b.Vertex(1, 0, 0), r = b.Vertex(0, 1, 0);
  b.Triangle(p, q, r);
  // The same three corners in reverse order: each edge is shared by both triangles and none is
  // left as border. A face holding both would be a closed surface and not a disk, so the two must
  // end up apart.
  b.Triangle(p, r, q);
  return b.Take();
}

TestMesh TwiceGiven() {
  TestMesh mesh = korvis_test::Grid(2, 2);
  mesh.name = "twicegiven";
  mesh.triangles.insert(mesh.triangles.end(), mesh.triangles.begin(), mesh.triangles.begin() + 3);
  return mesh;
}

// Two cubes sharing one corner vertex and, separately, one edge.
TestMesh CubesTouching() {
  TestMesh first = korvis_test::Cube(2);
  TestMesh mesh = first;
  mesh.name = "cubestouching";
  const int offset = first.VertexCount();
  for (std::size_t v = 0; v < first.coords.size(); v += 3) {
    // The copy is shifted by (1, 1, 1). The coordinates are read from first, which stays unchanged
    // while mesh grows.
    mesh.coords.insert(mesh.coords.end(), {first.coords[v] + 1, first.coords[v + 1] + 1, first.coords[v + 2] + 1});
  }
  // Vertex (1, 1, 1) of the first cube is (0, 0, 0) of the second: weld it.
  int shared = -1, moved = -1;
  for (int v = 0; v < first.VertexCount(); ++v) {
    // Exact comparison is enough because both corners are searched for by whole numbers. Both
    // searches must succeed: an index still at -1 would leave the cubes unwelded or put -1 into
    // the triangles.
    if (first.coords[3 * v] == 1 && first.coords[3 * v + 1] == 1 && first.coords[3 * v + 2] == 1) shared = v;
    if (first.coords[3 * v] == 0 && first.coords[3 * v + 1] == 0 && first.coords[3 * v + 2] == 0) moved = v;
  }
  // Each index of the copy moves up by the first cube's vertex count, except the welded corner,
  // which becomes the first cube's own vertex. The copied vertex at moved + offset stays in
  // coords, but no triangle names it.
  for (int index : first.triangles) mesh.triangles.push_back(index == moved ? shared : index + offset);
  return mesh;
}

// CaseName builds test names from these meshes' names, so a mesh added here needs a name of its
// own made of letters, digits and underscores. GoogleTest refuses duplicates and other characters.
std::vector<TestMesh> AllMeshes() {
  return {korvis_test::Cube(1),
          korvis_test::Cube(4),
          korvis_test::IcoSphere(0),
          korvis_test::IcoSphere(3),
          korvis_test::QuadTorus(24, 12),
          korvis_test::QuadTorus(48, 6, 0.6),
          korvis_test::Grid(6, 4),
          korvis_test::SeamedGrid(8, 8, 4, 8),
          korvis_test::SeamedGrid(8, 8, 4, 5),
          korvis_test::Moebius(16),
          Fin(),
          BowTie(),
          Pillow(),
          TwiceGiven(),
          CubesTouching()};
}

struct MeshAndMode {
  TestMesh mesh;
  Mode mode;
};

// Fifteen meshes in two modes give 30 cases, and each EveryMesh test runs once for each of them.
std::vector<MeshAndMode> AllCases() {
  std::vector<MeshAndMode> cases;
  for (const TestMesh& mesh : AllMeshes()) {
    cases.push_back({mesh, Mode::Auto});
    cases.push_back({mesh, Mode::SharpEdgesOnly});
  }
  return cases;
}

std::string CaseName(const testing::TestParamInfo<MeshAndMode>& info) {
  return info.param.mesh.name + (info.param.mode == Mode::Auto ? "_auto" : "_sharp");
}

class EveryMesh : public testing::TestWithParam<MeshAndMode> {};

TEST_P(EveryMesh, GivesDisksOnly) {
  const KorFaceSplitResult result = SplitMesh(GetParam().mesh, Options(GetParam().mode));
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_TRUE(result.message.empty());
  // Comparing with the empty string, and not just testing for it, prints the reported problems
  // when the check fails.
  EXPECT_EQ(FaceProblems(GetParam().mesh, result.faceOfTriangle, result.faceCount), "");
}

TEST_P(EveryMesh, GivesTheSameFacesTwiceAndAtAnyScale) {
  const TestMesh& mesh = GetParam().mesh;
  const KorFaceSplitResult reference = SplitMesh(mesh, Options(GetParam().mode));
  ASSERT_TRUE(reference.Ok());
  // Compares the face numbers themselves and not just the partition, so the numbering has to be
  // repeatable too.
  EXPECT_EQ(SplitMesh(mesh, Options(GetParam().mode)).faceOfTriangle, reference.faceOfTriangle);
  // Powers of two scale floats exactly, so any difference is the splitter's.
  for (float scale : {std::ldexp(1.0f, -100), std::ldexp(1.0f, -27), std::ldexp(1.0f, 27), std::ldexp(1.0f, 100)}) {
    TestMesh scaled = mesh;
    for (double& c : scaled.coords) c *= scale;
    EXPECT_EQ(SplitMesh(scaled, Options(GetParam().mode)).faceOfTriangle, reference.faceOfTriangle) << scale;
  }
}

INSTANTIATE_TEST_SUITE_P(FaceSplit, EveryMesh, testing::ValuesIn(AllCases()), CaseName);

TEST(FaceSplitSharpEdges, CubeGivesItsSixSidesInBothModes) {
  for (int n : {1, 4}) {
    const TestMesh cube = korvis_test::Cube(n);
    const auto normals = Normals(cube);
    for (Mode mode : {Mode::Auto, Mode::SharpEdgesOnly}) {
      const KorFaceSplitResult result = SplitMesh(cube, Options(mode));
      ASSERT_TRUE(result.Ok());
      // When no face mixes normals, each side needs at least one face of its own. A total of six
      // then means exactly one face per side, however finely the sides are divided.
      EXPECT_EQ(result.faceCount, 6) << n;
      for (int t = 0; t < cube.TriangleCount(); ++t) {
        // Every face lies in one side: same face, same normal.
        for (int s = 0; s < t; ++s) {
          if (result.faceOfTriangle[t] == result.faceOfTriangle[s]) {
            // The components are compared exactly, without a tolerance. That suits sides parallel
            // to the axes, where normalizing leaves just zeros and ones.
            EXPECT_EQ(normals[t], normals[s]);
          }
        }
      }
    }
  }
}

TEST(FaceSplitSharpEdges, ThresholdDecidesWhichEdgesCut) {
  // The coarse sphere's facets meet at about 41.8 degrees.
  const TestMesh sphere = korvis_test::IcoSphere(0);
  KorFaceSplitOptions options = Options(Mode::SharpEdgesOnly);
  // Below 41.8 degrees, so each edge counts as sharp and the 20 facets all come apart. The 50
  // degrees further down lie above it, so no edge is sharp and the cuts come only from the need
  // for disks.
  options.sharpAngleDegrees = 30.0;
  EXPECT_EQ(SplitMesh(sphere, options).faceCount, 20);
  options.sharpAngleDegrees = 50.0;
  const KorFaceSplitResult smooth = SplitMesh(sphere, options);
  EXPECT_GE(smooth.faceCount, 2);  // closed: cut into disks
  EXPECT_LT(smooth.faceCount, 20);
}

TEST(FaceSplitAuto, MergesTheFacetsOfACoarseSphereButNotTheSidesOfACube) {
  const TestMesh sphere = korvis_test::IcoSphere(0);
  const KorFaceSplitResult automatic = SplitMesh(sphere, Options(Mode::Auto));
  ASSERT_TRUE(automatic.Ok());
  EXPECT_LT(automatic.faceCount, 20);
  EXPECT_EQ(FaceProblems(sphere, automatic.faceOfTriangle, automatic.faceCount), "");
  // Two cube sides merged lie 45 degrees from their mean normal.
  KorFaceSplitOptions wide = Options(Mode::Auto);
  // One degree short of those 45, so the cone has to rule out the merge of any two sides.
  wide.sharpMergeConeDegrees = 44.0;
  EXPECT_EQ(SplitMesh(korvis_test::Cube(1), wide).faceCount, 6);
}

TEST(FaceSplitAuto, ClosedSmoothSurfacesBecomeSeveralDisksWithinTheCone) {
  for (const TestMesh& mesh : {korvis_test::IcoSphere(3), korvis_test::QuadTorus(24, 12)}) {
    const KorFaceSplitResult result = SplitMesh(mesh, Options(Mode::Auto));
    ASSERT_TRUE(result.Ok());
    // A cap within a 60 degree cone holds at most a quarter of a sphere.
    EXPECT_GE(result.faceCount, 4) << mesh.name;
    const auto normals = Normals(mesh);
    std::map<int, std::vector<int>> faces;
    for (int t = 0; t < mesh.TriangleCount(); ++t) faces[result.faceOfTriangle[t]].push_back(t);
    for (const auto& [face, triangles] : faces) {
      double worst = 1.0;
      for (int a : triangles) {
        for (int b : triangles) {
          // Keeps the smallest cosine over all pairs, which belongs to the widest angle. Starting
          // at 1.0 stands for no angle at all, the right result for a face of one triangle.
          worst = std::min(
              worst, normals[a][0] * normals[b][0] + normals[a][1] * normals[b][1] + normals[a][2] * normals[b][2]);
        }
      }
      // No two normals of a face further apart than twice the cone.
      EXPECT_GT(worst, std::cos(2 * 60.0 * 3.14159265358979 / 180.0) - 1e-9) << mesh.name << " face " << face;
    }
  }
}

TEST(FaceSplitAuto, GrowsOneFaceOverAFlatRegion) {
  const KorFaceSplitResult result = SplitMesh(korvis_test::Grid(20, 20), Options(Mode::Auto));
  // Nothing in a flat grid without seams calls for a cut, so a second face would mean that growth
  // stopped for its size or started from several places without joining up.
  EXPECT_EQ(result.faceCount, 1);
}

TEST(FaceSplitSeams, SeamAcrossAFlatGridGivesTwoFaces) {
  const TestMesh mesh = korvis_test::SeamedGrid(8, 8, 4, 8);
  for (Mode mode : {Mode::Auto, Mode::SharpEdgesOnly}) {
    const KorFaceSplitResult result = SplitMesh(mesh, Options(mode));
    EXPECT_EQ(result.faceCount, 2);
    EXPECT_EQ(FaceProblems(mesh, result.faceOfTriangle, result.faceCount), "");
  }
}

TEST(FaceSplitSeams, SeamEndingInsideStillSeparatesItsTwoSides) {
  // FaceProblems reports any seam edge with both triangles in one face.
  const TestMesh mesh = korvis_test::SeamedGrid(8, 8, 4, 5);
  for (Mode mode : {Mode::Auto, Mode::SharpEdgesOnly}) {
    const KorFaceSplitResult result = SplitMesh(mesh, Options(mode));
    // A seam that stops inside does not divide the grid by itself. The rest of the cut is the
    // splitter's choice, so the test asks for at least two faces and leaves the exact number open.
    EXPECT_GE(result.faceCount, 2);
    EXPECT_EQ(FaceProblems(mesh, result.faceOfTriangle, result.faceCount), "");
  }
}

TEST(FaceSplitSeams, EqualSeamIdsChangeNothing) {
  TestMesh mesh = korvis_test::QuadTorus(24, 12);
  const KorFaceSplitResult plain = SplitMesh(mesh, Options(Mode::Auto));
  // Seam ids come one per triangle corner, which is why the array is as long as triangles. With
  // the same id everywhere no edge sees two different ids, so the result must match the split made
  // before the ids were set.
  mesh.seams.assign(mesh.triangles.size(), 7);
  EXPECT_EQ(SplitMesh(mesh, Options(Mode::Auto)).faceOfTriangle, plain.faceOfTriangle);
}

TEST(FaceSplitInput, TrianglesNamingAVertexTwiceGetNoFaceAndFlatOnesDo) {
  TestMesh mesh = korvis_test::Grid(3, 3);
  mesh.triangles.insert(mesh.triangles.end(), {0, 0, 5});
  // Taken before coords grows, so it is the index the new vertex is about to get.
  const int flatA = mesh.VertexCount();
  mesh.coords.insert(mesh.coords.end(), {0.5, 0.0, 0.0});
  // A triangle of three collinear points on the grid's border.
  mesh.triangles.insert(mesh.triangles.end(), {0, flatA, 4});
  const KorFaceSplitResult result = SplitMesh(mesh, Options(Mode::Auto));
  ASSERT_TRUE(result.Ok());
  // The two added triangles are the last two of the mesh. The result keeps one entry per input
  // triangle, so the refused one holds -1 and does not shift the entries after it.
  EXPECT_EQ(result.faceOfTriangle[mesh.TriangleCount() - 2], -1);
  EXPECT_GE(result.faceOfTriangle[mesh.TriangleCount() - 1], 0);
  EXPECT_EQ(FaceProblems(mesh, result.faceOfTriangle, result.faceCount), "");
}

TEST(FaceSplitInput, NonFiniteCoordinatesOfUnusedVerticesDoNotMatter) {
  TestMesh mesh = korvis_test::Grid(2, 2);
  // The vertex is appended after the triangles were made, so none of them names it. A NaN in a
  // vertex that a triangle does use is an error, as the bad input test shows.
  mesh.coords.insert(mesh.coords.end(), {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
  EXPECT_TRUE(SplitMesh(mesh, Options(Mode::Auto)).Ok());
}

// Random triangles over few vertices on a coarse lattice: edges of many
// triangles, opposite windings, bow ties, repeated corners, flat and
// coincident triangles, seams anywhere.
TestMesh TriangleSoup(unsigned seed) {
  // The standard fixes the sequence of mt19937 for a seed, and taking remainders avoids the
  // library distributions, whose results differ between implementations. A seed thus names the
  // same soup everywhere. Adding or moving a draw changes the soups.
  std::mt19937 random(seed);
  TestMesh mesh;
  mesh.name = "soup" + std::to_string(seed);
  // Gives 4 to 27 vertices and 1 to 80 triangles. Coordinates are 0, 1 or 2, so there are only 27
  // places and different vertices often coincide.
  const int vertices = 4 + static_cast<int>(random() % 24);
  const int triangles = 1 + static_cast<int>(random() % 80);
  for (int v = 0; v < vertices; ++v) {
    for (int a = 0; a < 3; ++a) mesh.coords.push_back(static_cast<double>(random() % 3));
  }
  for (int t = 0; t < 3 * triangles; ++t) mesh.triangles.push_back(static_cast<int>(random() % vertices));
  // Even seeds carry seam ids and odd ones leave the array empty, so both kinds of input are
  // covered. These draws come last, after the coordinates and triangles are settled.
  if (seed % 2 == 0) {
    for (int c = 0; c < 3 * triangles; ++c) mesh.seams.push_back(static_cast<int>(random() % 3));
  }
  return mesh;
}

class TriangleSoups : public testing::TestWithParam<unsigned> {};

TEST_P(TriangleSoups, GiveDisksOnly) {
  const TestMesh soup = TriangleSoup(GetParam());
  for (Mode mode : {Mode::Auto, Mode::SharpEdgesOnly}) {
    // Zero rounds checks the first split by itself, and the default number checks that refinement
    // keeps faces valid on the same soup.
    for (int rounds : {0, KorFaceSplitOptions::kDefaultMaximumRefinementRounds}) {
      const KorFaceSplitResult result = SplitMesh(soup, Options(mode, rounds));
      ASSERT_TRUE(result.Ok()) << result.message;
      EXPECT_EQ(FaceProblems(soup, result.faceOfTriangle, result.faceCount), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FaceSplit, TriangleSoups, testing::Range(0u, 60u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

struct BadInput {
  std::string name;
  std::vector<float> positions;
  std::vector<int> triangles;
  std::vector<int> seams;
  // Tells an absent seam array from a present one: false passes a null pointer, true passes the
  // address of seams even when its length is wrong.
  bool withSeams;
  KorFaceSplitStatus status;
};

TEST(FaceSplitInput, BadInputGivesAClearErrorAndNoFaces) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // Each case breaks one rule. The square has four vertices, so 4 is the first index past the end.
  // The huge index would overflow an int when multiplied by three, so it has to be refused before
  // it is used to look up coordinates.
  const std::vector<BadInput> cases = {
      {"empty", {}, {}, {}, false, KorFaceSplitStatus::EmptyMesh},
      {"no triangles", square, {}, {}, false, KorFaceSplitStatus::EmptyMesh},
      {"positions not in threes", {0, 0, 0, 1}, {0, 0, 0}, {}, false, KorFaceSplitStatus::BadArraySize},
      {"triangles not in threes", square, {0, 1, 2, 3}, {}, false, KorFaceSplitStatus::BadArraySize},
      {"seam ids too few", square, {0, 1, 2}, {0, 0}, true, KorFaceSplitStatus::BadArraySize},
      {"negative index", square, {0, 1, -1}, {}, false, KorFaceSplitStatus::IndexOutOfRange},
      {"index past the end", square, {0, 1, 4}, {}, false, KorFaceSplitStatus::IndexOutOfRange},
      {"huge index", square, {0, 1, std::numeric_limits<int>::max()}, {}, false, KorFaceSplitStatus::IndexOutOfRange},
      {"NaN", {0, 0, 0, 1, nan, 0, 1, 1, 0}, {0, 1, 2}, {}, false, KorFaceSplitStatus::NonFinitePosition},
      {"infinity", {0, 0, 0, 1, 0, 0, 1, 1, -inf}, {0, 1, 2}, {}, false, KorFaceSplitStatus::NonFinitePosition},
  };
  for (const BadInput& c : cases) {
    const KorFaceSplitResult result =
        KorFaceSplitter().Split(c.positions, c.triangles, c.withSeams ? &c.seams : nullptr);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_FALSE(result.message.empty()) << c.name;
    // A failed split must leave nothing behind that looks like a result: no face numbers and a
    // count of zero.
    EXPECT_TRUE(result.faceOfTriangle.empty()) << c.name;
    EXPECT_EQ(result.faceCount, 0) << c.name;
  }
}

TEST(FaceSplitInput, MeshesAboveTheLimitAndBadOptionsAreRefused) {
  const TestMesh grid = korvis_test::Grid(2, 2);
  KorFaceSplitOptions small;
  // Grid(2, 2) has eight triangles, two per cell. Seven is therefore too few and eight is just
  // enough, which pins the limit as inclusive.
  small.maximumTriangles = 7;
  EXPECT_EQ(SplitMesh(grid, small).status, KorFaceSplitStatus::TooLarge);
  small.maximumTriangles = 8;
  EXPECT_TRUE(SplitMesh(grid, small).Ok());

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each entry differs from the defaults in one field, so a failure at index k names the field
  // that was let through. The size has to match the assignments below, since an entry left at its
  // defaults would be accepted and fail the test.
  std::vector<KorFaceSplitOptions> bad(12);
  bad[0].sharpAngleDegrees = 0.0;
  bad[1].sharpAngleDegrees = 181.0;
  // NaN makes each ordered comparison false, so a test for values that are too small or too large
  // would let it pass. The options have to be checked for lying inside the range.
  bad[2].normalConeDegrees = nan;
  bad[3].sharpMergeConeDegrees = -5.0;
  bad[4].compactness = -1.0;
  bad[5].compactness = std::numeric_limits<double>::infinity();
  bad[6].minimumFaceTriangles = -1;
  bad[7].maximumRefinementRounds = -1;
  bad[8].maximumTriangles = 0;
  bad[9].mergeAngleDistortion = 0.9;
  bad[10].mergeAreaDistortion = -0.1;
  bad[11].splitAngleDistortion = nan;
  for (std::size_t k = 0; k < bad.size(); ++k) {
    const KorFaceSplitResult result = SplitMesh(grid, bad[k]);
    EXPECT_EQ(result.status, KorFaceSplitStatus::BadOptions) << k;
    EXPECT_FALSE(result.message.empty()) << k;
  }
}

// An operator that accepts faces of at most `limit` triangles, and records
// whether every face it was given had a neighbour array that matches its
// triangles.
struct StandInLog {
  int limit = 0;
  // Starts true and is only ever set to false, so one bad face among many is still seen at the
  // end.
  bool neighboursMatch = true;
  // Faces above this many triangles are flattened, but stretched threefold.
  int stretchAbove = std::numeric_limits<int>::max();
};
// Global because the splitter makes the operators itself through a factory that takes no test
// data. A test can reach them only through this object, both to set the limits and to read the
// record.
StandInLog standInLog;

class LimitedOperator : public KorParamOperator {
 public:
  using KorParamOperator::KorParamOperator;
  // Returns 0 after storing a flattening and 1 to refuse the face. Neighbours are checked before
  // the limit, so refused faces are covered as well.
  int Run(double*) override {
    CheckNeighbours();
    if (TriangleCount() > standInLog.limit) return 1;
    // The mesh's own x and y: exact for faces in the plane z = 0.
    const double stretch = TriangleCount() > standInLog.stretchAbove ? 3.0 : 1.0;
    std::vector<double> uv;
    for (int v = 0; v < VertexCount(); ++v) {
      uv.push_back(Coords()[3 * static_cast<std::size_t>(v)]);
      // Stretching y alone changes angles and areas but flips no triangle, so the flattening stays
      // valid while its distortion grows.
      uv.push_back(stretch * Coords()[3 * static_cast<std::size_t>(v) + 1]);
    }
    SetResult(std::move(uv));
    return 0;
  }

 private:
  // Entry 3 * t + k names the triangle across the edge from corner k of triangle t to its next
  // corner. The named triangle must contain both ends of that edge and must not be t itself.
  void CheckNeighbours() {
    const auto& t = Triangles();
    const auto& n = Neighbours();
    for (int slot = 0; slot < 3 * TriangleCount(); ++slot) {
      const int other = n[static_cast<std::size_t>(slot)];
      // A negative entry stands for an edge without a neighbour, so there is nothing to compare.
      if (other < 0) continue;
      // Steps to the next corner within the same triangle. For slot 5 that is 5 - 2 + 0 = 3, so
      // the third edge runs from the last corner back to the first.
      const int a = t[slot], b = t[slot - slot % 3 + (slot % 3 + 1) % 3];
      const std::set<int> mine{a, b};
      int shared = 0;
      for (int k = 0; k < 3; ++k) shared += mine.count(t[3 * static_cast<std::size_t>(other) + k]) != 0;
      if (shared != 2 || other == slot / 3) standInLog.neighboursMatch = false;
    }
  }
};

KorParamOperator* CreateLimited(int* triangles, int* neighbours, double* coords, int triangleCount, int vertexCount,
                                int mode) {
  return new LimitedOperator(triangles, neighbours, coords, triangleCount, vertexCount, mode);
}

class FaceSplitOperator : public testing::Test {
 protected:
  void SetUp() override {
    // A fresh log for each test: limits set by one must not reach the next, and the default limit
    // of 0 refuses all faces until a test raises it.
    standInLog = StandInLog{};
    previous_ = KorParamOperator::SetFactory(&CreateLimited);
  }
  void TearDown() override { KorParamOperator::SetFactory(previous_); }

 private:
  KorParamOperator::Factory previous_ = nullptr;
};

TEST_F(FaceSplitOperator, RefusedFacesAreSplitUntilAccepted) {
  standInLog.limit = 40;
  const TestMesh sphere = korvis_test::IcoSphere(3);
  // Twelve rounds of halving can divide a face by up to 4096, so the round limit is not what ends
  // the refinement here. No refused face may be left.
  const KorFaceSplitResult result = SplitMesh(sphere, Options(Mode::SharpEdgesOnly, 12));
  ASSERT_TRUE(result.Ok());
  EXPECT_EQ(result.refusedFaceCount, 0);
  EXPECT_TRUE(standInLog.neighboursMatch);
  EXPECT_EQ(FaceProblems(sphere, result.faceOfTriangle, result.faceCount), "");
  std::map<int, int> sizes;
  for (int face : result.faceOfTriangle) ++sizes[face];
  for (const auto& [face, size] : sizes) EXPECT_LE(size, standInLog.limit) << face;
}

TEST_F(FaceSplitOperator, RefinementStopsAfterItsRoundsAndCountsWhatIsLeft) {
  // One and not zero, so that the single-triangle probe is still accepted and refinement does run.
  // Larger faces are all refused.
  standInLog.limit = 1;
  const TestMesh grid = korvis_test::Grid(16, 16);  // 512 triangles, one face
  const KorFaceSplitResult result = SplitMesh(grid, Options(Mode::SharpEdgesOnly, 2));
  ASSERT_TRUE(result.Ok());
  // Two rounds of halving leave about four faces, all still too large.
  EXPECT_GE(result.faceCount, 3);
  // Two rounds take 512 triangles to about four faces of 128. The bounds leave room for uneven
  // halves and for extra pieces.
  EXPECT_LE(result.faceCount, 8);
  EXPECT_EQ(result.refusedFaceCount, result.faceCount);
  EXPECT_EQ(FaceProblems(grid, result.faceOfTriangle, result.faceCount), "");
}

TEST_F(FaceSplitOperator, OperatorRefusingEverythingLeavesTheFacesAlone) {
  standInLog.limit = 0;  // refuses even the single-triangle probe
  const TestMesh cube = korvis_test::Cube(2);
  const KorFaceSplitResult result = SplitMesh(cube, Options(Mode::Auto, 12));
  // When even the probe fails, splitting further cannot help. The six sides stay as they were, and
  // each one is counted as refused.
  EXPECT_EQ(result.faceCount, 6);
  EXPECT_EQ(result.refusedFaceCount, 6);
}

TEST_F(FaceSplitOperator, BadlyFlattenedFacesAreSplitInAutoModeOnly) {
  standInLog.limit = std::numeric_limits<int>::max();
  // Faces of up to 50 triangles flatten exactly and larger ones come out stretched. The grid's 288
  // triangles therefore need at least six faces, and merging must not join them past 50 again.
  standInLog.stretchAbove = 50;
  const TestMesh grid = korvis_test::Grid(12, 12);  // 288 triangles, flat: one grown face
  const KorFaceSplitResult automatic = SplitMesh(grid, Options(Mode::Auto, 12));
  ASSERT_TRUE(automatic.Ok());
  EXPECT_EQ(automatic.refusedFaceCount, 0);
  EXPECT_EQ(FaceProblems(grid, automatic.faceOfTriangle, automatic.faceCount), "");
  std::map<int, int> sizes;
  for (int face : automatic.faceOfTriangle) ++sizes[face];
  for (const auto& [face, size] : sizes) EXPECT_LE(size, standInLog.stretchAbove) << face;
  // Stretched faces are still flattened validly: cutting at sharp edges
  // keeps them whole.
  EXPECT_EQ(SplitMesh(grid, Options(Mode::SharpEdgesOnly, 12)).faceCount, 1);
}

// Flattens one right triangle without neighbours, the simplest face there is. It constructs the
// operator directly, so the factory has no part in the answer.
bool RealOperatorWorks() {
  int triangle[3] = {0, 1, 2};
  int neighbours[3] = {-1, -1, -1};
  double coords[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  KorParamOperator op(triangle, neighbours, coords, 1, 3, 1);
  return op.Run(nullptr) == 0;
}

TEST(FaceSplitRealOperator, AcceptsEveryFace) {
  if (!RealOperatorWorks()) GTEST_SKIP() << "the parameterization operator does not flatten yet";
  for (const TestMesh& mesh : {korvis_test::Cube(4), korvis_test::IcoSphere(3), korvis_test::QuadTorus(24, 12)}) {
    for (Mode mode : {Mode::Auto, Mode::SharpEdgesOnly}) {
      const KorFaceSplitResult result =
          SplitMesh(mesh, Options(mode, KorFaceSplitOptions::kDefaultMaximumRefinementRounds));
      ASSERT_TRUE(result.Ok());
      EXPECT_EQ(result.refusedFaceCount, 0) << mesh.name;
      EXPECT_EQ(FaceProblems(mesh, result.faceOfTriangle, result.faceCount), "") << mesh.name;
    }
  }
}

// One mesh file in one mode, for the SharedMesh tests at the end. The file name is relative to
// KORVIS_TEST_MESHES_DIR.
struct SharedCase {
  std::string file;
  Mode mode;
};

TEST(FaceSplitRealOperator, MergesGrownFacesThatFlattenWellTogether) {
  if (!RealOperatorWorks()) GTEST_SKIP() << "the parameterization operator does not flatten yet";
  // Half a cylinder spans 180 degrees of normals: growth within 60 degree
  // cones gives several faces, but it unrolls without distortion.
  const TestMesh half = korvis_test::CylinderPatch(24, 8, 180.0);
  // The two splits differ only in their rounds, so a smaller count in the second comes from the
  // merging done there. Two normals in one 60 degree cone are at most 120 degrees apart, so growth
  // cannot cover the 180 degrees with one face.
  const KorFaceSplitResult grown = SplitMesh(half, Options(Mode::Auto, 0));
  EXPECT_GE(grown.faceCount, 2);
  const KorFaceSplitResult merged = SplitMesh(half, Options(Mode::Auto, 12));
  EXPECT_LT(merged.faceCount, grown.faceCount);
  EXPECT_EQ(merged.refusedFaceCount, 0);
  EXPECT_EQ(FaceProblems(half, merged.faceOfTriangle, merged.faceCount), "");
}

TEST(FaceSplitRealOperator, KeepsFacesThatFlattenWellInOnePiece) {
  if (!RealOperatorWorks()) GTEST_SKIP() << "the parameterization operator does not flatten yet";
  // The refined cylinder spans more than 120 degrees of normals and carries
  // slivers folded back on the surface, whose edges look sharp; it unrolls
  // without distortion all the same. The scanned face's grown charts join
  // into one face whose normals span more than the merge cone but stay
  // within a hemisphere; it flattens within the merge limits.
  for (const char* file : {"plane.off", "cylinder_locally_refined.off", "nefertiti.off"}) {
    const TestMesh mesh = korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/" + file);
    // Uses the plain defaults, not Options, which would set the rounds to zero and leave the grown
    // charts unmerged.
    const KorFaceSplitResult result = SplitMesh(mesh, KorFaceSplitOptions{});
    ASSERT_TRUE(result.Ok()) << file;
    EXPECT_EQ(result.faceCount, 1) << file;
  }
}

TEST(FaceSplitRealOperator, GivesTheSameFacesTwice) {
  if (!RealOperatorWorks()) GTEST_SKIP() << "the parameterization operator does not flatten yet";
  const KorFaceSplitOptions options;  // merges and splits by flattening included
  for (const TestMesh& mesh :
       {korvis_test::QuadTorus(24, 12), korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/nefertiti.off")}) {
    // Both sides are split from scratch by separate splitters, so nothing is carried over from one
    // to the other.
    EXPECT_EQ(SplitMesh(mesh, options).faceOfTriangle, SplitMesh(mesh, options).faceOfTriangle) << mesh.name;
  }
}

TEST(FaceSplitRealOperator, KeepsTheSidesOfABoxApart) {
  if (!RealOperatorWorks()) GTEST_SKIP() << "the parameterization operator does not flatten yet";
  // Two sides of a box unfold without distortion, yet the edge between them
  // is a feature.
  for (int n : {1, 2}) {
    const KorFaceSplitResult result =
        SplitMesh(korvis_test::Cube(n), Options(Mode::Auto, KorFaceSplitOptions::kDefaultMaximumRefinementRounds));
    // Low distortion alone would allow fewer than six faces, so this holds only if the merge also
    // respects sharp edges.
    EXPECT_EQ(result.faceCount, 6) << n;
  }
}

// Bands and tubes flatten whole only by squeezing one boundary loop against
// the other (or, when long, not validly at all); cut into strips along
// shortest seams they unroll without distortion.
struct StripCase {
  TestMesh mesh;
  Mode mode;
};

class StripsOfBands : public testing::TestWithParam<StripCase> {};

// Does not rely on the splitter's own verdict: each resulting face is flattened again here and its
// distortion measured against the default merge limits.
TEST_P(StripsOfBands, EveryFaceFlattensWithinTheMergeLimits) {
  if (!RealOperatorWorks()) GTEST_SKIP() << "the parameterization operator does not flatten yet";
  const TestMesh& band = GetParam().mesh;
  const KorFaceSplitResult result =
      SplitMesh(band, Options(GetParam().mode, KorFaceSplitOptions::kDefaultMaximumRefinementRounds));
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_EQ(result.refusedFaceCount, 0);
  EXPECT_EQ(FaceProblems(band, result.faceOfTriangle, result.faceCount), "");
  EXPECT_GE(result.faceCount, 2);

  // Kept in a named variable so that the positions outlive mesh and check, which are built on
  // them.
  const std::vector<float> positions = band.Positions();
  const KorFaceMesh mesh(positions, band.triangles, nullptr, KorFaceSplitOptions::kDefaultSharpAngleDegrees);
  const KorFaceFlattenCheck check(mesh);
  std::vector<std::vector<int>> faces(static_cast<std::size_t>(result.faceCount));
  // Groups the triangles by face, in ascending order within each. This needs a face for each
  // triangle, because -1 would turn into a huge index.
  for (int t = 0; t < band.TriangleCount(); ++t) faces[static_cast<std::size_t>(result.faceOfTriangle[t])].push_back(t);
  for (const auto& face : faces) {
    const KorFaceFlattenCheck::Flattening flattening = check.Flatten(face);
    ASSERT_TRUE(flattening.accepted) << face.size();
    EXPECT_LE(flattening.meanAngleDistortion, KorFaceSplitOptions::kDefaultMergeAngleDistortion) << face.size();
    // The mean could hide one badly distorted triangle among many good ones, so the worst triangle
    // has a bound of its own.
    EXPECT_LE(flattening.maxAngleDistortion, 4.0) << face.size();
    EXPECT_LE(flattening.areaDistortion, KorFaceSplitOptions::kDefaultMergeAreaDistortion) << face.size();
  }
  if (GetParam().mode == Mode::SharpEdgesOnly) {
    // Nothing sharp to cut at: two strips of one width, from two seams
    // across the band on opposite sides.
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].size(), faces[1].size());
  }
}

// Five meshes in two modes give ten cases. The names again become test names, so they must differ.
std::vector<StripCase> StripCases() {
  std::vector<StripCase> cases;
  for (const TestMesh& mesh : {korvis_test::Band(1), korvis_test::Band(2), korvis_test::Band(4),
                               korvis_test::Band(20, 24), korvis_test::ConeBand(0.25, 2.0)}) {
    cases.push_back({mesh, Mode::Auto});
    cases.push_back({mesh, Mode::SharpEdgesOnly});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FaceSplitRealOperator, StripsOfBands, testing::ValuesIn(StripCases()),
                         [](const testing::TestParamInfo<StripCase>& info) {
                           return info.param.mesh.name + (info.param.mode == Mode::Auto ? "_auto" : "_sharp");
                         });

TEST(FaceSplitRealOperator, KeepsARingThatFlattensWellWhole) {
  if (!RealOperatorWorks()) GTEST_SKIP() << "the parameterization operator does not flatten yet";
  const TestMesh ring = korvis_test::Annulus();
  const KorFaceSplitResult result =
      SplitMesh(ring, Options(Mode::SharpEdgesOnly, KorFaceSplitOptions::kDefaultMaximumRefinementRounds));
  ASSERT_TRUE(result.Ok()) << result.message;
  // The counterpart to the bands above: a ring also has two boundary loops, yet it flattens well
  // as it is. Having two loops must not be reason enough to cut.
  EXPECT_EQ(result.faceCount, 1);
}

// Treats the whole mesh as one face. As the list is 0, 1, 2 and so on, a position in it is also
// the triangle's number, which the cutter test relies on.
std::vector<int> AllTriangles(const TestMesh& mesh) {
  std::vector<int> all(static_cast<std::size_t>(mesh.TriangleCount()));
  for (int t = 0; t < mesh.TriangleCount(); ++t) all[static_cast<std::size_t>(t)] = t;
  return all;
}

TEST(AnnulusCutter, CutsFacesWithTwoLoopsIntoDisksOnly) {
  struct Case {
    TestMesh mesh;
    bool cut;
  };
  for (const Case& c : {Case{korvis_test::Annulus(), true}, Case{korvis_test::Band(4), true},
                        Case{korvis_test::PlanarPatchWithHoles(), true}, Case{korvis_test::Grid(6, 6), false},
                        Case{korvis_test::Disk(1), false}}) {
    const std::vector<float> positions = c.mesh.Positions();
    // No two facets can meet at more than 180 degrees, so this threshold keeps sharp edges out of
    // the test.
    const KorFaceMesh mesh(positions, c.mesh.triangles, nullptr, 180.0);
    KorAnnulusCutter cutter(mesh);
    const std::vector<int> face = AllTriangles(c.mesh);
    const std::vector<std::vector<int>> pieces = cutter.Cut(face);
    // An empty result means that the face was not cut. The grid and the disk are expected to be
    // left alone in this way.
    ASSERT_EQ(!pieces.empty(), c.cut) << c.mesh.name;
    if (!c.cut) continue;
    EXPECT_GE(pieces.size(), 2u) << c.mesh.name;
    std::vector<int> faceOf(face.size(), -1);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      EXPECT_TRUE(std::is_sorted(pieces[p].begin(), pieces[p].end())) << c.mesh.name;
      for (int t : pieces[p]) faceOf[static_cast<std::size_t>(t)] = static_cast<int>(p);
    }
    // Entries start at -1, so one that is still there belongs to a triangle that no piece took.
    EXPECT_EQ(std::count(faceOf.begin(), faceOf.end(), -1), 0) << c.mesh.name;
    // A ring cut twice across gives two disks; more holes may leave pieces
    // that the refiner still makes disks of.
    if (c.mesh.name != "plane_with_holes") {
      EXPECT_EQ(FaceProblems(c.mesh, faceOf, static_cast<int>(pieces.size())), "") << c.mesh.name;
    }
    // The scratch is clean again: the same cut twice.
    EXPECT_EQ(cutter.Cut(face), pieces) << c.mesh.name;
  }
}

class SharedMesh : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedMesh, GivesDisksOnly) {
  const TestMesh mesh = korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/" + GetParam().file);
  // Stops here with the file's name if reading gave no triangles, before the splitter reports an
  // empty mesh instead.
  ASSERT_GT(mesh.TriangleCount(), 0) << GetParam().file;
  const KorFaceSplitResult result = SplitMesh(mesh, Options(GetParam().mode));
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_EQ(FaceProblems(mesh, result.faceOfTriangle, result.faceCount), "");
}

// Seven files in two modes give 14 cases. The names, cut at the first dot and cleaned up below,
// must still differ from each other.
std::vector<SharedCase> SharedCases() {
  std::vector<SharedCase> cases;
  for (const char* file : {"nefertiti.off", "plane.off", "patch-01.off", "three_peaks.off", "mech-holes-shark.off",
                           "cylinder_locally_refined.off", "ALSTOM_TEST4.off"}) {
    cases.push_back({file, Mode::Auto});
    cases.push_back({file, Mode::SharpEdgesOnly});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FaceSplit, SharedMesh, testing::ValuesIn(SharedCases()),
                         [](const testing::TestParamInfo<SharedCase>& info) {
                           std::string name = info.param.file.substr(0, info.param.file.find('.'));
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names. With the mode added, patch-01.off becomes patch_01_auto or
                           // patch_01_sharp.
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name + (info.param.mode == Mode::Auto ? "_auto" : "_sharp");
                         });

}  // namespace
