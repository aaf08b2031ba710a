#include "tools/korunwrap/KorChartQuality.h"

#include <gtest/gtest.h>

namespace {

// A 2 x 1 rectangle in the plane z = 0 as two triangles.
KorModelFace Rectangle() {
  KorModelFace face;
  face.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
  face.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  face.triangles = {0, 1, 2, 0, 2, 3};
  return face;
}

struct QualityCase {
  const char* name;
  std::vector<float> uvs;  // in a square of side 4
  int inverted;
  double angle;
  double area;
};

void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class KorChartQualityTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(KorChartQualityTest, MeasuresDistortionAgainstTheSurface) {
  KorModelFace face = Rectangle();
  face.uvs = GetParam().uvs;
  const KorChartQuality quality = KorChartQuality::Measure(face, 4.0);
  EXPECT_EQ(quality.invertedTriangles, GetParam().inverted);
  EXPECT_NEAR(quality.angleDistortion, GetParam().angle, 1e-6);
  EXPECT_NEAR(quality.areaDistortion, GetParam().area, 1e-6);
  EXPECT_FALSE(quality.flattening.empty());
}

const QualityCase kCases[] = {
    {"Isometric", {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f}, 0, 1.0, 1.0},
    {"MirroredIsNotInverted", {0.5f, 0, 0, 0, 0, 0.25f, 0.5f, 0.25f}, 0, 1.0, 1.0},
    {"TurnedToPortrait", {0.25f, 0, 0.25f, 0.5f, 0, 0.5f, 0, 0}, 0, 1.0, 1.0},
    {"UniformlyHalved", {0, 0, 0.25f, 0, 0.25f, 0.125f, 0, 0.125f}, 0, 1.0, 4.0},
    {"StretchedAlongU", {0, 0, 1.0f, 0, 1.0f, 0.25f, 0, 0.25f}, 0, 2.0, 2.0},
    {"OneTriangleFolded", {0, 0, 0.5f, 0, 0.5f, 0.25f, 0.75f, 0.25f}, 1, 1.0, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Charts, KorChartQualityTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

}  // namespace
