/*
 * Checks how a KorVisFaceChart turns a face into flat coordinates, extents, area and triangles. A
 * scripted parametrisation operator, installed through the KorParamOperator factory, records what
 * the chart passes in and answers with chosen coordinates or an error code. On success the chart
 * takes the scripted values; on a non-zero code it is compared with the planar projection. The
 * script must be filled before a chart is constructed, because the operator is created and run
 * during construction. Reference counts and injected allocation failures show when a chart holds
 * its face and when it lets go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "charts/KorVisFaceChart.h"
#include "charts/KorVisPlanarProjection.h"
#include "platform/param/KorParamOperator.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DLineGP.h"
#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorRef.h"
#include "tests/support/AllocationFaults.h"

namespace {

// What the stand-in operator was given and what it answers.
struct OperatorScript {
  // Zero publishes uv as the result; another value publishes nothing and sends the chart to its
  // planar projection.
  int runResult = 0;
  std::vector<double> uv;  // u, v per vertex
  // Must not exceed what the chart really passes, since CreateStandIn reads this many doubles from
  // a bare pointer. The default of 0 records none.
  int floatsToRecord = 0;  // how many coordinates the chart is known to pass
  // Recorded at construction.
  int triangleCount = -1;
  int vertexCount = -1;
  int mode = -1;
  std::vector<double> coords;
  bool hadIndices = false;
  bool hadNeighbours = false;
};

// The factory is a plain function pointer that carries no state, so CreateStandIn and Run reach
// the script of the current test through this pointer.
OperatorScript* script = nullptr;

class StandInOperator : public KorParamOperator {
 public:
  using KorParamOperator::KorParamOperator;
  int Run(double*) override {
    if (script->runResult == 0) SetResult(script->uv);
    return script->runResult;
  }
};

// Copies the coordinates instead of keeping the pointer, so a test can inspect them after
// construction whatever became of the buffer. For the index arrays it notes just whether they were
// given.
KorParamOperator* CreateStandIn(int* triangles, int* neighbours, double* coords, int triangleCount, int vertexCount,
                                int mode) {
  script->triangleCount = triangleCount;
  script->vertexCount = vertexCount;
  script->mode = mode;
  script->hadIndices = triangles != nullptr;
  script->hadNeighbours = neighbours != nullptr;
  script->coords.assign(coords, coords + script->floatsToRecord);
  return new StandInOperator(triangles, neighbours, coords, triangleCount, vertexCount, mode);
}

// A face GP whose coordinate hand-over can be made to fail.
class RecordingFaceGP : public Kor3DFaceGP {
 public:
  using Kor3DFaceGP::Kor3DFaceGP;
  // Counts and records the call before deciding whether to fail, so a refused call is seen too.
  HRESULT SetTextureCoordinates(const float* coords, int dimension, unsigned char flags) override {
    ++textureCalls;
    lastDimension = dimension;
    lastFlags = flags;
    return failTexture ? E_FAIL : Kor3DFaceGP::SetTextureCoordinates(coords, dimension, flags);
  }
  bool failTexture = false;
  int textureCalls = 0;
  int lastDimension = 0;
  int lastFlags = 0;
};

// A unit square in the z = 0 plane, two triangles, normals up.
Kor3DFaceGP::Geometry Square(float side = 1.0f) {
  Kor3DFaceGP::Geometry geometry;
  geometry.vertices = {0, 0, 0, side, 0, 0, side, side, 0, 0, side, 0};
  geometry.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  geometry.triangles = {0, 1, 2, 0, 2, 3};
  return geometry;
}

class FaceChartTest : public ::testing::Test {
 protected:
  FaceChartTest() {
    script = &operatorScript;
    previousFactory = KorParamOperator::SetFactory(&CreateStandIn);
  }
  // The earlier factory goes back before script is cleared, because CreateStandIn dereferences
  // script without a null check.
  ~FaceChartTest() override {
    KorParamOperator::SetFactory(previousFactory);
    script = nullptr;
  }

  OperatorScript operatorScript;
  KorParamOperator::Factory previousFactory;
};

// E_UNEXPECTED marks a chart that has no coordinates at all. A chart whose coordinates exist but
// number zero answers E_INVALIDARG instead, so the two empty states can be told apart.
void ExpectEmpty(KorVisFaceChart& chart) {
  EXPECT_EQ(chart.GetVertexCount(), 0);
  EXPECT_EQ(chart.GetWidth(), 0.0f);
  EXPECT_EQ(chart.GetHeight(), 0.0f);
  EXPECT_EQ(chart.GetArea(), 0.0f);
  double u = 0, v = 0;
  EXPECT_EQ(chart.GetUV(0, &u, &v), E_UNEXPECTED);
}

TEST_F(FaceChartTest, ChartsWithoutAFaceAreEmptyAndHoldNothing) {
  auto line = KorRef<Kor3DLineGP>::Adopt(new Kor3DLineGP({0, 0, 0, 1, 0, 0}));
  for (Kor3DGP* gp : {static_cast<Kor3DGP*>(nullptr), static_cast<Kor3DGP*>(line.get())}) {
    KorVisFaceChart chart(gp);
    ExpectEmpty(chart);
    const float coords[3] = {0, 0, 0};
    EXPECT_EQ(chart.SetTextureCoordinates(coords), E_UNEXPECTED);
    EXPECT_EQ(chart.SetOffset(2.0f, 3.0f), S_OK);
    float u = 0, v = 0;
    EXPECT_EQ(chart.GetOffset(&u, &v), S_OK);
    EXPECT_EQ(u, 2.0f);
    EXPECT_EQ(v, 3.0f);
  }
  // Adopt takes over the reference from creation, so a count of 1 shows that the chart kept none
  // on a GP that is not a face.
  EXPECT_EQ(line->GetRefCount(), 1);
}

TEST_F(FaceChartTest, FaceWithoutAWholeVertexIsEmptyButHeld) {
  for (int floats : {0, 1, 2}) {
    Kor3DFaceGP::Geometry geometry;
    geometry.vertices.assign(static_cast<size_t>(floats), 1.0f);
    auto face = KorRef<RecordingFaceGP>::Adopt(new RecordingFaceGP(geometry));
    {
      KorVisFaceChart chart(face.get());
      EXPECT_EQ(face->GetRefCount(), 2);
      ExpectEmpty(chart);
      const float coords[3] = {0, 0, 0};
      EXPECT_EQ(chart.SetTextureCoordinates(coords), S_OK);
      EXPECT_EQ(chart.SetTextureCoordinates(nullptr), E_INVALIDARG);
      // The valid array reached the face although the chart is empty; the null one was refused
      // before the face was called.
      EXPECT_EQ(face->textureCalls, 1);
    }
    EXPECT_EQ(face->GetRefCount(), 1);
    EXPECT_EQ(operatorScript.vertexCount, -1) << "no operator for an empty face";
  }
}

TEST_F(FaceChartTest, OperatorGetsEveryFloatAndTheWholeVertexCount) {
  Kor3DFaceGP::Geometry geometry = Square();
  geometry.vertices.resize(10);  // 3 whole vertices and one float more
  // The second triangle has to go: it names vertex 3, which now has one float of its three.
  geometry.triangles = {0, 1, 2};
  geometry.vertices[9] = 42.0f;
  operatorScript.uv = {0, 0, 1, 0, 1, 1};
  operatorScript.floatsToRecord = 10;
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(geometry));
  KorVisFaceChart chart(face.get());
  EXPECT_EQ(operatorScript.vertexCount, 3);
  EXPECT_EQ(operatorScript.triangleCount, 1);
  EXPECT_EQ(operatorScript.mode, 1);
  EXPECT_TRUE(operatorScript.hadIndices && operatorScript.hadNeighbours);
  ASSERT_EQ(operatorScript.coords.size(), 10u);
  EXPECT_EQ(operatorScript.coords[9], 42.0);
  EXPECT_EQ(chart.GetVertexCount(), 3);
}

struct ShapeCase {
  const char* name;
  std::vector<double> uv;  // 4 vertices
  float width, height;
  // Expected local coordinates per vertex.
  std::vector<float> local;
};

class FaceChartShapeTest : public FaceChartTest, public ::testing::WithParamInterface<ShapeCase> {};

// Coordinates are shifted so that the smallest become zero, and a shape wider than tall is turned.
// In WiderThanTall, vertex 0 at (1, 5) gives x = 5 - 5 = 0 and y = 5 - 1 = 4. Equal extents are
// not turned. The inputs are small whole numbers, exact in float, so exact comparison works.
TEST_P(FaceChartShapeTest, KeepsPortraitOrientationFromTheSmallestValues) {
  operatorScript.uv = GetParam().uv;
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Square()));
  KorVisFaceChart chart(face.get());
  EXPECT_EQ(chart.GetWidth(), GetParam().width);
  EXPECT_EQ(chart.GetHeight(), GetParam().height);
  for (int i = 0; i < 4; ++i) {
    double x = -1, y = -1;
    ASSERT_EQ(chart.GetUV(i, &x, &y), S_OK);
    EXPECT_EQ(x, static_cast<double>(GetParam().local[2 * i])) << i;
    EXPECT_EQ(y, static_cast<double>(GetParam().local[2 * i + 1])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Extents, FaceChartShapeTest,
    ::testing::Values(
        // du = 4 > dv = 2: turned a quarter, x = v - 5 and y = 5 - u.
        ShapeCase{"WiderThanTall", {1, 5, 5, 5, 5, 7, 1, 7}, 2.0f, 4.0f, {0, 4, 0, 0, 2, 0, 2, 4}},
        ShapeCase{"TallerThanWide", {1, 5, 3, 5, 3, 9, 1, 9}, 2.0f, 4.0f, {0, 0, 2, 0, 2, 4, 0, 4}},
        ShapeCase{"EqualExtentsKeepU", {0, 0, 3, 0, 3, 3, 0, 3}, 3.0f, 3.0f, {0, 0, 3, 0, 3, 3, 0, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceChartTest, AreaIsTheDoubleProductRoundedOnce) {
  // Neither value is exact in binary. Rounding both extents to float before multiplying could end
  // on a neighbouring float, so the expected area is formed in double and narrowed once.
  const double du = 1.0 / 3.0, dv = 3.0 / 7.0;
  operatorScript.uv = {0, 0, du, 0, du, dv, 0, dv};
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Square()));
  KorVisFaceChart chart(face.get());
  EXPECT_EQ(chart.GetArea(), static_cast<float>(du * dv));
}

TEST_F(FaceChartTest, OriginRoundingCanCarryLocalValuesPastZero) {
  // The smallest u is 0.1, but as a float origin it becomes about 0.1000000015. Taking that from
  // the double 0.1 leaves about -1.49e-09, so a local coordinate can lie slightly below zero.
  operatorScript.uv = {0.1, 0, 1.1, 0, 1.1, 2, 0.1, 2};
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Square()));
  KorVisFaceChart chart(face.get());
  double x = 0, y = 0;
  ASSERT_EQ(chart.GetUV(0, &x, &y), S_OK);
  EXPECT_EQ(static_cast<float>(x), -1.4901161e-09f);
}

TEST_F(FaceChartTest, FailingOperatorFallsBackOnTheProjection) {
  operatorScript.runResult = 3;
  Kor3DFaceGP::Geometry geometry = Square(2.0f);
  geometry.vertices[3] = 5.0f;  // stretch one corner so the extents differ
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DPlanarFaceGP(geometry));
  KorVisFaceChart chart(face.get());
  KorVisPlanarProjection projection(face.get());
  ASSERT_EQ(chart.GetVertexCount(), projection.GetVertexCount());
  EXPECT_EQ(chart.GetWidth(), projection.GetWidth());
  EXPECT_EQ(chart.GetHeight(), projection.GetHeight());
  EXPECT_EQ(chart.GetArea(), projection.GetArea());
  for (int i = 0; i < chart.GetVertexCount(); ++i) {
    double x = 0, y = 0, pu = 0, pv = 0;
    ASSERT_EQ(chart.GetUV(i, &x, &y), S_OK);
    projection.GetUV(i, &pu, &pv);
    // The float origin is widened, subtracted in double, and the difference narrowed to float.
    // Rounding in another order could change the last bit and break the exact comparison.
    EXPECT_EQ(x, static_cast<double>(static_cast<float>(pu - static_cast<double>(projection.GetXOrigin()))));
    EXPECT_EQ(y, static_cast<double>(static_cast<float>(pv - static_cast<double>(projection.GetYOrigin()))));
  }
}

// A face whose geometry shows no vertices although GetVertices does.
class VanishingFaceGP : public Kor3DFaceGP {
 public:
  using Kor3DFaceGP::Kor3DFaceGP;
  // The count is overwritten after the base call, which would otherwise put the real value back.
  void GetGeometry(int* flags, const float** vertices, int* vertexFloatCount, const float** normals,
                   int* normalFloatCount, const int** triangles, int* triangleCount, const int** strips,
                   int* stripCount, const int** stripLengths, const int** fans, int* fanCount,
                   const int** fanLengths) const override {
    Kor3DFaceGP::GetGeometry(flags, vertices, vertexFloatCount, normals, normalFloatCount, triangles, triangleCount,
                             strips, stripCount, stripLengths, fans, fanCount, fanLengths);
    if (vertexFloatCount != nullptr) *vertexFloatCount = 0;
  }
};

TEST_F(FaceChartTest, ProjectionWithoutVerticesLeavesPresentButEmptyCoordinates) {
  // The operator has to fail so that the chart turns to the projection, which finds no vertices.
  // Index 0 is then out of range of an empty array, hence E_INVALIDARG and not E_UNEXPECTED.
  operatorScript.runResult = 1;
  auto face = KorRef<Kor3DFaceGP>::Adopt(new VanishingFaceGP(Square()));
  KorVisFaceChart chart(face.get());
  EXPECT_EQ(chart.GetVertexCount(), 0);
  double u = 0, v = 0;
  EXPECT_EQ(chart.GetUV(0, &u, &v), E_INVALIDARG);
}

TEST_F(FaceChartTest, IndicesOutsideTheVerticesAreRefused) {
  operatorScript.uv = {0, 0, 1, 0, 1, 1, 0, 1};
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Square()));
  KorVisFaceChart chart(face.get());
  double u = 0, v = 0;
  EXPECT_EQ(chart.GetUV(-1, &u, &v), E_INVALIDARG);
  EXPECT_EQ(chart.GetUV(4, &u, &v), E_INVALIDARG);
  EXPECT_EQ(chart.GetUV(3, &u, &v), S_OK);
}

TEST_F(FaceChartTest, OffsetRefusesNegativeValuesOnly) {
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Square()));
  KorVisFaceChart chart(face.get());
  // NaN compares false with everything and -0.0f is not less than zero, so neither counts as
  // negative and both are stored.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float u, v;
    HRESULT result;
  } cases[] = {{1, 2, S_OK}, {-1, 5, E_INVALIDARG}, {5, -1, E_INVALIDARG}, {-0.0f, 0, S_OK}, {nan, 1, S_OK}};
  for (const auto& c : cases) {
    // A refused pair must change neither half: {-1, 5} comes after {1, 2}, and the offset must
    // still read 1 and 2, with the acceptable 5 not stored.
    float before[2];
    chart.GetOffset(&before[0], &before[1]);
    EXPECT_EQ(chart.SetOffset(c.u, c.v), c.result);
    float u = 0, v = 0;
    chart.GetOffset(&u, &v);
    if (c.result == S_OK) {
      EXPECT_TRUE(u == c.u || (std::isnan(u) && std::isnan(c.u)));
      EXPECT_EQ(std::signbit(u), std::signbit(c.u));
      EXPECT_EQ(v, c.v);
    } else {
      EXPECT_TRUE(u == before[0] || (std::isnan(u) && std::isnan(before[0])));
      EXPECT_EQ(v, before[1]);
    }
  }
}

// The triangles a shape packer reads: plain, strips and fans in the face's
// own order, those naming no vertex of the chart left out; none for an
// empty chart.
TEST_F(FaceChartTest, HandsOutItsTrianglesForShapePacking) {
  operatorScript.runResult = 3;  // projected: the chart's vertices are the face's
  Kor3DFaceGP::Geometry geometry = Square();
  geometry.triangles = {0, 1, 2, 0, 2, 9};
  geometry.strips = {{0, 1, 3, 2}};
  geometry.fans = {{0, 1, 2, 3}};
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(geometry));
  KorVisFaceChart chart(face.get());
  int* triangles = nullptr;
  int count = -1;
  ASSERT_EQ(chart.GetChartTriangles(&triangles, &count), S_OK);
  const std::unique_ptr<int[]> owned(triangles);
  // One plain triangle, since index 9 is beyond the four vertices, then two each from strip and
  // fan. The strip 0, 1, 3, 2 gives (0, 1, 3) and (3, 1, 2), the second with its first two entries
  // exchanged to keep the winding. The fan gives (0, 1, 2) and (0, 2, 3).
  const std::vector<int> expected = {0, 1, 2, 0, 1, 3, 3, 1, 2, 0, 1, 2, 0, 2, 3};
  ASSERT_EQ(count, 5);
  EXPECT_EQ(std::vector<int>(triangles, triangles + 15), expected);

  int* again = triangles;
  EXPECT_EQ(chart.GetChartTriangles(&again, &count), E_INVALIDARG) << "a non-null array";
  EXPECT_EQ(chart.GetChartTriangles(nullptr, &count), E_INVALIDARG);
  int* none = nullptr;
  EXPECT_EQ(chart.GetChartTriangles(&none, nullptr), E_INVALIDARG);

  KorVisFaceChart empty(nullptr);
  EXPECT_EQ(empty.GetChartTriangles(&none, &count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(none, nullptr);
}

TEST_F(FaceChartTest, TextureCoordinatesGoToTheFaceAndItsFailureIsReported) {
  operatorScript.uv = {0, 0, 1, 0, 1, 1, 0, 1};
  auto face = KorRef<RecordingFaceGP>::Adopt(new RecordingFaceGP(Square()));
  KorVisFaceChart chart(face.get());
  const float coords[12] = {0.1f, 0.2f, 0, 0.3f, 0.4f, 0, 0.5f, 0.6f, 0, 0.7f, 0.8f, 0};
  EXPECT_EQ(chart.SetTextureCoordinates(coords), S_OK);
  EXPECT_EQ(face->lastDimension, 3);
  EXPECT_EQ(face->lastFlags, 16);
  EXPECT_EQ(face->GetTextureCoordinates(), std::vector<float>(coords, coords + 12));
  // A face that refuses the coordinates has none: that is a failure.
  face->failTexture = true;
  EXPECT_EQ(chart.SetTextureCoordinates(coords), E_FAIL);
  // The face is still set to fail, so E_INVALIDARG instead of E_FAIL shows that the null check
  // comes first.
  EXPECT_EQ(chart.SetTextureCoordinates(nullptr), E_INVALIDARG);
}

TEST_F(FaceChartTest, AllocationFailureAnywhereReleasesEverything) {
  operatorScript.uv = {0, 0, 1, 0, 1, 1, 0, 1};
  for (bool projectionPath : {false, true}) {
    operatorScript.runResult = projectionPath ? 1 : 0;
    auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Square()));
    bool completed = false;
    // Round n makes allocation n fail, until a construction finishes without the fault firing
    // because it needs fewer than n. The limit of 1000 ends the loop if that never happens, and
    // the check on completed then reports it.
    for (size_t n = 1; !completed && n < 1000; ++n) {
      try {
        korvis_test::AllocationFault fault(n);
        KorVisFaceChart chart(face.get());
        completed = !fault.Fired();
      } catch (const std::bad_alloc&) {
      }
      // After a throw the unfinished chart must have returned its reference; after a success its
      // destructor has done so.
      ASSERT_EQ(face->GetRefCount(), 1) << "allocation " << n;
    }
    EXPECT_TRUE(completed);
  }
}

}  // namespace
