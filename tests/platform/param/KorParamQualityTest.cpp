/*
 * Checks the distortion, area, flip and overlap figures of KorParamQuality on a flat unit square
 * whose chart is a chosen 2x2 linear map, so the expected values follow from the matrix. A fixture
 * builds mesh and chart together and hands both over for measuring; one test bends the chart
 * first, another passes raw arrays instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/param/KorParamQuality.h"
#include "tests/support/TestSurfaces.h"

namespace {

// The plane patch flattened by a known linear map of its (tilted) plane.
struct MappedPlane {
  korvis_test::TestMesh mesh = korvis_test::Grid("unit", 6, 4, [](double s, double t, double* p) {
    p[0] = s;
    p[1] = t;
    p[2] = 0.0;
  });
  std::vector<double> uv;

  MappedPlane(double a, double b, double c, double d) {
    for (std::size_t i = 0; i < mesh.coords.size(); i += 3)
      uv.insert(uv.end(), {a * mesh.coords[i] + b * mesh.coords[i + 1], c * mesh.coords[i] + d * mesh.coords[i + 1]});
  }
  // Callers measure a temporary MappedPlane, so the returned object's getters must not depend on
  // these arrays afterwards.
  KorParamQuality Measure() const {
    return KorParamQuality(mesh.coords.data(), mesh.triangles.data(), mesh.TriangleCount(), uv.data(),
                           mesh.VertexCount());
  }
};

TEST(KorParamQuality, ASimilarityHasNoDistortion) {
  const KorParamQuality q = MappedPlane(0.6, -0.8, 0.8, 0.6).Measure();  // a rotation
  EXPECT_NEAR(q.GetMeanAngleDistortion(), 1.0, 1e-12);
  EXPECT_NEAR(q.GetMaxAngleDistortion(), 1.0, 1e-12);
  EXPECT_NEAR(q.GetAreaDistortion(), 0.0, 1e-12);
  EXPECT_NEAR(q.GetSurfaceArea(), 1.0, 1e-12);
  EXPECT_NEAR(q.GetChartArea(), 1.0, 1e-12);
  EXPECT_EQ(q.GetFlippedTriangles(), 0);
  EXPECT_EQ(q.GetOverlappingPairs(), 0);
}

TEST(KorParamQuality, AStretchShowsAsAngleDistortionOnly) {
  // The stretches are 3 and 1, giving the ratio 3; each triangle's area triples, and such uniform
  // scaling counts as no area distortion.
  const KorParamQuality q = MappedPlane(3.0, 0.0, 0.0, 1.0).Measure();
  EXPECT_NEAR(q.GetMeanAngleDistortion(), 3.0, 1e-12);
  EXPECT_NEAR(q.GetAreaDistortion(), 0.0, 1e-12);  // areas grow alike
  EXPECT_NEAR(q.GetBoundingBoxFill(), 1.0, 1e-12);
}

TEST(KorParamQuality, CountsFlipsAndOverlaps) {
  MappedPlane plane(1.0, 0.0, 0.0, 1.0);
  // Pull one interior vertex across its neighbours: its fan folds.
  const int v = 2 * 7 + 2;  // grid vertex (2, 2)
  // Columns are 1/6 apart, so u goes from 0.333 to 0.733, past the neighbours at 0.5 and 0.667.
  plane.uv[2 * v] += 0.4;
  const KorParamQuality q = plane.Measure();
  EXPECT_GT(q.GetFlippedTriangles(), 0);
  EXPECT_GT(q.GetOverlappingPairs(), 0);
  EXPECT_GT(q.GetAreaDistortion(), 0.0);
}

TEST(KorParamQuality, EmptyOrBrokenInputGivesZeros) {
  const KorParamQuality none(nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(none.GetMeanAngleDistortion(), 0.0);
  const double coords[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const double uv[6] = {0, 0, 1, 0, 0, 1};
  // Index 5 exceeds the last vertex, 2; counting the triangle would give area 0.5.
  const int outOfRange[3] = {0, 1, 5};
  const KorParamQuality skipped(coords, outOfRange, 1, uv, 3);
  EXPECT_EQ(skipped.GetSurfaceArea(), 0.0);
}

}  // namespace
