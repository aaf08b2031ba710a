// The plain-array entry point: meshes in, per-corner coordinates and figures
// out, the same charts as the rep-based path, and clear refusals of bad input.

#include "unwrap/KorVisArrayUnwrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "packing/KorVisShapeChartPacker.h"
#include "platform/system/list.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tests/support/OffReader.h"
#include "tests/support/PlainMeshes.h"
#include "tests/support/SimpleFaces.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using korvis_test::TestMesh;
using Packer = KorVisArrayOptions::Packer;
using Status = KorVisArrayStatus;

// The mesh directory is a macro that the build has to define.
TestMesh SharedMesh(const std::string& file) {
  return korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/" + file);
}

// Without face numbers the unwrapper splits the mesh into faces itself; with them, the vector
// holds one number per triangle and is used as the split.
KorVisArrayResult UnwrapMesh(const TestMesh& mesh, KorVisArrayOptions options = {},
                             const std::vector<int>* faces = nullptr) {
  return KorVisArrayUnwrapper(options).Unwrap(mesh.Positions(), mesh.triangles, faces);
}

// Twice the signed (u, v) area of triangle t.
double TwiceSignedUVArea(const std::vector<float>& uvs, std::size_t t) {
  // Each triangle has six floats: u and v of its three corners in turn. Corners (0,0), (1,0),
  // (0,1) give 1 * 1 - 0 * 0 = 1, and swapping the last two gives -1, so a positive value means
  // counter-clockwise. Widening to double before subtracting keeps the differences free of float
  // rounding.
  const float* c = &uvs[6 * t];
  return (double(c[2]) - c[0]) * (double(c[5]) - c[1]) - (double(c[4]) - c[0]) * (double(c[3]) - c[1]);
}

// Half the length of the cross product of the two edges that leave corner 0. Edges (1,0,0) and
// (0,1,0) give n = (0,0,1) and an area of 0.5.
double SurfaceArea(const TestMesh& mesh, std::size_t t) {
  std::array<std::array<double, 3>, 3> p{};
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t d = 0; d < 3; ++d) {
      const auto vertex = static_cast<std::size_t>(mesh.triangles[3 * t + k]);
      // The unwrapper is given float positions, so the reference area is measured on the same
      // rounded values. A coordinate of 0.1 moves by about 1.5e-9 when rounded to float, which is
      // already more than the slack allowed for small areas.
      p[k][d] = double(static_cast<float>(mesh.coords[3 * vertex + d]));
    }
  const double e[2][3] = {{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
                          {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]}};
  const double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                       e[0][0] * e[1][1] - e[0][1] * e[1][0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// What every successful unwrap must give: a coordinate per corner in [0, 1],
// a face per triangle, no triangle turned the other way, and figures that add
// up to the coordinates and the surface.
void ExpectSoundResult(const TestMesh& mesh, const KorVisArrayResult& result) {
  // An ASSERT in this helper leaves the helper alone, not the test that called it. A test that
  // goes on to index into the result needs its own ASSERT first.
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_TRUE(result.message.empty());
  const auto triangles = static_cast<std::size_t>(mesh.TriangleCount());
  ASSERT_EQ(result.uvs.size(), 6 * triangles);
  ASSERT_EQ(result.faceOfTriangle.size(), triangles);
  for (float c : result.uvs) {
    ASSERT_GE(c, 0.0f);
    ASSERT_LE(c, 1.0f);
  }
  // The figures are tallied again from the coordinates and the mesh, then compared with the
  // reported ones, so a result cannot pass by merely agreeing with itself.
  std::vector<KorVisArrayFace> expected(result.faces.size());
  int opposed = 0;
  for (std::size_t t = 0; t < triangles; ++t) {
    const int face = result.faceOfTriangle[t];
    // A triangle in no face has the number -1 and fails here. Meshes that contain one need their
    // own checks, as in the test of a triangle that names a vertex twice.
    ASSERT_GE(face, 0);
    ASSERT_LT(face, static_cast<int>(result.faces.size()));
    // The comparison is strict, so a triangle flattened to zero area does not count as turned
    // over. Tests that must rule this out check for a positive area themselves.
    if (TwiceSignedUVArea(result.uvs, t) < 0.0) ++opposed;
    KorVisArrayFace& f = expected[static_cast<std::size_t>(face)];
    ++f.triangles;
    f.surfaceArea += SurfaceArea(mesh, t);
    f.textureArea += 0.5 * std::fabs(TwiceSignedUVArea(result.uvs, t));
  }
  EXPECT_EQ(opposed, 0);
  double coverage = 0.0;
  int charts = 0;
  for (std::size_t f = 0; f < expected.size(); ++f) {
    EXPECT_EQ(result.faces[f].triangles, expected[f].triangles) << "face " << f;
    // The slack grows with the area but does not vanish near zero: a face of area 36 may differ by
    // 3.7e-8, an empty one by 1e-9. Texture areas lie within the unit square, so a fixed slack is
    // enough for them.
    EXPECT_NEAR(result.faces[f].surfaceArea, expected[f].surfaceArea, 1e-9 * (1.0 + expected[f].surfaceArea));
    EXPECT_NEAR(result.faces[f].textureArea, expected[f].textureArea, 1e-9);
    coverage += expected[f].textureArea;
    // A face number without triangles has an entry but no chart, so the chart count can be smaller
    // than the number of faces.
    charts += expected[f].triangles > 0 ? 1 : 0;
  }
  EXPECT_EQ(result.chartCount, charts);
  EXPECT_NEAR(result.coverage, coverage, 1e-9);
  // A loose floor. It catches charts that shrink to almost nothing, which the checks above would
  // accept because all their figures would still agree.
  EXPECT_GT(result.coverage, 0.05);
  EXPECT_GT(result.efficiency, 0.0f);
  EXPECT_LE(result.efficiency, 1.0f);
}

// ---------------------------------------------------------------------------
// Meshes and packers

struct MeshCase {
  // The name becomes part of the test's name, so within a suite it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  // A plain function pointer, to which lambdas without captures convert. The mesh is thus built or
  // read when the test runs and not while the table is initialised.
  TestMesh (*make)();
  Packer packer;
};

const MeshCase kMeshCases[] = {
    {"GridDense", [] { return korvis_test::Grid(8, 5); }, Packer::Dense},
    {"GridShelf", [] { return korvis_test::Grid(8, 5); }, Packer::Shelf},
    {"GridShape", [] { return korvis_test::Grid(8, 5); }, Packer::Shape},
    {"CubeDense", [] { return korvis_test::Cube(3); }, Packer::Dense},
    {"CubeShelf", [] { return korvis_test::Cube(3); }, Packer::Shelf},
    {"PlaneOffDense", [] { return SharedMesh("plane.off"); }, Packer::Dense},
    {"PatchShape", [] { return SharedMesh("patch-01.off"); }, Packer::Shape},
    {"NefertitiShelf", [] { return SharedMesh("nefertiti.off"); }, Packer::Shelf},
    {"AlstomDense", [] { return SharedMesh("ALSTOM_TEST4.off"); }, Packer::Dense},
};

class ArrayUnwrapMeshTest : public testing::TestWithParam<MeshCase> {};

TEST_P(ArrayUnwrapMeshTest, SplitsPacksAndKeepsOrientation) {
  const TestMesh mesh = GetParam().make();
  // An empty mesh would let the loops over triangles pass without checking anything.
  ASSERT_GT(mesh.TriangleCount(), 0);
  KorVisArrayOptions options;
  options.packer = GetParam().packer;
  // Asked for because the loop below reads the flip count and the angle distortion of each face.
  options.measureDistortion = true;
  const KorVisArrayResult result = UnwrapMesh(mesh, options);
  ExpectSoundResult(mesh, result);
  for (const KorVisArrayFace& face : result.faces) {
    // The splitter's faces are disks the operator accepts.
    EXPECT_EQ(face.flattening,
              face.triangles == 0 ? KorVisArrayFace::Flattening::None : KorVisArrayFace::Flattening::Operator);
    if (face.triangles == 0) continue;
    EXPECT_EQ(face.flippedTriangles, 0);
    // The lower bound is exact, with no slack for a mean that rounding takes below 1.
    EXPECT_GE(face.meanAngleDistortion, 1.0);
  }
}

// Work may be shared out differently among threads, but neither the coordinates nor the face
// numbers may depend on it. A sum or a list built in order of completion would break this.
TEST_P(ArrayUnwrapMeshTest, SameBytesOnAnyThreadCount) {
  const TestMesh mesh = GetParam().make();
  KorVisArrayOptions options;
  options.packer = GetParam().packer;
  options.threads = 1;
  const KorVisArrayResult one = UnwrapMesh(mesh, options);
  options.threads = 4;
  const KorVisArrayResult four = UnwrapMesh(mesh, options);
  ASSERT_TRUE(one.Ok() && four.Ok()) << one.message << four.message;
  // The sizes must match before the memcmp below, which reads as many bytes from both arrays as
  // the first one holds.
  ASSERT_EQ(one.uvs.size(), four.uvs.size());
  // Comparing bytes is stricter than comparing floats: it tells 0.0 from -0.0, which compare
  // equal.
  EXPECT_EQ(std::memcmp(one.uvs.data(), four.uvs.data(), one.uvs.size() * sizeof(float)), 0);
  EXPECT_EQ(one.faceOfTriangle, four.faceOfTriangle);
}

INSTANTIATE_TEST_SUITE_P(Meshes, ArrayUnwrapMeshTest, testing::ValuesIn(kMeshCases),
                         [](const testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

// A plane given as one face: one chart that holds the whole square's
// texture area it covers, every triangle counter-clockwise as on the plane.
TEST(ArrayUnwrapTest, PlaneAsOneFaceIsOneChart) {
  const TestMesh mesh = korvis_test::Grid(6, 6);
  // The number 0 for all triangles turns off the splitting and makes the whole grid face 0.
  const std::vector<int> faces(static_cast<std::size_t>(mesh.TriangleCount()), 0);
  const KorVisArrayResult result = UnwrapMesh(mesh, {}, &faces);
  ExpectSoundResult(mesh, result);
  ASSERT_EQ(result.faces.size(), 1u);
  EXPECT_EQ(result.chartCount, 1);
  // A grid of 6 by 6 unit cells has area 36. The slack is tighter than the one in the shared
  // check.
  EXPECT_NEAR(result.faces[0].surfaceArea, 36.0, 1e-9);
  EXPECT_EQ(result.faces[0].flattening, KorVisArrayFace::Flattening::Operator);
  // Stricter than the shared check, which lets a triangle of zero area pass.
  for (std::size_t t = 0; t < faces.size(); ++t) EXPECT_GT(TwiceSignedUVArea(result.uvs, t), 0.0) << t;
}

// A closed face, which the operator refuses, is projected onto its plane,
// and says so; the open one beside it is flattened by the operator.
TEST(ArrayUnwrapTest, ClosedFaceSaysItIsAProjection) {
  TestMesh mesh = korvis_test::Cube(2);
  // Counted before the append, which puts the grid's triangles after the cube's. The count is then
  // the point where face 0 ends and face 1 begins.
  const auto cubeTriangles = static_cast<std::size_t>(mesh.TriangleCount());
  mesh.Append(korvis_test::Grid(2, 2), 3.0, 0.0, 0.0);
  std::vector<int> faces(static_cast<std::size_t>(mesh.TriangleCount()), 1);
  std::fill(faces.begin(), faces.begin() + static_cast<std::ptrdiff_t>(cubeTriangles), 0);
  const KorVisArrayResult result = UnwrapMesh(mesh, {}, &faces);
  // A closed surface laid flat covers itself, with triangles facing both ways, so the shared check
  // of orientation is not applied here.
  ASSERT_TRUE(result.Ok()) << result.message;
  ASSERT_EQ(result.faces.size(), 2u);
  EXPECT_EQ(result.faces[0].flattening, KorVisArrayFace::Flattening::Projection);
  EXPECT_EQ(result.faces[1].flattening, KorVisArrayFace::Flattening::Operator);
}

// Face numbers the caller gives are kept, gaps included: a number without
// triangles has a face entry with zero figures and no chart.
TEST(ArrayUnwrapTest, CallerFacesKeptWithGaps) {
  const TestMesh mesh = korvis_test::Grid(4, 2);
  std::vector<int> faces(static_cast<std::size_t>(mesh.TriangleCount()));
  // The first half of the triangles goes to face 0 and the second to face 3. The highest number
  // sets the length of the list, so there are four entries, with 1 and 2 as the gaps.
  for (std::size_t t = 0; t < faces.size(); ++t) faces[t] = t < faces.size() / 2 ? 0 : 3;
  const KorVisArrayResult result = UnwrapMesh(mesh, {}, &faces);
  ExpectSoundResult(mesh, result);
  EXPECT_EQ(result.faceOfTriangle, faces);
  ASSERT_EQ(result.faces.size(), 4u);
  EXPECT_EQ(result.faces[1].triangles, 0);
  EXPECT_EQ(result.faces[1].flattening, KorVisArrayFace::Flattening::None);
  EXPECT_EQ(result.faces[3].flattening, KorVisArrayFace::Flattening::Operator);
  EXPECT_EQ(result.faces[2].textureArea, 0.0);
  // Four entries but two charts, because the gaps add none.
  EXPECT_EQ(result.chartCount, 2);
}

// A triangle that names one vertex twice belongs to no face; its corners
// take their vertices' coordinates from the faces around.
TEST(ArrayUnwrapTest, TriangleNamingAVertexTwiceIsInNoFace) {
  TestMesh mesh = korvis_test::Grid(3, 3);
  // Two corners of triangle 0 are used again, so the coordinates to expect can be read from the
  // first floats of the result.
  const int a = mesh.triangles[0], b = mesh.triangles[1];
  mesh.triangles.insert(mesh.triangles.end(), {a, b, b});
  const KorVisArrayResult result = UnwrapMesh(mesh);
  ASSERT_TRUE(result.Ok()) << result.message;
  const std::size_t last = static_cast<std::size_t>(mesh.TriangleCount()) - 1;
  // The shared check would reject this result, since it demands a face for each triangle.
  EXPECT_EQ(result.faceOfTriangle[last], -1);
  for (std::size_t k = 0; k < 2; ++k) {
    // Here k picks u or v. Corner 0 of the added triangle must equal corner 0 of triangle 0, and
    // the next line does the same for corner 1, two floats further on. Equality is exact because
    // the values are taken over and not computed again.
    EXPECT_EQ(result.uvs[6 * last + k], result.uvs[k]);
    EXPECT_EQ(result.uvs[6 * last + 2 + k], result.uvs[2 + k]);
  }
}

// The padding asked for in texels is what the charts keep, within the slack
// of one refinement, whatever the mesh's units.
TEST(ArrayUnwrapTest, PaddingInTexelsAtAnyScale) {
  // Seven orders of magnitude between the smallest and largest scale would expose a length
  // compared with a fixed number of model units.
  for (double scale : {1e-3, 1.0, 1e4}) {
    TestMesh mesh = korvis_test::Cube(2);
    mesh.Scale(scale);
    KorVisArrayOptions options;
    options.paddingTexels = 8.0;
    options.size = 512;
    const KorVisArrayResult result = UnwrapMesh(mesh, options);
    ASSERT_TRUE(result.Ok()) << result.message;
    // Each chart keeps its face's area at one density: the square's side in
    // model units follows from any face's two areas.
    ASSERT_GT(result.faces[0].textureArea, 0.0);
    // A texture area is a fraction of the unit square, so surface over texture area is the area of
    // the whole square in model units. A face of area 4 that covers 0.04 gives 100, hence a side
    // of 10.
    const double side = std::sqrt(result.faces[0].surfaceArea / result.faces[0].textureArea);
    // Turns the spacing from model units into texels. With a side of 10 and 512 texels, a spacing
    // of 0.15625 gives 0.15625 / 10 * 512 = 8.
    const double texels = result.spacing / side * options.size;
    // For 8 texels the slack is 0.88, so 7.12 to 8.88 passes.
    EXPECT_NEAR(texels, options.paddingTexels, 0.11 * options.paddingTexels) << "scale " << scale;
  }
}

// ---------------------------------------------------------------------------
// Agreement with the rep-based path

struct AgreementCase {
  const char* name;
  Packer packer;
  double spacing;  // model units; negative: the shape packer's padding
};

const AgreementCase kAgreementCases[] = {
    {"DenseSpacing", Packer::Dense, 0.01},
    {"DenseNoSpacing", Packer::Dense, 0.0},
    {"ShapePadding", Packer::Shape, -1.0},
};

class ArrayUnwrapAgreementTest : public testing::TestWithParam<AgreementCase> {};

// The reps a host would build for the faces the array path used: one GP per
// face with its vertices in the order its triangles name them, centred on
// its box and scaled to the normalized surface.
struct HostReps {
  // The rep is given raw pointers to the faces held here, and the list a pointer to the rep.
  // Members are destroyed in reverse order, so the faces, declared first, go last. Copying a
  // filled struct would leave the copy pointing into the original, which is why it is filled
  // through a reference.
  std::vector<korvis_test::FaceRef> gps;
  std::vector<std::vector<int>> vertexOf;
  std::vector<std::vector<std::size_t>> trianglesOf;
  KorSurfacicRep rep;
  list<Kor3DRep> reps;
};

// Each triangle must have a face number of at least 0, and there must be at least one triangle: -1
// would index far outside the list, and the maximum of an empty range cannot be read.
void BuildHostReps(const TestMesh& mesh, const std::vector<int>& faceOf, double scale, HostReps& host) {
  const std::vector<float> positions = mesh.Positions();
  const int faceCount = 1 + *std::max_element(faceOf.begin(), faceOf.end());
  host.trianglesOf.resize(static_cast<std::size_t>(faceCount));
  for (std::size_t t = 0; t < faceOf.size(); ++t) host.trianglesOf[static_cast<std::size_t>(faceOf[t])].push_back(t);
  for (const std::vector<std::size_t>& triangles : host.trianglesOf) {
    // Maps a mesh vertex to its place in this face, with -1 for one not met yet. It starts afresh
    // for each face, so a vertex shared by two faces gets an entry in both.
    std::vector<int> local(static_cast<std::size_t>(mesh.VertexCount()), -1);
    std::vector<int> vertices;
    std::vector<int> corners;
    for (std::size_t t : triangles)
      for (std::size_t k = 0; k < 3; ++k) {
        const int v = mesh.triangles[3 * t + k];
        // Vertices are numbered in the order of first use. Triangles (5,7,9) and (7,5,2) give the
        // vertices 5, 7, 9, 2 and the corners 0, 1, 2, 1, 0, 3. Another order would give the
        // flattening different input and could change the last bits.
        if (local[static_cast<std::size_t>(v)] < 0) {
          local[static_cast<std::size_t>(v)] = static_cast<int>(vertices.size());
          vertices.push_back(v);
        }
        corners.push_back(local[static_cast<std::size_t>(v)]);
      }
    std::array<double, 3> low{}, high{};
    for (std::size_t i = 0; i < vertices.size(); ++i)
      for (std::size_t d = 0; d < 3; ++d) {
        const double p = positions[3 * static_cast<std::size_t>(vertices[i]) + d];
        // The first vertex sets both ends of the box, so the zeros the arrays start with do not
        // stretch it.
        low[d] = i == 0 ? p : std::min(low[d], p);
        high[d] = i == 0 ? p : std::max(high[d], p);
      }
    // The centre is subtracted and the scale applied in double, with one rounding to float at the
    // end. Rounding earlier or scaling first could change the last bit, and the comparison with
    // the array path allows no difference.
    std::vector<float> coords;
    for (int v : vertices)
      for (std::size_t d = 0; d < 3; ++d)
        coords.push_back(static_cast<float>(
            (double(positions[3 * static_cast<std::size_t>(v) + d]) - 0.5 * (low[d] + high[d])) * scale));
    host.gps.push_back(korvis_test::MakeFace(coords, {}, corners));
    host.vertexOf.push_back(vertices);
    host.rep.AddGP(host.gps.back().get());
  }
  host.reps.Append(&host.rep);
}

TEST_P(ArrayUnwrapAgreementTest, SameCoordinatesAsRepPathToTheBit) {
  const TestMesh mesh = SharedMesh("patch-01.off");
  KorVisArrayOptions options;
  options.packer = GetParam().packer;
  options.spacing = GetParam().spacing;
  // No face numbers are passed, so the array path splits the mesh itself. Its split is then handed
  // to the reps, which leaves the flattening and packing to be compared.
  const KorVisArrayResult result = UnwrapMesh(mesh, options);
  ASSERT_TRUE(result.Ok()) << result.message;

  double area = 0.0;
  for (std::size_t t = 0; t < static_cast<std::size_t>(mesh.TriangleCount()); ++t) area += SurfaceArea(mesh, t);
  // Scales the surface to a total area of 1024 squared. An area of 4 gives a scale of 512, and 4 *
  // 512 * 512 = 1048576 = 1024 * 1024.
  const double scale = 1024.0 / std::sqrt(area);
  HostReps host;
  BuildHostReps(mesh, result.faceOfTriangle, scale, host);

  KorVisMaxRectsChartPacker dense;
  KorVisShapeChartPacker shape;
  shape.SetResolution(options.size);
  shape.SetPadding(static_cast<float>(options.paddingTexels));
  // The unwrapper gets a pointer to one of the packers above, so both are declared before it and
  // outlive it.
  KorVisRepUnwrapper unwrapper(options.packer == Packer::Shape ? static_cast<KorVisChartPacker*>(&shape) : &dense);
  // The array path takes its spacing in model units, but these reps are already scaled, so the
  // spacing is scaled too. A negative value stands for the shape packer's padding, which was set
  // above, so no spacing is added here.
  const float spacing = options.spacing < 0.0 ? 0.0f : static_cast<float>(options.spacing * scale);
  ASSERT_EQ(unwrapper.Unwrap(host.reps, spacing, options.tolerance), S_OK);

  for (std::size_t f = 0; f < host.gps.size(); ++f) {
    const std::vector<float>& coords = host.gps[f]->GetTextureCoordinates();
    const std::vector<int>& corners = host.gps[f]->GetFaceGeometry().triangles;
    for (std::size_t i = 0; i < host.trianglesOf[f].size(); ++i)
      for (std::size_t k = 0; k < 3; ++k) {
        // The reps store one coordinate pair per vertex and the array result one per corner, so
        // the corner is looked up before comparing.
        const auto local = static_cast<std::size_t>(corners[3 * i + k]);
        // For mesh triangle 7 and corner 2 this is entry 6 * 7 + 2 * 2 = 46.
        const float* mine = &result.uvs[6 * host.trianglesOf[f][i] + 2 * k];
        ASSERT_EQ(std::memcmp(mine, &coords[3 * local], 2 * sizeof(float)), 0)
            << "face " << f << " triangle " << host.trianglesOf[f][i] << " corner " << k;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Packers, ArrayUnwrapAgreementTest, testing::ValuesIn(kAgreementCases),
                         [](const testing::TestParamInfo<AgreementCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Bad input

struct BadInputCase {
  const char* name;
  // Receives a mesh, face numbers and options that are all valid, and changes one of them, so the
  // refusal can be traced to that change.
  void (*spoil)(TestMesh& mesh, std::vector<int>& faces, KorVisArrayOptions& options);
  Status status;
  const char* messagePart;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The indices match the expected messages: coordinate 4 is the y of vertex 1, and index 5 is the
// last corner of triangle 1. VertexCount() is the first number past the end. Clearing the
// triangles leaves the face numbers longer than the mesh, yet the status must be NoTriangles, so
// that check has to come before the one on the face numbers.
const BadInputCase kBadInputs[] = {
    {"NoTriangles", [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { m.triangles.clear(); },
     Status::NoTriangles, "no triangles"},
    {"NaNPosition", [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { m.coords[4] = double(kNaN); },
     Status::NonFinitePosition, "vertex 1"},
    {"InfinitePosition",
     [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { m.coords[0] = std::numeric_limits<double>::infinity(); },
     Status::NonFinitePosition, "not a finite"},
    {"IndexPastEnd", [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { m.triangles[5] = m.VertexCount(); },
     Status::IndexOutOfRange, "triangle 1"},
    {"NegativeIndex", [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { m.triangles[0] = -1; },
     Status::IndexOutOfRange, "vertex -1"},
    {"PositionsNotThreePerVertex", [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { m.coords.pop_back(); },
     Status::BadArraySize, "positions"},
    {"TrianglesNotThreeEach", [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { m.triangles.pop_back(); },
     Status::BadArraySize, "triangles"},
    {"FacesNotOnePerTriangle", [](TestMesh&, std::vector<int>& f, KorVisArrayOptions&) { f.pop_back(); },
     Status::BadArraySize, "face numbers"},
    {"NegativeFaceNumber", [](TestMesh&, std::vector<int>& f, KorVisArrayOptions&) { f[2] = -1; },
     Status::BadFaceNumber, "triangle 2"},
    {"FaceNumberTooLarge", [](TestMesh&, std::vector<int>& f, KorVisArrayOptions&) { f[0] = 1 << 30; },
     Status::BadFaceNumber, "face number"},
    {"AllDegenerate",
     [](TestMesh& m, std::vector<int>&, KorVisArrayOptions&) { std::fill(m.coords.begin(), m.coords.end(), 1.0); },
     Status::NoSurface, "no surface"},
    {"ZeroTolerance", [](TestMesh&, std::vector<int>&, KorVisArrayOptions& o) { o.tolerance = 0.0f; },
     Status::BadOptions, "tolerance"},
    {"PaddingAboveQuarterOfSize", [](TestMesh&, std::vector<int>&, KorVisArrayOptions& o) { o.paddingTexels = 300; },
     Status::BadOptions, "padding"},
    {"NaNPadding", [](TestMesh&, std::vector<int>&, KorVisArrayOptions& o) { o.paddingTexels = double(kNaN); },
     Status::BadOptions, "padding"},
    {"ZeroSize", [](TestMesh&, std::vector<int>&, KorVisArrayOptions& o) { o.size = 0; }, Status::BadOptions, "size"},
    {"NegativeThreads", [](TestMesh&, std::vector<int>&, KorVisArrayOptions& o) { o.threads = -2; }, Status::BadOptions,
     "thread"},
    {"SpacingLeavesNoRoom", [](TestMesh&, std::vector<int>&, KorVisArrayOptions& o) { o.spacing = 100.0; },
     Status::BadOptions, "no room"},
    {"InfiniteSpacing",
     [](TestMesh&, std::vector<int>&, KorVisArrayOptions& o) { o.spacing = std::numeric_limits<double>::infinity(); },
     Status::BadOptions, "spacing"},
};

class ArrayUnwrapBadInputTest : public testing::TestWithParam<BadInputCase> {};

TEST_P(ArrayUnwrapBadInputTest, RefusedWithItsStatusAndMessage) {
  TestMesh mesh = korvis_test::Grid(4, 4);
  // Sized before the mesh is spoiled. Cases that shorten the triangles therefore also leave a
  // mismatch in the face numbers, and the expected message settles which problem is reported.
  std::vector<int> faces(static_cast<std::size_t>(mesh.TriangleCount()), 0);
  KorVisArrayOptions options;
  GetParam().spoil(mesh, faces, options);
  const KorVisArrayResult result = UnwrapMesh(mesh, options, &faces);
  EXPECT_EQ(result.status, GetParam().status) << result.message;
  EXPECT_NE(result.message.find(GetParam().messagePart), std::string::npos) << result.message;
  // A refusal must leave no partial output that a caller could take for a result.
  EXPECT_TRUE(result.uvs.empty());
  EXPECT_TRUE(result.faces.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrayUnwrapBadInputTest, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// The pointer form takes null arrays with zero counts as an empty mesh.
TEST(ArrayUnwrapTest, NullArraysAreAnEmptyMesh) {
  // Default options and the form with separate counts. The outcome is the same status as for a
  // mesh whose triangle list was cleared.
  const KorVisArrayResult result = KorVisArrayUnwrapper().Unwrap(nullptr, 0, nullptr, 0);
  EXPECT_EQ(result.status, Status::NoTriangles);
}

}  // namespace
