#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/param/KorParamOperator.h"
#include "platform/param/KorParamQuality.h"
#include "tests/support/OffReader.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;

// What Run produced: its result and, on success, every vertex's (u, v) and the limits.
struct Flattening {
  int result = -1;
  std::vector<double> uv;
  double limits[4] = {0, 0, 0, 0};
};

// Runs the operator the way the face chart does: arrays freed right after Run.
Flattening Flatten(const TestMesh& mesh) {
  auto triangles = std::make_unique<std::vector<int>>(mesh.triangles);
  auto coords = std::make_unique<std::vector<double>>(mesh.coords);
  std::vector<int> neighbours(mesh.triangles.size(), -1);
  KorParamOperator op(triangles->data(), neighbours.data(), coords->data(), mesh.TriangleCount(), mesh.VertexCount(),
                      1);
  Flattening out;
  out.result = op.Run(nullptr);
  triangles.reset();
  coords.reset();
  if (out.result != 0) return out;
  op.GetUVLimits(out.limits);
  out.uv.resize(2 * static_cast<std::size_t>(mesh.VertexCount()));
  for (int v = 0; v < mesh.VertexCount(); ++v) op.GetUVforVertex(v, out.uv[2 * v], out.uv[2 * v + 1]);
  return out;
}

KorParamQuality Measure(const TestMesh& mesh, const Flattening& f) {
  return KorParamQuality(mesh.coords.data(), mesh.triangles.data(), mesh.TriangleCount(), f.uv.data(),
                         mesh.VertexCount());
}

double SurfaceArea(const TestMesh& mesh) {
  std::vector<double> zero(2 * static_cast<std::size_t>(mesh.VertexCount()), 0.0);
  return KorParamQuality(mesh.coords.data(), mesh.triangles.data(), mesh.TriangleCount(), zero.data(),
                         mesh.VertexCount())
      .GetSurfaceArea();
}

// Every vertex finite and inside the reported limits, which are tight.
void ExpectWithinLimits(const Flattening& f) {
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (std::size_t i = 0; i < f.uv.size(); i += 2)
    for (int d = 0; d < 2; ++d) {
      ASSERT_TRUE(std::isfinite(f.uv[i + d]));
      low[d] = std::min(low[d], f.uv[i + d]);
      high[d] = std::max(high[d], f.uv[i + d]);
    }
  EXPECT_EQ(low[0], f.limits[0]);
  EXPECT_EQ(low[1], f.limits[1]);
  EXPECT_EQ(high[0], f.limits[2]);
  EXPECT_EQ(high[1], f.limits[3]);
}

class FlattenableSurface : public ::testing::TestWithParam<TestMesh> {};

TEST_P(FlattenableSurface, GivesAValidChartWithTheSurfaceArea) {
  const TestMesh& mesh = GetParam();
  const Flattening f = Flatten(mesh);
  ASSERT_EQ(f.result, 0);
  ExpectWithinLimits(f);
  const KorParamQuality q = Measure(mesh, f);
  EXPECT_EQ(q.GetFlippedTriangles(), 0);
  EXPECT_EQ(q.GetOverlappingPairs(), 0);
  EXPECT_NEAR(q.GetChartArea(), q.GetSurfaceArea(), 1e-9 * q.GetSurfaceArea());
}

INSTANTIATE_TEST_SUITE_P(Surfaces, FlattenableSurface, ::testing::ValuesIn(korvis_test::FlattenableMeshes()),
                         [](const auto& info) { return info.param.name + "_" + std::to_string(info.index); });

// Scaling by 1e8 rounds every coordinate, which changes a sliver of relative
// thickness 1e-9 by 1e-7 of itself: slivers are left out of this comparison.
std::vector<TestMesh> MeshesWithoutSlivers() {
  std::vector<TestMesh> meshes = korvis_test::FlattenableMeshes();
  meshes.erase(std::remove_if(meshes.begin(), meshes.end(), [](const TestMesh& m) { return m.name == "sliver_strip"; }),
               meshes.end());
  return meshes;
}

// The chart of `mesh` scaled by 1e-8 and 1e8 is the chart of `mesh` scaled
// alike, to within the rounding.
void ExpectTheSameChartAtAnyScale(const TestMesh& mesh) {
  const Flattening reference = Flatten(mesh);
  ASSERT_EQ(reference.result, 0);
  const double extent = std::max(reference.limits[2], reference.limits[3]);
  for (double scale : {1e-8, 1e8}) {
    TestMesh scaled = mesh;
    scaled.Scale(scale);
    const Flattening f = Flatten(scaled);
    ASSERT_EQ(f.result, 0) << scale;
    for (std::size_t i = 0; i < f.uv.size(); ++i) ASSERT_NEAR(f.uv[i] / scale, reference.uv[i], 1e-6 * extent) << i;
  }
}

class ScaledSurface : public ::testing::TestWithParam<TestMesh> {};

TEST_P(ScaledSurface, GivesTheSameChartAtAnyScale) { ExpectTheSameChartAtAnyScale(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Surfaces, ScaledSurface, ::testing::ValuesIn(MeshesWithoutSlivers()),
                         [](const auto& info) { return info.param.name; });

struct DevelopableCase {
  TestMesh mesh;
  double tolerance;  // on the angle distortion's distance from 1
};

class DevelopableSurface : public ::testing::TestWithParam<DevelopableCase> {};

TEST_P(DevelopableSurface, IsFlattenedWithoutDistortion) {
  const TestMesh& mesh = GetParam().mesh;
  const Flattening f = Flatten(mesh);
  ASSERT_EQ(f.result, 0);
  const KorParamQuality q = Measure(mesh, f);
  EXPECT_LE(q.GetMaxAngleDistortion(), 1.0 + GetParam().tolerance);
  EXPECT_LE(q.GetMeanAngleDistortion(), 1.0 + GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, DevelopableSurface,
                         ::testing::Values(DevelopableCase{korvis_test::PlanarPatchWithHoles(), 1e-9},
                                           DevelopableCase{korvis_test::Annulus(), 1e-9},
                                           DevelopableCase{korvis_test::CylinderStrip(), 1e-3},
                                           DevelopableCase{korvis_test::ConePatch(), 1e-3}),
                         [](const auto& info) { return info.param.mesh.name; });

class UnflattenableSurface : public ::testing::TestWithParam<TestMesh> {};

TEST_P(UnflattenableSurface, IsRefused) { EXPECT_NE(Flatten(GetParam()).result, 0); }

INSTANTIATE_TEST_SUITE_P(Surfaces, UnflattenableSurface, ::testing::ValuesIn(korvis_test::UnflattenableMeshes()),
                         [](const auto& info) { return info.param.name; });

// Broken input of every kind fails cleanly: no crash, no hang, a non-zero Run.
struct BrokenCase {
  std::string name;
  TestMesh mesh;
  int triangleCount;  // as passed to the operator
  int vertexCount;
};

std::vector<BrokenCase> BrokenCases() {
  const TestMesh square = korvis_test::Grid("square", 2, 2, [](double s, double t, double* p) {
    p[0] = s;
    p[1] = t;
    p[2] = 0.0;
  });
  std::vector<BrokenCase> cases;
  TestMesh nan = square;
  nan.coords[4] = std::numeric_limits<double>::quiet_NaN();
  cases.push_back({"nan_coordinate", nan, nan.TriangleCount(), nan.VertexCount()});
  TestMesh inf = square;
  inf.coords[0] = HUGE_VAL;
  cases.push_back({"infinite_coordinate", inf, inf.TriangleCount(), inf.VertexCount()});
  TestMesh high = square;
  high.triangles[5] = high.VertexCount();
  cases.push_back({"index_past_the_end", high, high.TriangleCount(), high.VertexCount()});
  TestMesh low = square;
  low.triangles[0] = -1;
  cases.push_back({"negative_index", low, low.TriangleCount(), low.VertexCount()});
  cases.push_back({"negative_triangle_count", square, -3, square.VertexCount()});
  cases.push_back({"negative_vertex_count", square, square.TriangleCount(), -1});
  cases.push_back({"zero_triangles", square, 0, square.VertexCount()});
  TestMesh collinear;
  collinear.coords = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  collinear.triangles = {0, 1, 2, 1, 3, 2};
  cases.push_back({"zero_area", collinear, 2, 4});
  TestMesh repeated = square;
  for (int& v : repeated.triangles) v = 0;
  cases.push_back({"only_repeated_corners", repeated, repeated.TriangleCount(), repeated.VertexCount()});
  TestMesh fin;  // three triangles on one edge
  fin.coords = {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0.5, 0, 1};
  fin.triangles = {0, 1, 2, 1, 0, 3, 0, 1, 4};
  cases.push_back({"non_manifold_edge", fin, 3, 5});
  TestMesh bowtie;  // two triangles meeting at one vertex
  bowtie.coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0};
  bowtie.triangles = {0, 1, 2, 0, 3, 4};
  cases.push_back({"non_manifold_vertex", bowtie, 2, 5});
  TestMesh mobius = korvis_test::Grid(
      "mobius", 24, 2,
      [](double s, double t, double* p) {
        const double a = 2.0 * korvis_test::kPi * s, w = t - 0.5;
        p[0] = (1.0 + w * std::cos(0.5 * a)) * std::cos(a);
        p[1] = (1.0 + w * std::cos(0.5 * a)) * std::sin(a);
        p[2] = w * std::sin(0.5 * a);
      },
      nullptr, false);
  // Join the last column to the first with a half twist.
  const int columns = 25;
  for (int j = 0; j < 2; ++j) {
    const int a = j * columns + 24, b = (2 - j) * columns, c = (1 - j) * columns, d = (j + 1) * columns + 24;
    mobius.triangles.insert(mobius.triangles.end(), {a, b, c, a, c, d});
  }
  cases.push_back({"mobius_strip", mobius, mobius.TriangleCount(), mobius.VertexCount()});
  // A band whose every row has shrunk to a point: an annulus of no area
  // and loops of no length.
  TestMesh pinched = korvis_test::Grid(
      "pinched_band", 12, 3,
      [](double, double t, double* p) {
        p[0] = p[1] = 0.0;
        p[2] = t;
      },
      nullptr, true);
  cases.push_back({"band_of_no_area", pinched, pinched.TriangleCount(), pinched.VertexCount()});
  return cases;
}

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInput, FailsCleanly) {
  const BrokenCase& c = GetParam();
  std::vector<int> neighbours(c.mesh.triangles.size(), -1);
  std::vector<int> triangles = c.mesh.triangles;
  std::vector<double> coords = c.mesh.coords;
  KorParamOperator op(triangles.data(), neighbours.data(), coords.data(), c.triangleCount, c.vertexCount, 1);
  EXPECT_NE(op.Run(nullptr), 0);
  double u = 7.0, v = 7.0;
  EXPECT_EQ(op.GetUVforVertex(0, u, v), -1);
  EXPECT_EQ(u, 7.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenInput, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return info.param.name; });

TEST(KorParamOperator, NullArraysWithNoTrianglesAreNotRead) {
  KorParamOperator op(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_NE(op.Run(nullptr), 0);
  KorParamOperator withVertices(nullptr, nullptr, nullptr, 0, 5, 1);
  EXPECT_NE(withVertices.Run(nullptr), 0);
}

TEST(KorParamOperator, NullArraysWithTrianglesAreRefused) {
  TestMesh mesh = korvis_test::Saddle(3);
  KorParamOperator noTriangles(nullptr, nullptr, mesh.coords.data(), mesh.TriangleCount(), mesh.VertexCount(), 1);
  EXPECT_NE(noTriangles.Run(nullptr), 0);
  KorParamOperator noCoords(mesh.triangles.data(), nullptr, nullptr, mesh.TriangleCount(), mesh.VertexCount(), 1);
  EXPECT_NE(noCoords.Run(nullptr), 0);
}

// Triangles of exactly zero area inside a surface (here a row collapsed onto
// a line, its vertices on top of one another) still come out counter-clockwise.
TEST(KorParamOperator, ZeroAreaTrianglesInsideASurfaceComeOutCounterClockwise) {
  for (const TestMesh& mesh : {korvis_test::SliverStrip(0.0), korvis_test::SliverStrip(1e-300)}) {
    const Flattening f = Flatten(mesh);
    ASSERT_EQ(f.result, 0);
    ExpectWithinLimits(f);
    const KorParamQuality q = Measure(mesh, f);
    EXPECT_EQ(q.GetFlippedTriangles(), 0);
    EXPECT_EQ(q.GetOverlappingPairs(), 0);
  }
}

TEST(KorParamOperator, AnUnknownModeIsRefused) {
  TestMesh mesh = korvis_test::Saddle(4);
  KorParamOperator op(mesh.triangles.data(), nullptr, mesh.coords.data(), mesh.TriangleCount(), mesh.VertexCount(), 7);
  EXPECT_NE(op.Run(nullptr), 0);
}

TEST(KorParamOperator, UnusedVerticesLieAtTheLowerLeftCorner) {
  TestMesh mesh = korvis_test::PlanarPatchWithHoles();
  mesh.coords.insert(mesh.coords.end(), {std::nan(""), 1e300, -4.0});  // used by no triangle
  const Flattening f = Flatten(mesh);
  ASSERT_EQ(f.result, 0);
  ExpectWithinLimits(f);
  const std::size_t last = f.uv.size() - 2;
  EXPECT_EQ(f.uv[last], f.limits[0]);
  EXPECT_EQ(f.uv[last + 1], f.limits[1]);
}

TEST(KorParamOperator, TrianglesOfMixedOrientationAreFlattenedAlike) {
  TestMesh mesh = korvis_test::Hemisphere(12);
  for (std::size_t t = 0; t < mesh.triangles.size(); t += 6) std::swap(mesh.triangles[t + 1], mesh.triangles[t + 2]);
  const Flattening f = Flatten(mesh);
  ASSERT_EQ(f.result, 0);
  // Each triangle keeps its own winding, so a consistent chart shows the
  // swapped ones turning the other way: exactly the swapped half.
  EXPECT_EQ(Measure(mesh, f).GetFlippedTriangles(), mesh.TriangleCount() / 2);
}

TEST(KorParamOperator, ComponentsAreLaidApartEachWithItsOwnArea) {
  TestMesh mesh = korvis_test::TwoComponents();
  const int firstVertices = 11 * 7;
  const Flattening f = Flatten(mesh);
  ASSERT_EQ(f.result, 0);
  // Boxes of the two components must not meet.
  double box[2][4] = {{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
  for (int v = 0; v < mesh.VertexCount(); ++v) {
    double* b = box[v < firstVertices ? 0 : 1];
    b[0] = std::min(b[0], f.uv[2 * v]);
    b[1] = std::min(b[1], f.uv[2 * v + 1]);
    b[2] = std::max(b[2], f.uv[2 * v]);
    b[3] = std::max(b[3], f.uv[2 * v + 1]);
  }
  const bool apart = box[0][2] < box[1][0] || box[1][2] < box[0][0] || box[0][3] < box[1][1] || box[1][3] < box[0][1];
  EXPECT_TRUE(apart);
  // The plane part keeps its shape: 1.5 x 1 turned into its box.
  EXPECT_NEAR((box[0][2] - box[0][0]) * (box[0][3] - box[0][1]), 1.5, 1e-9);
}

TEST(KorParamOperator, TurnsTheChartToItsSmallestRectangle) {
  // A plane strip 4 sqrt(2) by sqrt(2) / 2 lying diagonally: its chart must be
  // axis-aligned, its box no bigger than the strip.
  TestMesh strip = korvis_test::Grid("diagonal", 20, 2, [](double s, double t, double* p) {
    p[0] = 4.0 * s - 0.5 * t;
    p[1] = 4.0 * s + 0.5 * t;
    p[2] = 0.0;
  });
  const Flattening f = Flatten(strip);
  ASSERT_EQ(f.result, 0);
  const double du = f.limits[2] - f.limits[0], dv = f.limits[3] - f.limits[1];
  EXPECT_NEAR(du * dv, 4.0, 1e-9);
}

TEST(KorParamOperator, TheRealOperatorIsRestoredAfterAStandIn) {
  struct StandIn : KorParamOperator {
    using KorParamOperator::KorParamOperator;
    int Run(double*) override {
      SetResult({1.0, 2.0});
      return 0;
    }
  };
  const auto previous = KorParamOperator::SetFactory([](int* t, int* n, double* c, int tc, int vc, int m) {
    return static_cast<KorParamOperator*>(new StandIn(t, n, c, tc, vc, m));
  });
  TestMesh mesh = korvis_test::Saddle(4);
  std::unique_ptr<KorParamOperator> standIn(KorParamOperator::Create(mesh.triangles.data(), nullptr, mesh.coords.data(),
                                                                     mesh.TriangleCount(), mesh.VertexCount(), 1));
  ASSERT_EQ(standIn->Run(nullptr), 0);
  double u = 0.0, v = 0.0;
  standIn->GetUVforVertex(0, u, v);
  EXPECT_EQ(u, 1.0);
  KorParamOperator::SetFactory(previous);
  std::unique_ptr<KorParamOperator> real(KorParamOperator::Create(mesh.triangles.data(), nullptr, mesh.coords.data(),
                                                                  mesh.TriangleCount(), mesh.VertexCount(), 1));
  EXPECT_EQ(real->Run(nullptr), 0);
  EXPECT_EQ(Flatten(mesh).result, 0);
}

// A band: the side of a unit cylinder of the given height, closed around,
// its triangles about as tall as wide; a long one is an open tube. Uneven:
// every vertex off the loops moved by up to 0.3 of a cell either way round
// and along (fixed seed), so that no row of vertices lies on a circle.
TestMesh Band(double height, int around = 24, bool uneven = false) {
  const int rows = std::max(1, static_cast<int>(std::lround(height * around / (2.0 * korvis_test::kPi))));
  TestMesh mesh = korvis_test::Grid(
      "band", around, rows,
      [height](double s, double t, double* p) {
        p[0] = std::cos(2.0 * korvis_test::kPi * s);
        p[1] = std::sin(2.0 * korvis_test::kPi * s);
        p[2] = height * t;
      },
      nullptr, true);
  if (!uneven) return mesh;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> offset(-0.3, 0.3);
  for (int j = 1; j < rows; ++j)
    for (int i = 0; i < around; ++i) {
      const double angle = 2.0 * korvis_test::kPi * (i + offset(random)) / around;
      double* p = &mesh.coords[3 * static_cast<std::size_t>(j * around + i)];
      p[0] = std::cos(angle);
      p[1] = std::sin(angle);
      p[2] += offset(random) * height / rows;
    }
  return mesh;
}

// Triangles that the chart turns clockwise (the mesh's own winding being
// counter-clockwise): a mirrored chart has them all.
int ClockwiseTriangles(const TestMesh& mesh, const Flattening& f) {
  int clockwise = 0;
  for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
    const double* a = &f.uv[2 * static_cast<std::size_t>(mesh.triangles[t])];
    const double* b = &f.uv[2 * static_cast<std::size_t>(mesh.triangles[t + 1])];
    const double* c = &f.uv[2 * static_cast<std::size_t>(mesh.triangles[t + 2])];
    if (!((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0.0)) ++clockwise;
  }
  return clockwise;
}

// The log of the largest over the smallest ratio of flattened to surface area.
double LogAreaSpread(const TestMesh& mesh, const Flattening& f) {
  double low = HUGE_VAL, high = 0.0;
  for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
    const int* c = &mesh.triangles[t];
    const double* p[3] = {&mesh.coords[3 * c[0]], &mesh.coords[3 * c[1]], &mesh.coords[3 * c[2]]};
    const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double surface =
        std::hypot(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]);
    const double* a = &f.uv[2 * c[0]];
    const double* b = &f.uv[2 * c[1]];
    const double* d = &f.uv[2 * c[2]];
    const double flat = std::fabs((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]));
    low = std::min(low, flat / surface);
    high = std::max(high, flat / surface);
  }
  return std::log(high / low);
}

// Bands and tubes flatten whole into a ring, validly, never mirrored: low
// bands keep their angles (their areas spread as e^(2 height)); taller ones,
// whose conformal ring would spread them past e^20 (a long tube's past
// double precision), lie on a ring of bounded radii, stretched along in
// proportion to their height. An uneven tall tube needs a wider ring.
struct BandCase {
  const char* name;
  double height;
  int around;
  bool uneven;
  double meanAngle;      // at most
  double logAreaSpread;  // at most
};

class BandFlattening : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandFlattening, IsValidWithBoundedDistortion) {
  const BandCase& c = GetParam();
  const TestMesh mesh = Band(c.height, c.around, c.uneven);
  const Flattening f = Flatten(mesh);
  ASSERT_EQ(f.result, 0);
  ExpectWithinLimits(f);
  const KorParamQuality q = Measure(mesh, f);
  EXPECT_EQ(q.GetFlippedTriangles(), 0);
  EXPECT_EQ(q.GetOverlappingPairs(), 0);
  EXPECT_EQ(ClockwiseTriangles(mesh, f), 0);
  EXPECT_NEAR(q.GetChartArea(), q.GetSurfaceArea(), 1e-9 * q.GetSurfaceArea());
  EXPECT_LE(q.GetMeanAngleDistortion(), c.meanAngle);
  EXPECT_LE(LogAreaSpread(mesh, f), c.logAreaSpread);
}

INSTANTIATE_TEST_SUITE_P(Heights, BandFlattening,
                         ::testing::Values(BandCase{"height_1", 1.0, 24, false, 1.25, 2.5},
                                           BandCase{"height_2", 2.0, 24, false, 1.25, 4.5},
                                           BandCase{"height_4", 4.0, 24, false, 1.25, 8.5},
                                           BandCase{"height_10", 10.0, 24, false, 1.25, 20.5},
                                           BandCase{"height_20", 20.0, 24, false, 4.5, 10.5},
                                           BandCase{"uneven_height_20", 20.0, 24, true, 4.5, 11.5},
                                           BandCase{"tube_50", 50.0, 12, false, 11.0, 11.0},
                                           BandCase{"uneven_tube_50", 50.0, 16, true, 5.5, 21.0},
                                           BandCase{"tube_200", 200.0, 8, false, 45.0, 11.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ring gives the same bytes on every run (widened for an uneven tube)
// and the same chart at any scale. The uneven tube's widest ring holds by a
// margin that a rounding can take, so the scales are compared on the even one.
TEST(KorParamOperator, ALongTubeIsFlattenedAlikeOnEveryRunAndAtAnyScale) {
  const TestMesh uneven = Band(50.0, 12, true);
  const Flattening once = Flatten(uneven);
  ASSERT_EQ(once.result, 0);
  EXPECT_EQ(Flatten(uneven).uv, once.uv);
  ExpectTheSameChartAtAnyScale(Band(200.0, 8));
}

// The meshes from outside the project: every one must flatten validly.
class SharedMesh : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedMesh, FlattensWithoutFlipsOrOverlaps) {
  const TestMesh mesh = korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/" + GetParam());
  ASSERT_GT(mesh.TriangleCount(), 0) << GetParam();
  const Flattening f = Flatten(mesh);
  ASSERT_EQ(f.result, 0);
  ExpectWithinLimits(f);
  const KorParamQuality q = Measure(mesh, f);
  EXPECT_EQ(q.GetFlippedTriangles(), 0);
  EXPECT_EQ(q.GetOverlappingPairs(), 0);
  EXPECT_NEAR(q.GetChartArea(), SurfaceArea(mesh), 1e-9 * q.GetSurfaceArea());
  // Angle distortion (area-weighted mean, maximum) each chart keeps to: a
  // margin above what the angle relaxation reaches, far below what the
  // embedding alone gave (three_peaks 2.00 / 5.5, mech-holes-shark 1.61 / 53).
  // ALSTOM_TEST4's maximum sits on a sliver at a sharp cone vertex, which
  // plain MIPS leaves at 57.
  const std::map<std::string, std::pair<double, double>> bounds = {
      {"nefertiti.off", {1.06, 1.6}},         {"plane.off", {1.0 + 1e-9, 1.0 + 1e-9}},
      {"patch-01.off", {1.08, 2.0}},          {"three_peaks.off", {1.30, 3.5}},
      {"mech-holes-shark.off", {1.08, 10.0}}, {"cylinder_locally_refined.off", {1.0 + 1e-3, 1.3}},
      {"ALSTOM_TEST4.off", {1.02, 20.0}}};
  const auto [mean, max] = bounds.at(GetParam());
  EXPECT_LE(q.GetMeanAngleDistortion(), mean);
  EXPECT_LE(q.GetMaxAngleDistortion(), max);
  RecordProperty("mean_angle_distortion", std::to_string(q.GetMeanAngleDistortion()));
  RecordProperty("max_angle_distortion", std::to_string(q.GetMaxAngleDistortion()));
  RecordProperty("area_distortion", std::to_string(q.GetAreaDistortion()));
}

INSTANTIATE_TEST_SUITE_P(Files, SharedMesh,
                         ::testing::Values("nefertiti.off", "plane.off", "patch-01.off", "three_peaks.off",
                                           "mech-holes-shark.off", "cylinder_locally_refined.off", "ALSTOM_TEST4.off"),
                         [](const auto& info) {
                           std::string name = info.param.substr(0, info.param.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
