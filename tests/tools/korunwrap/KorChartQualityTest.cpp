#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "tools/korunwrap/KorChartQuality.h"

namespace {

// A 2 x 1 rectangle in the plane z = 0, fanned around its centre (vertex 4).
KorModelFace Rectangle() {
  KorModelFace face;
  face.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0, 1, 0.5f, 0};
  face.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  face.triangles = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  return face;
}

struct QualityCase {
  const char* name;
  std::vector<float> uvs;
  int flipped;
  double angle;  // NaN: not checked
  double area;
};

void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class KorChartQualityTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(KorChartQualityTest, MeasuresTheChartAgainstTheSurface) {
  const QualityCase& row = GetParam();
  KorModelFace face = Rectangle();
  face.uvs = row.uvs;
  const KorChartQuality quality = KorChartQuality::Measure(face);
  EXPECT_EQ(quality.flattening, "operator") << "a flat rectangle is the operator's";
  EXPECT_EQ(quality.flippedTriangles, row.flipped);
  if (!std::isnan(row.angle)) {
    EXPECT_NEAR(quality.angleDistortion, row.angle, 1e-5);
  }
  if (!std::isnan(row.area)) {
    EXPECT_NEAR(quality.areaDistortion, row.area, 1e-5);
  }
}

const double kUnchecked = std::nan("");

const QualityCase kCases[] = {
    {"Isometric", {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f, 0.25f, 0.125f}, 0, 1.0, 0.0},
    {"MirroredIsNotFlipped", {0.5f, 0, 0, 0, 0, 0.25f, 0.5f, 0.25f, 0.25f, 0.125f}, 0, 1.0, 0.0},
    {"TurnedToPortrait", {0.25f, 0, 0.25f, 0.5f, 0, 0.5f, 0, 0, 0.125f, 0.25f}, 0, 1.0, 0.0},
    {"StretchedAlongU", {0, 0, 1.0f, 0, 1.0f, 0.25f, 0, 0.25f, 0.5f, 0.125f}, 0, 2.0, 0.0},
    {"CentreOffCentre", {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f, 0.4f, 0.125f}, 0, kUnchecked, kUnchecked},
    {"CentrePushedOut", {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f, 0.25f, -0.05f}, 1, kUnchecked, kUnchecked},
};

INSTANTIATE_TEST_SUITE_P(Charts, KorChartQualityTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QualityCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(KorChartQualityFigures, UnevenChartDistortsAreaAndAngle) {
  KorModelFace face = Rectangle();
  face.uvs = {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f, 0.4f, 0.125f};
  const KorChartQuality quality = KorChartQuality::Measure(face);
  EXPECT_GT(quality.angleDistortion, 1.01);
  EXPECT_GT(quality.areaDistortion, 0.01);
  EXPECT_NEAR(quality.boxFill, 1.0, 1e-5);
}

// A triangle of no area on the surface (a tessellation's sliver) has none
// in the chart either: degenerate, not flipped.
TEST(KorChartQualityFigures, TriangleWithoutAreaIsDegenerateNotFlipped) {
  KorModelFace face = Rectangle();
  face.positions.insert(face.positions.end(), {1.0, 0.0, 0.0});
  face.normals.insert(face.normals.end(), {0, 0, 1});
  face.triangles.insert(face.triangles.end(), {0, 5, 1});
  face.uvs = {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f, 0.25f, 0.125f, 0.25f, 0};
  const KorChartQuality quality = KorChartQuality::Measure(face, false);
  EXPECT_EQ(quality.degenerateTriangles, 1);
  EXPECT_EQ(quality.flippedTriangles, 0);
  EXPECT_FALSE(quality.IsFaulty());
  EXPECT_EQ(quality.flattening, "") << "not asked";
}

// A sliver below the rectangle's lower edge, `height` deep on the surface,
// whose image lies on the edge's image (exactly no area), one float step
// inside the chart (turned) or below it: rounded to a line only where float
// cannot hold its width, and its angles the chart's figures only where
// float could hold its image's shape.
struct SliverImageCase {
  const char* name;
  float height;
  float imageV;  // v of the sliver's middle corner; 0 is on the edge's image
  int degenerate;
  int flipped;
  // Bounds on the chart's maximum angle distortion (the rectangle's own is 1).
  double maxAngleLow = 1.0;
  double maxAngleHigh = 1.0 + 1e-5;
};

class KorChartQualitySliverTest : public ::testing::TestWithParam<SliverImageCase> {};

TEST_P(KorChartQualitySliverTest, CountsAndFiguresFollowWhatFloatHolds) {
  const SliverImageCase& row = GetParam();
  KorModelFace face = Rectangle();
  face.positions.insert(face.positions.end(), {1.0f, -row.height, 0.0f});
  face.normals.insert(face.normals.end(), {0, 0, 1});
  face.triangles.insert(face.triangles.end(), {0, 5, 1});
  face.uvs = {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f, 0.25f, 0.125f, 0.25f, row.imageV};
  const KorChartQuality quality = KorChartQuality::Measure(face, false);
  EXPECT_EQ(quality.degenerateTriangles, row.degenerate);
  EXPECT_EQ(quality.flippedTriangles, row.flipped);
  EXPECT_GE(quality.maxAngleDistortion, row.maxAngleLow);
  EXPECT_LE(quality.maxAngleDistortion, row.maxAngleHigh);
}

const SliverImageCase kSliverImages[] = {
    {"ThinnerThanAFloatStep", 1e-7f, 0.0f, 1, 0},
    {"WideEnoughToHoldArea", 1e-2f, 0.0f, 0, 1},
    {"ThinButTurned", 1e-7f, 0x1p-30f, 0, 1},
    // Unturned, a few float steps wide where it should be a quarter of one:
    // its angles are rounding's, not the flattening's.
    {"ThinImageOfAThinSliver", 1e-7f, -0x1p-26f, 0, 0},
    // Unturned and far wider than float needs: a real distortion.
    {"WideImageOfAThinSliver", 1e-7f, -1e-2f, 0, 0, 1e3, HUGE_VAL},
};

INSTANTIATE_TEST_SUITE_P(Slivers, KorChartQualitySliverTest, ::testing::ValuesIn(kSliverImages),
                         [](const ::testing::TestParamInfo<SliverImageCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(KorChartQualityFigures, FaceWithoutCoordinatesKeepsItsFiguresAtZero) {
  const KorChartQuality quality = KorChartQuality::Measure(Rectangle());
  EXPECT_EQ(quality.flippedTriangles, 0);
  EXPECT_EQ(quality.angleDistortion, 0.0);
}

// Every case's chart, a face without coordinates and a face the operator
// refuses (no triangles), many times over: measured on any number of
// threads, the figures are those of measuring face after face.
class KorChartQualityThreadsTest : public ::testing::TestWithParam<int> {};

TEST_P(KorChartQualityThreadsTest, SameFiguresAsFaceByFace) {
  std::vector<KorModelFace> faces;
  for (int round = 0; round < 20; ++round) {
    for (const QualityCase& row : kCases) {
      faces.push_back(Rectangle());
      faces.back().uvs = row.uvs;
      for (double& value : faces.back().positions) value *= 1.0 + 0.1 * round;
    }
    faces.push_back(Rectangle());
    faces.push_back(Rectangle());
    faces.back().triangles.clear();
  }
  std::vector<const KorModelFace*> pointers;
  for (const KorModelFace& face : faces) pointers.push_back(&face);

  std::atomic<std::size_t> done{0};
  const std::vector<KorChartQuality> all = KorChartQuality::MeasureAll(pointers, GetParam(), true, [&] { ++done; });
  ASSERT_EQ(all.size(), faces.size());
  EXPECT_EQ(done.load(), faces.size()) << "one call per face";
  for (std::size_t k = 0; k < faces.size(); ++k) {
    const KorChartQuality one = KorChartQuality::Measure(faces[k]);
    EXPECT_EQ(all[k].flattening, one.flattening) << "face " << k;
    EXPECT_EQ(all[k].flippedTriangles, one.flippedTriangles) << "face " << k;
    EXPECT_EQ(all[k].overlappingPairs, one.overlappingPairs) << "face " << k;
    EXPECT_EQ(all[k].angleDistortion, one.angleDistortion) << "face " << k;
    EXPECT_EQ(all[k].maxAngleDistortion, one.maxAngleDistortion) << "face " << k;
    EXPECT_EQ(all[k].areaDistortion, one.areaDistortion) << "face " << k;
    EXPECT_EQ(all[k].boxFill, one.boxFill) << "face " << k;
  }
  EXPECT_EQ(all.back().flattening, "projection");
}

INSTANTIATE_TEST_SUITE_P(Counts, KorChartQualityThreadsTest, ::testing::Values(1, 2, 7, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "On" + std::to_string(info.param) + "Threads";
                         });

}  // namespace
