// Charts keep their face's orientation: seen from the side the normals point
// to, every triangle turns in (u, v) as it turns on the face, whichever way
// the face was flattened and whichever packer placed it. And writing keeps
// thin triangles that the chart holds valid.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChart.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "packing/KorVisShapeChartPacker.h"
#include "platform/param/KorParamOperator.h"
#include "platform/system/list.h"
#include "platform/vis/KorSurfacicRep.h"
#include "platform/vis/KorVisMeshServices.h"
#include "tests/support/SimpleFaces.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using korvis_test::FaceRef;
using Geometry = Kor3DFaceGP::Geometry;

constexpr double kPi = 3.14159265358979323846;

// The (u, v) pairs of a face: what a chart holds or what a packer wrote.
using UVOf = std::function<void(int vertex, double* u, double* v)>;

struct WindingCount {
  int triangles = 0;
  int agreeing = 0;  // signed (u, v) area of the face's own sign
  int collapsed = 0;
  int opposed = 0;
};

// The face's own orientation of one triangle: its winding seen from where
// its corners' normals point, or the winding itself for a face without
// normals.
int FaceOrientation(const Geometry& g, const unsigned int* corner) {
  const float* p[3] = {&g.vertices[corner[0]], &g.vertices[corner[1]], &g.vertices[corner[2]]};
  const double e1[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
  const double e2[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (g.normals.size() < g.vertices.size()) return 1;
  double dot = 0.0;
  for (int k = 0; k < 3; ++k)
    for (int d = 0; d < 3; ++d) dot += n[d] * g.normals[corner[k] + d];
  return dot > 0.0 ? 1 : -1;
}

WindingCount CountWindings(Kor3DFaceGP& face, const UVOf& uvOf) {
  unsigned int count = 0;
  unsigned int* raw = nullptr;
  EXPECT_EQ(KorVisMeshServices::TransformFaceIntoSimpleTriangles(&face, count, &raw), S_OK);
  const std::unique_ptr<unsigned int[]> corners(raw);
  WindingCount windings;
  for (unsigned int t = 0; t < count; ++t) {
    const unsigned int* corner = raw + 3 * t;
    double uv[3][2];
    for (int k = 0; k < 3; ++k) uvOf(static_cast<int>(corner[k] / 3), &uv[k][0], &uv[k][1]);
    const double area = (uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[1][1] - uv[0][1]) * (uv[2][0] - uv[0][0]);
    ++windings.triangles;
    if (area == 0.0)
      ++windings.collapsed;
    else if ((area > 0.0 ? 1 : -1) == FaceOrientation(face.GetFaceGeometry(), corner))
      ++windings.agreeing;
    else
      ++windings.opposed;
  }
  return windings;
}

UVOf ChartUV(KorVisChart& chart) {
  return [&chart](int vertex, double* u, double* v) { ASSERT_EQ(chart.GetUV(vertex, u, v), S_OK); };
}

UVOf WrittenUV(const Kor3DFaceGP& face) {
  return [&face](int vertex, double* u, double* v) {
    const std::vector<float>& coords = face.GetTextureCoordinates();
    ASSERT_LT(3 * static_cast<std::size_t>(vertex) + 1, coords.size());
    *u = coords[3 * static_cast<std::size_t>(vertex)];
    *v = coords[3 * static_cast<std::size_t>(vertex) + 1];
  };
}

void ExpectAllAgree(const WindingCount& w, const std::string& what) {
  EXPECT_GT(w.triangles, 0) << what;
  EXPECT_EQ(w.agreeing, w.triangles) << what << ": " << w.opposed << " mirrored, " << w.collapsed << " collapsed";
}

// Geometry builders. Vertices are x, y, z; every face below winds its
// triangles counter-clockwise seen from where its normals point.

// A columns × rows grid of cells of size cell in the plane through `origin`
// spanned by `a` and `b`, normal a × b; two triangles per cell.
Geometry PlaneGrid(int columns, int rows, const double a[3], const double b[3], bool withNormals = true) {
  Geometry g;
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      for (int d = 0; d < 3; ++d) g.vertices.push_back(static_cast<float>(i * a[d] + j * b[d] + 0.25 * d));
      if (withNormals)
        for (int d = 0; d < 3; ++d) g.normals.push_back(static_cast<float>(n[d] / length));
    }
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int p = j * (columns + 1) + i, q = p + 1, r = p + columns + 2, s = p + columns + 1;
      g.triangles.insert(g.triangles.end(), {p, q, r, p, r, s});
    }
  return g;
}

Geometry UpGrid(int columns, int rows, double cell = 1.0, bool withNormals = true) {
  const double a[3] = {cell, 0, 0}, b[3] = {0, cell, 0};
  return PlaneGrid(columns, rows, a, b, withNormals);
}

// Looked at from below: the grid's triangles wind the other way, its
// normals point along -z.
Geometry DownGrid(int columns, int rows, bool withNormals = true) {
  const double a[3] = {0, 1, 0}, b[3] = {1, 0, 0};
  return PlaneGrid(columns, rows, a, b, withNormals);
}

Geometry TiltedGrid(int columns, int rows) {
  const double a[3] = {2.0 / 3, -2.0 / 3, 1.0 / 3}, b[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  return PlaneGrid(columns, rows, a, b);
}

// The outside of a third of a cylinder of radius 2 around z.
Geometry CylinderPatch() {
  Geometry g;
  const int around = 12, along = 4;
  for (int j = 0; j <= along; ++j)
    for (int i = 0; i <= around; ++i) {
      const double angle = 2.0 * kPi / 3.0 * i / around;
      g.vertices.insert(g.vertices.end(), {static_cast<float>(2 * std::cos(angle)),
                                           static_cast<float>(2 * std::sin(angle)), static_cast<float>(j)});
      g.normals.insert(g.normals.end(),
                       {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0.0f});
    }
  for (int j = 0; j < along; ++j)
    for (int i = 0; i < around; ++i) {
      const int p = j * (around + 1) + i, q = p + 1, r = p + around + 2, s = p + around + 1;
      g.triangles.insert(g.triangles.end(), {p, q, r, p, r, s});
    }
  return g;
}

// Three narrow peaks over an 8 × 8 grid: the conformal map folds over them,
// so the operator takes its embedding. Normals as a tessellator gives them:
// each vertex the mean of its triangles' normals.
Geometry ThreePeaks() {
  const int n = 8;
  Geometry g = UpGrid(n, n, 1.0 / n);
  const double peaks[3][2] = {{0.3, 0.3}, {0.7, 0.4}, {0.5, 0.75}};
  for (std::size_t k = 0; k < g.vertices.size(); k += 3) {
    double z = 0.0;
    for (const auto& q : peaks) {
      const double ds = g.vertices[k] - q[0], dt = g.vertices[k + 1] - 0.25 - q[1];
      z += 2.0 * std::exp(-(ds * ds + dt * dt) / 0.01);
    }
    g.vertices[k + 2] = static_cast<float>(z);
  }
  std::vector<double> sums(g.vertices.size(), 0.0);
  for (std::size_t t = 0; t < g.triangles.size(); t += 3) {
    const float* p[3] = {&g.vertices[3 * g.triangles[t]], &g.vertices[3 * g.triangles[t + 1]],
                         &g.vertices[3 * g.triangles[t + 2]]};
    const double e1[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
    const double e2[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
    const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) sums[3 * static_cast<std::size_t>(g.triangles[t + k]) + d] += c[d];
  }
  for (std::size_t k = 0; k < sums.size(); k += 3) {
    const double length = std::sqrt(sums[k] * sums[k] + sums[k + 1] * sums[k + 1] + sums[k + 2] * sums[k + 2]);
    for (int d = 0; d < 3; ++d) g.normals[k + d] = static_cast<float>(sums[k + d] / length);
  }
  return g;
}

// The grid's rows as triangle strips, each strip starting on the upper edge.
Geometry StripGrid(int columns, int rows) {
  Geometry g = UpGrid(columns, rows);
  g.triangles.clear();
  for (int j = 0; j < rows; ++j) {
    std::vector<int> strip;
    for (int i = 0; i <= columns; ++i) strip.insert(strip.end(), {(j + 1) * (columns + 1) + i, j * (columns + 1) + i});
    g.strips.push_back(strip);
  }
  return g;
}

// A fan of `count` triangles of `angle` each around the origin in z = 0,
// radius `radius`, normals up; the face holds it as one fan.
Geometry Fan(int count, double angle, double radius) {
  Geometry g;
  g.vertices = {0, 0, 0};
  g.normals = {0, 0, 1};
  std::vector<int> fan = {0};
  for (int i = 0; i <= count; ++i) {
    g.vertices.insert(g.vertices.end(), {static_cast<float>(radius * std::cos(i * angle)),
                                         static_cast<float>(radius * std::sin(i * angle)), 0.0f});
    g.normals.insert(g.normals.end(), {0, 0, 1});
    fan.push_back(i + 1);
  }
  g.fans.push_back(fan);
  return g;
}

// `count` needles side by side: a strip `count` × width wide and 1 long, cut
// into two triangles per width.
Geometry Needles(int count, double width) {
  Geometry g = UpGrid(count, 1);
  for (std::size_t k = 0; k < g.vertices.size(); k += 3) {
    g.vertices[k] = static_cast<float>(g.vertices[k] * width);
    g.vertices[k + 1] -= 0.25f;  // the long side from 0 to 1
  }
  return g;
}

FaceRef Face(Geometry g) { return FaceRef::Adopt(new Kor3DFaceGP(std::move(g))); }
FaceRef PlanarFace(Geometry g) { return FaceRef::Adopt(new Kor3DPlanarFaceGP(std::move(g))); }

// An operator that refuses every face, so that charts fall back on the
// projection.
class RefusingOperator : public KorParamOperator {
 public:
  using KorParamOperator::KorParamOperator;
  int Run(double*) override { return 1; }
};

KorParamOperator* CreateRefusing(int* triangles, int* neighbours, double* coords, int triangleCount, int vertexCount,
                                 int mode) {
  return new RefusingOperator(triangles, neighbours, coords, triangleCount, vertexCount, mode);
}

class OperatorOverride {
 public:
  explicit OperatorOverride(bool refuse)
      : previous_(KorParamOperator::SetFactory(refuse ? &CreateRefusing : nullptr)) {}
  ~OperatorOverride() { KorParamOperator::SetFactory(previous_); }
  OperatorOverride(const OperatorOverride&) = delete;
  OperatorOverride& operator=(const OperatorOverride&) = delete;

 private:
  KorParamOperator::Factory previous_;
};

struct PackerCase {
  const char* name;
  std::function<std::unique_ptr<KorVisChartPacker>()> make;
};

const PackerCase kPackers[] = {
    {"shelf", [] { return std::unique_ptr<KorVisChartPacker>(new KorVisBBoxChartPacker()); }},
    {"dense", [] { return std::unique_ptr<KorVisChartPacker>(new KorVisMaxRectsChartPacker()); }},
    {"shape",
     [] {
       auto* packer = new KorVisShapeChartPacker();
       packer->SetResolution(256);
       packer->SetPadding(2.0f);
       return std::unique_ptr<KorVisChartPacker>(packer);
     }},
    {"dense_upright",
     [] {
       auto* packer = new KorVisMaxRectsChartPacker();
       packer->SetAllowRotation(false);
       return std::unique_ptr<KorVisChartPacker>(packer);
     }},
};

struct FaceCase {
  const char* name;
  std::function<FaceRef()> make;
  bool projection;  // the operator refuses, so the chart is projected
};

void PrintTo(const FaceCase& c, std::ostream* out) { *out << c.name; }

class ChartOrientation : public ::testing::TestWithParam<FaceCase> {};

// The chart as built, and the coordinates each packer writes, wind as the
// face does, with no triangle collapsed.
TEST_P(ChartOrientation, EveryTriangleKeepsTheFacesTurn) {
  const OperatorOverride flattening(GetParam().projection);
  FaceRef face = GetParam().make();
  {
    KorVisFaceChart chart(face.get());
    ASSERT_GT(chart.GetVertexCount(), 0);
    EXPECT_LE(chart.GetWidth(), chart.GetHeight());
    ExpectAllAgree(CountWindings(*face, ChartUV(chart)), "chart");
  }
  for (const PackerCase& packerCase : kPackers) {
    std::unique_ptr<KorVisChartPacker> packer = packerCase.make();
    KorVisRepUnwrapper unwrapper(packer.get());
    KorSurfacicRep rep;
    rep.AddGP(face.get());
    list<Kor3DRep> reps;
    reps.Append(&rep);
    ASSERT_EQ(unwrapper.Unwrap(reps, 0.05f, 0.01f), S_OK) << packerCase.name;
    ExpectAllAgree(CountWindings(*face, WrittenUV(*face)), packerCase.name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, ChartOrientation,
    ::testing::Values(
        // The operator lays charts landscape: these are turned to portrait.
        FaceCase{"OperatorLandscape", [] { return Face(UpGrid(5, 2)); }, false},
        FaceCase{"OperatorSquare", [] { return Face(UpGrid(3, 3)); }, false},
        FaceCase{"OperatorNormalsAlongMinusZ", [] { return Face(DownGrid(5, 2)); }, false},
        FaceCase{"OperatorPlanarGP", [] { return PlanarFace(TiltedGrid(4, 2)); }, false},
        FaceCase{"OperatorCurved", [] { return Face(CylinderPatch()); }, false},
        FaceCase{"OperatorEmbeddingFallback", [] { return Face(ThreePeaks()); }, false},
        FaceCase{"OperatorStrips", [] { return Face(StripGrid(5, 2)); }, false},
        FaceCase{"OperatorFan", [] { return Face(Fan(12, kPi / 16, 2.0)); }, false},
        // Projected: taller than wide along the frame (kept) and wider
        // (turned), for both kinds of GP and both sides.
        FaceCase{"ProjectionKept", [] { return Face(UpGrid(2, 5)); }, true},
        FaceCase{"ProjectionTurned", [] { return Face(UpGrid(5, 2)); }, true},
        FaceCase{"ProjectionNormalsAlongMinusZKept", [] { return Face(DownGrid(2, 5)); }, true},
        FaceCase{"ProjectionNormalsAlongMinusZTurned", [] { return Face(DownGrid(5, 2)); }, true},
        FaceCase{"ProjectionPlanarGPKept", [] { return PlanarFace(TiltedGrid(2, 4)); }, true},
        FaceCase{"ProjectionPlanarGPTurned", [] { return PlanarFace(TiltedGrid(4, 2)); }, true},
        FaceCase{"ProjectionCurved", [] { return Face(CylinderPatch()); }, true},
        FaceCase{"ProjectionStrips", [] { return Face(StripGrid(5, 2)); }, true},
        FaceCase{"ProjectionFan", [] { return Face(Fan(12, kPi / 16, 2.0)); }, true},
        // Without normals the winding alone says which side is up.
        FaceCase{"ProjectionWithoutNormalsWoundUp", [] { return Face(UpGrid(5, 2, 1.0, false)); }, true},
        FaceCase{"ProjectionWithoutNormalsWoundDown", [] { return Face(DownGrid(5, 2, false)); }, true}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// Three charts that fill a 4 × 4 square only with the last one turned: the
// dense packer turns it, by a quarter turn that keeps its winding.
TEST(DensePackerTurns, StayTurnsOfTheFace) {
  const FaceRef faces[] = {Face(UpGrid(1, 4)), Face(UpGrid(3, 3)), Face(UpGrid(3, 1))};
  for (const bool rotation : {true, false}) {
    SCOPED_TRACE(rotation ? "turning" : "upright");
    KorVisChartCollection collection;
    std::vector<KorVisChart*> charts;
    for (const FaceRef& face : faces) {
      charts.push_back(new KorVisFaceChart(face.get()));
      collection.Append(charts.back());
    }
    KorVisMaxRectsChartPacker packer(&collection);
    packer.SetAllowRotation(rotation);
    ASSERT_EQ(packer.SetSquareRatio(1.0f), S_OK);
    ASSERT_GE(packer.Pack(), 0);
    ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
    const double side = std::sqrt(collection.GetTotalArea() / packer.GetPackingEfficiency());
    int turned = 0;
    for (std::size_t k = 0; k < charts.size(); ++k) {
      ExpectAllAgree(CountWindings(*faces[k], WrittenUV(*faces[k])), "chart " + std::to_string(k));
      // A turned chart's written u runs along its local y.
      double u0 = 0, v0 = 0, u1 = 0, v1 = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      WrittenUV (*faces[k])(0, &u0, &v0);
      WrittenUV (*faces[k])(1, &u1, &v1);
      charts[k]->GetUV(0, &x0, &y0);
      charts[k]->GetUV(1, &x1, &y1);
      const bool alongY = std::abs(std::abs(u1 - u0) * side - std::abs(y1 - y0)) < 1e-4 &&
                          std::abs(std::abs(v1 - v0) * side - std::abs(x1 - x0)) < 1e-4 &&
                          std::abs(x1 - x0) != std::abs(y1 - y0);
      turned += alongY ? 1 : 0;
    }
    EXPECT_EQ(turned, rotation ? 1 : 0);
  }
}

// Thin triangles that the chart holds valid, placed beside a large chart so
// that their coordinates are summed at the scale of the whole square: a fan
// of 200 slivers and 8 needles, each 1e-4 wide, where one
// float step at the square's scale is 1.2e-4.
TEST(ThinTriangles, AreWrittenNeitherFlippedNorCollapsed) {
  const FaceRef big = Face(UpGrid(1, 1, 1100.0));
  const FaceRef fan = Face(Fan(200, 1e-4, 1.0));
  const FaceRef needles = Face(Needles(8, 1e-4));
  const std::unique_ptr<KorVisChartPacker> packers[] = {
      std::unique_ptr<KorVisChartPacker>(new KorVisBBoxChartPacker),
      std::unique_ptr<KorVisChartPacker>(new KorVisMaxRectsChartPacker),
      std::unique_ptr<KorVisChartPacker>(new KorVisShapeChartPacker)};
  for (const auto& packer : packers) {
    KorVisChartCollection collection;
    for (const FaceRef& face : {big, fan, needles}) {
      auto* chart = new KorVisFaceChart(face.get());
      collection.Append(chart);
      if (face.get() != big.get()) ExpectAllAgree(CountWindings(*face, ChartUV(*chart)), "chart");
    }
    ASSERT_EQ(packer->SetChartCollection(&collection), S_OK);
    ASSERT_EQ(packer->SetSpacing(0.0f), S_OK);
    ASSERT_EQ(packer->SetSquareRatio(1.1f), S_OK);
    ASSERT_GE(packer->Pack(), 0);
    ASSERT_EQ(packer->SetGlobalTextureCoordinatesOnCharts(), S_OK);
    ExpectAllAgree(CountWindings(*fan, WrittenUV(*fan)), "fan");
    ExpectAllAgree(CountWindings(*needles, WrittenUV(*needles)), "needles");
  }
}

}  // namespace
