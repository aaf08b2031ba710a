/*
 * Checks how a face's vertices are laid flat: the projection takes a frame from the face's
 * normals, drops the vertices onto it and turns a landscape result a quarter, so that the height
 * is at least the width. Project gathers the outcome into a Chart with the origins subtracted, so
 * that layouts start at (0, 0). Faces with usable normals are held to exact axes; where normals
 * are missing, cancelling or broken, ExpectIsometric asks only for true lengths. Empty input,
 * extreme scales and non-finite vertices are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "charts/KorVisPlanarProjection.h"
#include "platform/vis/Kor3DLineGP.h"
#include "tests/support/SimpleFaces.h"

namespace {

using korvis_test::FaceRef;
using korvis_test::MakeFace;
using korvis_test::MakePlanarFace;

struct Vec {
  double x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Unit(Vec a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

std::vector<float> Floats(const std::vector<Vec>& points) {
  std::vector<float> out;
  for (const Vec& p : points)
    out.insert(out.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  return out;
}

// Chart coordinates with the origins subtracted, and the sizes.
struct Chart {
  int vertexCount;
  // Project fills these by position, and as all are floats the compiler would not notice two being
  // swapped, so this order must match the getter calls there.
  float width, height, area, xOrigin, yOrigin;
  std::vector<std::pair<double, double>> uv;
};

// Copies everything out of the projection, so the Chart stays valid after the face is gone. That
// allows calls such as Project(MakeFace(...).get()), where the temporary reference lasts only
// until the end of the full expression.
Chart Project(Kor3DFaceGP* gp) {
  const KorVisPlanarProjection projection(gp);
  Chart chart{projection.GetVertexCount(),
              projection.GetWidth(),
              projection.GetHeight(),
              projection.GetArea(),
              projection.GetXOrigin(),
              projection.GetYOrigin(),
              {}};
  for (int i = 0; i < chart.vertexCount; ++i) {
    double u = 0.0, v = 0.0;
    projection.GetUV(i, &u, &v);
    chart.uv.emplace_back(u - chart.xOrigin, v - chart.yOrigin);
  }
  return chart;
}

void ExpectEmpty(const Chart& chart) {
  EXPECT_EQ(chart.vertexCount, 0);
  EXPECT_EQ(chart.width, 0.0f);
  EXPECT_EQ(chart.height, 0.0f);
  EXPECT_EQ(chart.area, 0.0f);
  EXPECT_EQ(chart.xOrigin, 0.0f);
  EXPECT_EQ(chart.yOrigin, 0.0f);
}

// A face GP whose descriptor names a class that is no face.
class LineKindFace : public Kor3DFaceGP {
 public:
  // The geometry is a complete triangle with three normals, so an empty projection must come from
  // the class that GetClassMeta names, not from missing data.
  LineKindFace() : Kor3DFaceGP(Geometry{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 2}, {}, {}}) {}
  const KorMetaClass* GetClassMeta() const override { return Kor3DLineGP::MetaObject(); }
};

TEST(KorVisPlanarProjection, NothingToProjectGivesAnEmptyProjection) {
  ExpectEmpty(Project(nullptr));
  const FaceRef other = FaceRef::Adopt(new LineKindFace());
  ExpectEmpty(Project(other.get()));
  for (std::size_t floats = 0; floats < 3; ++floats) {
    SCOPED_TRACE(floats);
    const std::vector<float> vertices(floats, 1.0f);
    ExpectEmpty(Project(MakeFace(vertices, {0, 0, 1}).get()));
    ExpectEmpty(Project(MakePlanarFace(vertices, {0, 0, 1}).get()));
  }
}

TEST(KorVisPlanarProjection, WorkedSquareExample) {
  // With normal (0, 0, 1) the first axis is -x and the second -y, so the face spans 2 along the
  // first and 1 along the second. Being landscape it is turned, which gives width 1 and height 2;
  // the smallest turned x is -1, hence the x origin. GetUV returns values from which the origins
  // are not yet subtracted.
  const FaceRef face = MakePlanarFace({0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  const KorVisPlanarProjection projection(face.get());
  EXPECT_EQ(projection.GetVertexCount(), 4);
  EXPECT_EQ(projection.GetWidth(), 1.0f);
  EXPECT_EQ(projection.GetHeight(), 2.0f);
  EXPECT_EQ(projection.GetArea(), 2.0f);
  EXPECT_EQ(projection.GetXOrigin(), -1.0f);
  EXPECT_EQ(projection.GetYOrigin(), 0.0f);
  // Projected (0, 0), (-2, 0), (-2, -1), (0, -1), turned a quarter: (y, -x).
  const double expected[4][2] = {{0, 0}, {0, 2}, {-1, 2}, {-1, 0}};
  for (int i = 0; i < 4; ++i) {
    double u = 7.0, v = 7.0;
    projection.GetUV(i, &u, &v);
    EXPECT_EQ(u, expected[i][0]) << i;
    EXPECT_EQ(v, expected[i][1]) << i;
  }
}

// A 1 by 1 square could go either way. Left unturned, vertex 1 would give (-1, 0), so its
// coordinates tell the two layouts apart where width and height cannot.
TEST(KorVisPlanarProjection, EqualExtentsCountAsSwapped) {
  const FaceRef face = MakePlanarFace({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1});
  const KorVisPlanarProjection projection(face.get());
  EXPECT_EQ(projection.GetWidth(), 1.0f);
  EXPECT_EQ(projection.GetHeight(), 1.0f);
  double u = 0.0, v = 0.0;
  projection.GetUV(1, &u, &v);  // vertex (1, 0, 0): projected (-1, 0), so (u, v) = (0, 1)
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(v, 1.0);
}

// The cases follow the largest signed component of N: x gives U = (y, -x, 0), y gives (-y, x, 0)
// and z gives (0, -z, y), with ties going to the earlier axis. For (-0.9, 0.1, 0.1), y ties with z
// and wins, so U = (-0.1, -0.9, 0) and V = U × N = (-0.09, 0.01, -0.82). The vectors may have any
// length but zero, as the test normalises them.
struct RuleCase {
  const char* name;
  bool planar;
  std::vector<float> normals;  // one per vertex of the 3-vertex face
  Vec normal;                  // the normal the rules see
  Vec u;                       // the face frame's second direction, as the rule gives it
  Vec v;                       // its first, U × N
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class KorVisPlanarProjectionRules : public testing::TestWithParam<RuleCase> {};

// Vertices: the origin O, O + 2 V̂ and O + Û + N̂ / 2, so that projected
// points are (0, 0), (2, 0) and (0, 1) exactly when the frame is (V, U, N)
// made unit; the extents then exchange the axes.
TEST_P(KorVisPlanarProjectionRules, FrameFollowsTheSignedRules) {
  const RuleCase& c = GetParam();
  const Vec n = Unit(c.normal), u = Unit(c.u), v = Unit(c.v);
  // Checks the table before the projection: U must be perpendicular to N and V must be U × N, so a
  // mistyped case stops here instead of looking like a projection fault.
  ASSERT_NEAR(Dot(u, n), 0.0, 1e-12);
  ASSERT_NEAR(Dot(Cross(u, n), v), 1.0, 1e-12);
  const Vec o{1.0, -2.0, 0.5};
  // The N̂ / 2 tilts the triangle out of the frame's plane. A frame taken from the vertices
  // instead of the normals would show a width of √1.25, about 1.118, not 1.
  const std::vector<float> vertices = Floats({o, o + 2.0 * v, o + u + 0.5 * n});
  const FaceRef face = c.planar ? MakePlanarFace(vertices, c.normals) : MakeFace(vertices, c.normals);
  const Chart chart = Project(face.get());
  ASSERT_EQ(chart.vertexCount, 3);
  EXPECT_NEAR(chart.width, 1.0f, 1e-6);
  EXPECT_NEAR(chart.height, 2.0f, 1e-6);
  // Projected (0, 0), (2, 0), (0, 1): landscape, so turned a quarter.
  const double expected[3][2] = {{0, 2}, {0, 0}, {1, 2}};
  // The turn (y, -x) gives (0, 0), (0, -2) and (1, 0); subtracting the origins 0 and -2 leaves the
  // expected values.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(chart.uv[i].first, expected[i][0], 1e-6) << i;
    EXPECT_NEAR(chart.uv[i].second, expected[i][1], 1e-6) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Normals, KorVisPlanarProjectionRules,
    testing::Values(
        RuleCase{"Up", true, {0, 0, 1}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        RuleCase{"AlongX", true, {1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        RuleCase{"AlongY", true, {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},
        // x is the largest in magnitude but the comparison is signed.
        RuleCase{
            "SignedComparison", true, {-0.9f, 0.1f, 0.1f}, {-0.9, 0.1, 0.1}, {-0.1, -0.9, 0}, {-0.09, 0.01, -0.82}},
        RuleCase{
            "TieXYTakesFirstRule", true, {0.6f, 0.6f, 0.3f}, {0.6, 0.6, 0.3}, {0.6, -0.6, 0}, {-0.18, -0.18, 0.72}},
        RuleCase{"TieYZTakesSecondRule", true, {0.2f, 0.6f, 0.6f}, {0.2, 0.6, 0.6}, {-0.6, 0.2, 0}, {0.12, 0.36, -0.4}},
        RuleCase{"PlanarTakesOnlyTheFirstNormal", true, {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        RuleCase{"MeanOfVertexNormals",
                 false,
                 {0, 0, 1, 0, 1, 0, 0, 0, 1},
                 {0, 1.0 / 3, 2.0 / 3},
                 {0, -2.0 / 3, 1.0 / 3},
                 {-5.0 / 9, 0, 0}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// A convex pentagon of irregular sides, in the plane's own 2D coordinates.
const double kPentagon[5][2] = {{0, 0}, {3, 0}, {3.5, 2}, {1, 3.2}, {-0.7, 1.4}};

// The pentagon laid into the plane through `origin` perpendicular to `normal`.
std::vector<Vec> PentagonIn(Vec normal, Vec origin, double scale) {
  const Vec n = Unit(normal);
  // The x axis serves as helper unless n lies close to it, where the cross product would shrink
  // towards zero and leave `a` poorly defined.
  const Vec helper = std::fabs(n.x) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
  const Vec a = Unit(Cross(n, helper));
  const Vec b = Cross(n, a);
  std::vector<Vec> points;
  for (const auto& p : kPentagon) points.push_back(origin + (scale * p[0]) * a + (scale * p[1]) * b);
  return points;
}

// Equal distances between all pairs fix the layout up to shift, rotation and mirroring, so this
// proves size and shape but not which way the axes run. A failed ASSERT leaves only this helper;
// the calling test goes on.
void ExpectIsometric(const std::vector<Vec>& points, const Chart& chart, double tolerance) {
  ASSERT_EQ(chart.uv.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_TRUE(std::isfinite(chart.uv[i].first) && std::isfinite(chart.uv[i].second)) << i;
    EXPECT_GE(chart.uv[i].first, -tolerance) << i;
    EXPECT_GE(chart.uv[i].second, -tolerance) << i;
    EXPECT_LE(chart.uv[i].first, chart.width + tolerance) << i;
    EXPECT_LE(chart.uv[i].second, chart.height + tolerance) << i;
    for (std::size_t j = 0; j < i; ++j) {
      const Vec d = points[i] + (-1.0) * points[j];
      const double du = chart.uv[i].first - chart.uv[j].first;
      const double dv = chart.uv[i].second - chart.uv[j].second;
      EXPECT_NEAR(std::hypot(du, dv), std::sqrt(Dot(d, d)), tolerance) << i << "-" << j;
    }
  }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct SoundFrameCase {
  const char* name;
  bool planar;
  Vec plane;                   // the normal of the plane the pentagon lies in
  std::vector<float> normals;  // the GP's normal array, as given
};

void PrintTo(const SoundFrameCase& c, std::ostream* os) { *os << c.name; }

class KorVisPlanarProjectionSoundFrame : public testing::TestWithParam<SoundFrameCase> {};

// Where the rule gives no usable frame, or the normals are missing or broken,
// the projection must still lay a flat face out at its true size.
TEST_P(KorVisPlanarProjectionSoundFrame, FlatFaceKeepsItsLengths) {
  const SoundFrameCase& c = GetParam();
  const std::vector<Vec> points = PentagonIn(c.plane, {4, -1, 2.5}, 1.0);
  const std::vector<float> vertices = Floats(points);
  const FaceRef face = c.planar ? MakePlanarFace(vertices, c.normals) : MakeFace(vertices, c.normals);
  const Chart chart = Project(face.get());
  ExpectIsometric(points, chart, 1e-5);
  EXPECT_GE(chart.height, chart.width);
}

std::vector<float> Repeat(std::vector<float> normal, int times) {
  std::vector<float> out;
  for (int k = 0; k < times; ++k) out.insert(out.end(), normal.begin(), normal.end());
  return out;
}

// For (0, 0, -1), x and y tie at 0 as the largest, so the rule's U = (y, -x, 0) is the zero vector
// and spans no frame. TwoSidedNormalsCancel adds two opposite pairs and a zero vector, so the mean
// is zero. FewerNormalsThanVertices has four floats, one normal and a stray value, for five
// vertices. TiltedMean divides by 3.74, close to the length √14 of (1, 2, -3).
INSTANTIATE_TEST_SUITE_P(
    Faces, KorVisPlanarProjectionSoundFrame,
    testing::Values(SoundFrameCase{"PlanarLookingDown", true, {0, 0, -1}, {0, 0, -1}},
                    SoundFrameCase{"MeanLookingDown", false, {0, 0, -1}, Repeat({0, 0, -1}, 5)},
                    SoundFrameCase{"TiltedMean", false, {1, 2, -3}, Repeat({1 / 3.74f, 2 / 3.74f, -3 / 3.74f}, 5)},
                    SoundFrameCase{
                        "TwoSidedNormalsCancel",
                        false,
                        {0.3, -0.4, 0.8},
                        {0.3f, -0.4f, 0.8f, -0.3f, 0.4f, -0.8f, 0.3f, -0.4f, 0.8f, -0.3f, 0.4f, -0.8f, 0, 0, 0}},
                    SoundFrameCase{"NoNormals", false, {0.5, 0.5, 0.1}, {}},
                    SoundFrameCase{"PlanarWithoutNormals", true, {-1, 0.2, 0.4}, {}},
                    SoundFrameCase{"FewerNormalsThanVertices", false, {0, 1, 0}, {0, 1, 0, 0}},
                    SoundFrameCase{"PlanarZeroNormal", true, {0.1, 0.9, 0.2}, {0, 0, 0}},
                    SoundFrameCase{"NaNNormal", false, {1, 1, 1}, Repeat({kNaN, 0, 1}, 5)},
                    SoundFrameCase{"InfiniteNormal", true, {2, 0, 1}, {kInf, 0, 0}}),
    [](const testing::TestParamInfo<SoundFrameCase>& info) { return info.param.name; });

// A closed box: corner normals point outward and their mean is zero. Laid
// onto any plane, a unit cube spans at least 1 in every in-plane direction.
TEST(KorVisPlanarProjection, ClosedCubeWithCancellingNormalsStaysProper) {
  std::vector<Vec> corners;
  std::vector<float> normals;
  for (int k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k choose x, y and z, so corners k and 7 - k are opposite and their
    // normals cancel.
    const Vec c{static_cast<double>(k & 1), static_cast<double>((k >> 1) & 1), static_cast<double>((k >> 2) & 1)};
    corners.push_back(c);
    const Vec n = Unit({c.x - 0.5, c.y - 0.5, c.z - 0.5});
    normals.insert(normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
  }
  const Chart chart = Project(MakeFace(Floats(corners), normals).get());
  ASSERT_EQ(chart.vertexCount, 8);
  // As the height is at least the width, a floor on the width and a ceiling on the height bound
  // both. √3 is the cube's diagonal, the longest span a projection can show.
  EXPECT_GE(chart.width, 1.0f - 1e-5f);
  EXPECT_LE(chart.height, std::sqrt(3.0f) + 1e-5f);
  for (const auto& uv : chart.uv) EXPECT_TRUE(std::isfinite(uv.first) && std::isfinite(uv.second));
}

struct ScaleCase {
  const char* name;
  bool planar;
  Vec plane;
  std::vector<float> normals;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class KorVisPlanarProjectionScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(KorVisPlanarProjectionScale, SameLayoutAtTinyAndHugeScale) {
  const ScaleCase& c = GetParam();
  // At 1e-8 the cross product of the pentagon's first two sides is only 6e-16 long, so an absolute
  // cut-off for faces without area could reject it. The origin and the tolerance scale too, as
  // float spacing grows with the coordinates.
  for (double scale : {1e-8, 1.0, 1e8}) {
    SCOPED_TRACE(scale);
    const std::vector<Vec> points = PentagonIn(c.plane, scale * Vec{3, 1, -2}, scale);
    const std::vector<float> vertices = Floats(points);
    const FaceRef face = c.planar ? MakePlanarFace(vertices, c.normals) : MakeFace(vertices, c.normals);
    const Chart chart = Project(face.get());
    ExpectIsometric(points, chart, 1e-5 * scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Faces, KorVisPlanarProjectionScale,
                         testing::Values(ScaleCase{"Planar", true, {0.2, -0.3, 0.9}, {0.2f, -0.3f, 0.9f}},
                                         ScaleCase{"LookingDown", true, {0, 0, -1}, {0, 0, -1}},
                                         ScaleCase{"CancellingNormals", false, {-0.6, 0.1, 0.3}, {0, 0, 1, 0, 0, -1}}),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

struct BrokenVertexCase {
  const char* name;
  int vertex;
  float value;
};

// Unusable coordinates may give unusable values but never a crash, and
// never extents below zero.
TEST(KorVisPlanarProjection, NonFiniteVerticesAreSurvived) {
  const BrokenVertexCase cases[] = {{"NaNOrigin", 0, kNaN}, {"NaNLater", 2, kNaN}, {"InfiniteLater", 3, kInf}};
  for (const BrokenVertexCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> vertices = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    vertices[3 * c.vertex + 1] = c.value;
    for (bool planar : {true, false}) {
      const FaceRef face = planar ? MakePlanarFace(vertices, {0, 0, 1}) : MakeFace(vertices);
      const Chart chart = Project(face.get());
      EXPECT_EQ(chart.vertexCount, 4);
      // Written as "not less than" because a NaN extent is allowed here: it compares false with
      // everything and passes, whereas EXPECT_GE would fail on it.
      EXPECT_FALSE(chart.width < 0.0f);
      EXPECT_FALSE(chart.height < 0.0f);
      EXPECT_FALSE(chart.height < chart.width);
    }
  }
  // With no usable coordinate at all, sizes and origins must be exactly 0, not NaN or an infinity
  // left over from a search for minimum and maximum.
  std::vector<float> allNaN(12, kNaN);
  const Chart chart = Project(MakeFace(allNaN, {0, 0, 1}).get());
  EXPECT_EQ(chart.width, 0.0f);
  EXPECT_EQ(chart.height, 0.0f);
  EXPECT_EQ(chart.xOrigin, 0.0f);
  EXPECT_EQ(chart.yOrigin, 0.0f);
}

}  // namespace
