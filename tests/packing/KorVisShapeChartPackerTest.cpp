/*
 * Packs small hand-made charts with the shape packer and judges the result from the texture
 * coordinates it writes, not from anything the packer reports about its placement. Charts are
 * built from rows of cells or polygon fans, appended to a collection, packed by a bisection over
 * the square's size, and then written. The written triangles are rasterised again here to check
 * gaps between charts and to the edge, and compared with the local ones to check scale, shape and
 * turn. Some tests run a dense rectangle packer on the same shapes as a yardstick. The last tests
 * cover argument checks, charts without vertices and coordinates that are not finite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "charts/KorVisChartTriangles.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "packing/KorVisShapeChartPacker.h"
#include "tests/support/PackingChecks.h"
#include "tests/support/RectangleSets.h"
#include "tests/support/StandInChart.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A chart of given local triangles, counter-clockwise, that offers them to
// the packer and keeps what it is handed.
class TriangleChart : public KorVisChart, public KorVisChartTriangles {
 public:
  // Width and height are measured from zero, so the coordinates must come as x, y pairs whose box
  // starts at the origin. The loop reads xy_ because the parameter has already been moved from.
  TriangleChart(std::vector<double> xy, std::vector<int> triangles)
      : xy_(std::move(xy)), triangles_(std::move(triangles)) {
    double maxX = 0.0, maxY = 0.0;
    for (std::size_t i = 0; i < xy_.size(); i += 2) {
      // std::max keeps its first argument when the second is NaN, so a chart with a NaN coordinate
      // still reports a finite size.
      maxX = std::max(maxX, xy_[i]);
      maxY = std::max(maxY, xy_[i + 1]);
    }
    width_ = static_cast<float>(maxX);
    height_ = static_cast<float>(maxY);
  }
  float GetWidth() override { return width_; }
  float GetHeight() override { return height_; }
  // The area of the box, not of the triangles: the 10 × 10 ring below reports 100 although its
  // cells cover 64.
  float GetArea() override { return width_ * height_; }
  int GetVertexCount() override { return static_cast<int>(xy_.size() / 2); }
  HRESULT GetUV(int index, double* u, double* v) override {
    if (index < 0 || index >= GetVertexCount()) return E_INVALIDARG;
    *u = xy_[2 * static_cast<std::size_t>(index)];
    *v = xy_[2 * static_cast<std::size_t>(index) + 1];
    return S_OK;
  }
  HRESULT SetOffset(float u, float v) override {
    offset_[0] = u;
    offset_[1] = v;
    return S_OK;
  }
  HRESULT GetOffset(float* u, float* v) override {
    *u = offset_[0];
    *v = offset_[1];
    return S_OK;
  }
  HRESULT SetTextureCoordinates(const float* coords) override {
    // Three floats arrive per vertex while xy_ holds two numbers for each, so four vertices mean 8
    // local values and 12 floats to copy. The copy is kept because the checks read it after the
    // packer is gone.
    written_.assign(coords, coords + 3 * xy_.size() / 2);
    return S_OK;
  }
  HRESULT GetChartTriangles(int** out, int* count) override {
    // The caller must pass a null *out, so an array it already holds is refused instead of
    // overwritten. The new array comes from new[] and no pointer to it stays here, which leaves
    // its release to the caller.
    if (out == nullptr || count == nullptr || *out != nullptr) return E_INVALIDARG;
    *count = static_cast<int>(triangles_.size() / 3);
    *out = new int[triangles_.size()];
    std::copy(triangles_.begin(), triangles_.end(), *out);
    return S_OK;
  }

  const std::vector<double>& Local() const { return xy_; }
  const std::vector<int>& Triangles() const { return triangles_; }
  const std::vector<float>& Written() const { return written_; }

 private:
  std::vector<double> xy_;
  std::vector<int> triangles_;
  float width_ = 0.0f, height_ = 0.0f;
  float offset_[2] = {0.0f, 0.0f};
  std::vector<float> written_;
};

// Portrait, as the chart contract asks: a landscape chart turned a quarter.
void MakePortrait(std::vector<double>& xy) {
  double maxX = 0.0, maxY = 0.0;
  for (std::size_t i = 0; i < xy.size(); i += 2) {
    maxX = std::max(maxX, xy[i]);
    maxY = std::max(maxY, xy[i + 1]);
  }
  // A square chart is left as it is too, since only a width greater than the height calls for a
  // turn.
  if (maxX <= maxY) return;
  for (std::size_t i = 0; i < xy.size(); i += 2) {
    // Mapping (x, y) to (y, maxX - x) is a rotation, not a reflection, so counter-clockwise
    // triangles stay so and the box still starts at the origin. In a 30 × 1 strip, (30, 0) goes to
    // (0, 0) and (0, 1) to (1, 30). The old x is saved because the next line overwrites it.
    const double x = xy[i];
    xy[i] = xy[i + 1];
    xy[i + 1] = maxX - x;
  }
}

// Rows of '#' (a unit cell of the shape) and '.', the first string the top
// row; two triangles per cell, cells sharing their corners.
TriangleChart* CellChart(const std::vector<std::string>& rows, double cell = 1.0) {
  std::vector<double> xy;
  std::vector<int> triangles;
  // The rows must be equally long, as the width is taken from the first. Some '#' must stand in
  // the first column and in the bottom row, because nothing here moves the box to the origin.
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows[0].size());
  // Maps each grid corner to its vertex index, with -1 for one not made yet. A 3 × 3 shape has 4 ×
  // 4 = 16 corners.
  std::vector<int> corner(static_cast<std::size_t>((width + 1) * (height + 1)), -1);
  const auto vertex = [&](int i, int j) {
    // The reference writes the new index back into the map, so the next cell at this corner reuses
    // the vertex. Corners that no '#' cell touches never become vertices.
    int& v = corner[static_cast<std::size_t>(j * (width + 1) + i)];
    if (v < 0) {
      v = static_cast<int>(xy.size() / 2);
      xy.insert(xy.end(), {i * cell, j * cell});
    }
    return v;
  };
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      // The strings run from the top down while y grows upwards, so j = 0 reads the last string.
      if (rows[static_cast<std::size_t>(height - 1 - j)][static_cast<std::size_t>(i)] != '#') continue;
      // Corners run counter-clockwise from the lower left, which gives both triangles of the cell
      // the same turn.
      const int a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
      triangles.insert(triangles.end(), {a, b, c, a, c, d});
    }
  MakePortrait(xy);
  return new TriangleChart(std::move(xy), std::move(triangles));
}

// A regular polygon fan of `sides` around its centre, radius r, turned by
// `angle`, moved so that its box starts at the origin.
TriangleChart* PolygonChart(int sides, double r, double angle) {
  std::vector<double> xy = {0.0, 0.0};
  std::vector<int> triangles;
  for (int k = 0; k < sides; ++k) {
    xy.insert(xy.end(), {r * std::cos(angle + 2 * kPi * k / sides), r * std::sin(angle + 2 * kPi * k / sides)});
    // Vertex 0 is the centre and the rim starts at 1. The remainder closes the fan: with six sides
    // the last triangle is 0, 6, 1.
    triangles.insert(triangles.end(), {0, 1 + k, 1 + (k + 1) % sides});
  }
  // Starting from zero is exact because the centre, still at (0, 0), is itself a vertex.
  double minX = 0.0, minY = 0.0;
  for (std::size_t i = 0; i < xy.size(); i += 2) {
    minX = std::min(minX, xy[i]);
    minY = std::min(minY, xy[i + 1]);
  }
  for (std::size_t i = 0; i < xy.size(); i += 2) {
    xy[i] -= minX;
    xy[i + 1] -= minY;
  }
  // This has to follow the shift, since the turn measures the width from zero.
  MakePortrait(xy);
  return new TriangleChart(std::move(xy), std::move(triangles));
}

// Per texel of a resolution × resolution grid, which chart's written
// triangles touch it (closed triangle against closed texel): an independent
// rasterisation of the result.
struct TexelMap {
  int resolution;
  // Row by row, texel (i, j) at j * resolution + i. Each chart has its own grid, so a texel
  // touched by two charts shows up in both.
  std::vector<std::vector<std::uint8_t>> charts;  // per chart, 1 where it touches
};

// A separating axis test on a triangle given as three x, y pairs in texel units. If neither the
// box axes nor the normals of the three edges separate the two convex shapes, they meet. The
// comparisons are strict, so mere contact counts: a triangle ending at x = 3.0 still touches texel
// 3, which spans 3 to 4.
bool TouchesTexel(const double* p, int i, int j) {
  const double box[4] = {static_cast<double>(i), static_cast<double>(j), i + 1.0, j + 1.0};
  for (int d = 0; d < 2; ++d) {
    const double low = std::min({p[d], p[2 + d], p[4 + d]}), high = std::max({p[d], p[2 + d], p[4 + d]});
    if (high < box[d] || low > box[2 + d]) return false;
  }
  // Twice the signed area, positive for a counter-clockwise triangle. Its sign decides which side
  // of an edge is the outside.
  const double orientation = (p[2] - p[0]) * (p[5] - p[1]) - (p[3] - p[1]) * (p[4] - p[0]);
  for (int e = 0; e < 3; ++e) {
    const double* a = p + 2 * e;
    const double* b = p + 2 * ((e + 1) % 3);
    // The texel lies wholly outside this edge when every corner does.
    bool allOutside = true;
    for (int corner = 0; corner < 4 && allOutside; ++corner) {
      // Bit 0 of the corner number picks the left or right x, bit 1 the lower or upper y.
      const double x = box[corner & 1 ? 2 : 0], y = box[corner & 2 ? 3 : 1];
      const double side = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
      allOutside = orientation > 0 ? side < 0 : side > 0;
    }
    if (allOutside) return false;
  }
  return true;
}

// Every chart must have been written first, because the triangle indices are used to look up its
// written coordinates.
TexelMap Rasterise(const std::vector<TriangleChart*>& charts, int resolution) {
  TexelMap map{resolution, {}};
  for (const TriangleChart* chart : charts) {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(resolution) * resolution, 0);
    const std::vector<float>& uv = chart->Written();
    const std::vector<int>& t = chart->Triangles();
    for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
      double p[6];
      for (int c = 0; c < 3; ++c) {
        p[2 * c] = uv[3 * static_cast<std::size_t>(t[k + c])] * static_cast<double>(resolution);
        p[2 * c + 1] = uv[3 * static_cast<std::size_t>(t[k + c]) + 1] * static_cast<double>(resolution);
      }
      // The extra -1 takes in the texel that ends exactly where the triangle begins: a smallest x
      // of 3.0 also touches texel 2. The upper bound needs no such step, since the floor of the
      // largest x already names the texel starting there. Both are clamped to keep the index
      // inside the grid.
      const int i0 = std::max(0, static_cast<int>(std::floor(std::min({p[0], p[2], p[4]}))) - 1);
      const int i1 = std::min(resolution - 1, static_cast<int>(std::floor(std::max({p[0], p[2], p[4]}))));
      const int j0 = std::max(0, static_cast<int>(std::floor(std::min({p[1], p[3], p[5]}))) - 1);
      const int j1 = std::min(resolution - 1, static_cast<int>(std::floor(std::max({p[1], p[3], p[5]}))));
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
          if (TouchesTexel(p, i, j)) texels[static_cast<std::size_t>(j) * resolution + i] = 1;
    }
    map.charts.push_back(std::move(texels));
  }
  return map;
}

// No texel of one chart within `gap` texels (Chebyshev) of another chart's,
// and none within `border` texels of the square's edge.
void ExpectApart(const TexelMap& map, int gap, int border) {
  const int n = map.resolution;
  // The first pass checks the border and notes an owner for each texel, the second looks around
  // each touched texel for another owner. The passes cannot be merged, as a chart would then miss
  // neighbours that come later in the list.
  std::vector<int> owner(static_cast<std::size_t>(n) * n, -1);
  for (std::size_t c = 0; c < map.charts.size(); ++c)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (!map.charts[c][static_cast<std::size_t>(j) * n + i]) continue;
        ASSERT_TRUE(i >= border && j >= border && i < n - border && j < n - border)
            << "chart " << c << " at texel " << i << ", " << j << " is within " << border << " of the edge";
        // A later chart overwrites an earlier one, and that is enough to find a shared texel: the
        // second pass reaches it from the earlier chart and meets the other index. This is why a
        // gap of 0 still forbids sharing.
        owner[static_cast<std::size_t>(j) * n + i] = static_cast<int>(c);
      }
  for (std::size_t c = 0; c < map.charts.size(); ++c)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (!map.charts[c][static_cast<std::size_t>(j) * n + i]) continue;
        // The window is (2 * gap + 1) texels wide, so a gap of 2 looks at 25 texels and leaves at
        // least two free ones between charts.
        for (int dj = -gap; dj <= gap; ++dj)
          for (int di = -gap; di <= gap; ++di) {
            const int x = i + di, y = j + dj;
            if (x < 0 || y < 0 || x >= n || y >= n) continue;
            const int other = owner[static_cast<std::size_t>(y) * n + x];
            ASSERT_TRUE(other < 0 || other == static_cast<int>(c))
                << "charts " << c << " and " << other << " within " << gap << " texels at " << i << ", " << j;
          }
      }
}

// The written coordinates are the local ones turned (never mirrored),
// scaled by 1 / side and moved: distances scale alike and every triangle
// keeps its turn. Returns whether the chart was turned at all.
bool ExpectTurnedCopy(const TriangleChart& chart, double side) {
  // Lengths are taken from vertex 0 and brought back to chart units by the side. The tolerance
  // grows with the length, to about 0.003 for 30 units, because the written values are floats.
  const std::vector<double>& xy = chart.Local();
  const std::vector<float>& uv = chart.Written();
  const std::size_t n = xy.size() / 2;
  EXPECT_EQ(uv.size(), 3 * n);
  for (std::size_t i = 1; i < n; ++i) {
    const double local = std::hypot(xy[2 * i] - xy[0], xy[2 * i + 1] - xy[1]);
    const double written = std::hypot(uv[3 * i] - uv[0], uv[3 * i + 1] - uv[1]) * side;
    EXPECT_NEAR(written, local, 1e-4 * (1.0 + local)) << "vertex " << i;
  }
  const std::vector<int>& t = chart.Triangles();
  for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
    // Twice the signed area of triangle k, with `at` supplying one coordinate of a vertex, so the
    // same formula serves both the local and the written points.
    const auto area = [&](auto at) {
      const double ax = at(t[k], 0), ay = at(t[k], 1), bx = at(t[k + 1], 0), by = at(t[k + 1], 1);
      const double cx = at(t[k + 2], 0), cy = at(t[k + 2], 1);
      return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    const double local = area([&](int v, int d) { return xy[2 * static_cast<std::size_t>(v) + d]; });
    const double written = area([&](int v, int d) { return double(uv[3 * static_cast<std::size_t>(v) + d]); });
    // The product is positive only when both areas have the same sign and neither is zero, so one
    // comparison catches a mirrored and a collapsed triangle.
    EXPECT_GT(local * written, 0.0) << "triangle " << k / 3 << " mirrored or collapsed";
  }
  // One edge is enough to tell, since a rotation that leaves an edge's direction unchanged is no
  // rotation. Vertices 0 and 1 must differ for this; a quarter or half turn counts as turned as
  // well.
  const double du = uv[3] - uv[0], dv = uv[4] - uv[1];
  const double dx = xy[2] - xy[0], dy = xy[3] - xy[1];
  return std::abs(du * side - dx) > 1e-4 || std::abs(dv * side - dy) > 1e-4;
}

// Sums the triangle areas in written coordinates, where the whole square has area 1, so the result
// is the covered share. A ring of 64 cells in a square of side 20 gives 64 / 400 = 0.16.
double Coverage(const std::vector<TriangleChart*>& charts) {
  double area = 0.0;
  for (const TriangleChart* chart : charts) {
    const std::vector<float>& uv = chart->Written();
    const std::vector<int>& t = chart->Triangles();
    for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
      const float* a = &uv[3 * static_cast<std::size_t>(t[k])];
      const float* b = &uv[3 * static_cast<std::size_t>(t[k + 1])];
      const float* c = &uv[3 * static_cast<std::size_t>(t[k + 2])];
      area +=
          0.5 * std::abs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
    }
  }
  return area;
}

// Takes the efficiency as total chart area over the square's area and solves for the side: an area
// of 100 at 0.25 means a side of 20. A placement must exist, as the efficiency is 0 before one.
double SideOf(KorVisChartPacker& packer, KorVisChartCollection& collection) {
  return std::sqrt(static_cast<double>(collection.GetTotalArea()) / packer.GetPackingEfficiency());
}

// The charts are raw pointers in the order they were appended, so charts[0] is the first shape of
// the set. The collection sits behind a pointer and keeps its address when the result is moved.
struct Packed {
  std::unique_ptr<KorVisChartCollection> collection;
  std::vector<TriangleChart*> charts;
  double side = 0.0;
  double coverage = 0.0;
};

using ShapeSet = std::vector<TriangleChart* (*)()>;

// The whole bisection over the set, with the shape packer at `resolution`
// and `padding`, or the dense packer with the same gap in model units.
Packed PackSet(const ShapeSet& shapes, bool shape, int resolution, float padding) {
  Packed packed;
  packed.collection = std::make_unique<KorVisChartCollection>();
  // The set holds functions, not charts, so every call packs fresh ones and two runs never share
  // written coordinates.
  for (const auto make : shapes) {
    packed.charts.push_back(make());
    packed.collection->Append(packed.charts.back());
  }
  std::unique_ptr<KorVisChartPacker> packer;
  if (shape) {
    // The concrete pointer is needed for the two setters, which the code calls before handing the
    // object to the base class pointer.
    auto* shapePacker = new KorVisShapeChartPacker(packed.collection.get());
    EXPECT_EQ(shapePacker->SetResolution(resolution), S_OK);
    EXPECT_EQ(shapePacker->SetPadding(padding), S_OK);
    packer.reset(shapePacker);
  } else {
    // This packer takes its gap in chart units: with a total area of 100, 2 texels of 128 become 2
    // / 128 × 10, about 0.16 units.
    packer.reset(new KorVisMaxRectsChartPacker(packed.collection.get()));
    // A gap of `padding` texels in a square about as large as the shapes'.
    packer->SetSpacing(padding / resolution * std::sqrt(packed.collection->GetTotalArea()));
  }
  // The order matters: the bisection finds the placement, the writing needs it, and the coverage
  // below reads what was written.
  EXPECT_GE(korvis_test::RunBisection(*packer).result, 0);
  EXPECT_EQ(packer->SetGlobalTextureCoordinatesOnCharts(), S_OK);
  packed.side = SideOf(*packer, *packed.collection);
  packed.coverage = Coverage(packed.charts);
  return packed;
}

// The hole is 6 × 6, so the 3 × 3 square fits inside with 1.5 units to spare on each side when
// centred.
TriangleChart* Ring() {
  return CellChart({"##########", "##########", "##......##", "##......##", "##......##", "##......##", "##......##",
                    "##......##", "##########", "##########"});
}
TriangleChart* SmallSquare() { return CellChart({"###", "###", "###"}); }
// Covers 28 cells of its 8 × 8 box, leaving a 6 × 6 corner free for the arm of another.
TriangleChart* LShape() {
  return CellChart({"##......", "##......", "##......", "##......", "##......", "##......", "########", "########"});
}
// Teeth one cell wide stand three cells apart, so two combs can interlock with room for the
// padding. At 9 × 6 it is landscape, and CellChart turns it to 6 × 9.
TriangleChart* Comb() {
  return CellChart({"#...#...#", "#...#...#", "#...#...#", "#...#...#", "#...#...#", "#########"});
}

struct NestCase {
  const char* name;
  ShapeSet shapes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const NestCase& c, std::ostream* out) { *out << c.name; }

class ShapePackerNesting : public ::testing::TestWithParam<NestCase> {};

// Shapes whose rectangles cannot share room: the shape packer puts one
// within another's rectangle, keeps every texel apart by the padding, and
// covers more of its square than the dense packer does.
TEST_P(ShapePackerNesting, NestsWhereRectanglesCannot) {
  constexpr int kResolution = 128;
  constexpr float kPadding = 2.0f;
  const Packed shape = PackSet(GetParam().shapes, true, kResolution, kPadding);
  const Packed dense = PackSet(GetParam().shapes, false, kResolution, kPadding);
  std::vector<korvis_test::UVBox> boxes;
  for (const TriangleChart* chart : shape.charts) boxes.push_back(korvis_test::BoxOf(chart->Written()));
  // The usual check turned round: a report of overlapping boxes is what nesting must produce, so
  // an empty string is the failure.
  EXPECT_NE(korvis_test::FindCrowding(boxes, 0.0, 0.0), "") << "no chart nests in another's rectangle";
  EXPECT_EQ(korvis_test::FindOutside(boxes, 0.0, 1.0, 0.0), "");
  ExpectApart(Rasterise(shape.charts, kResolution), static_cast<int>(kPadding), 1);
  // Both values are shares of their own square, so they compare directly although the two sides
  // differ.
  EXPECT_GT(shape.coverage, dense.coverage);
  for (const TriangleChart* chart : shape.charts) ExpectTurnedCopy(*chart, shape.side);
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapePackerNesting,
                         ::testing::Values(NestCase{"RingWithASmallChartInside", {&Ring, &SmallSquare}},
                                           NestCase{"TwoLShapes", {&LShape, &LShape}},
                                           NestCase{"TwoCombs", {&Comb, &Comb}}),
                         [](const ::testing::TestParamInfo<NestCase>& info) { return std::string(info.param.name); });

// The angles are in radians and leave no edge of the polygon parallel to an axis.
TriangleChart* TiltedHexagon() { return PolygonChart(6, 3.0, 0.3); }
TriangleChart* TiltedTriangle() { return PolygonChart(3, 2.0, 1.1); }
TriangleChart* Square() { return CellChart({"##", "##"}); }
TriangleChart* Bar() { return CellChart({"#", "#", "#", "#", "#"}); }

// A mixed set at two paddings: texels apart, every coordinate in the
// square, every chart a turned copy of itself, and some turned by more than
// nothing.
TEST(ShapePacker, MixedSetStaysApartAndUnmirrored) {
  const ShapeSet shapes = {&Ring,           &LShape, &Comb,   &TiltedHexagon, &TiltedTriangle, &Square, &Bar,
                           &TiltedTriangle, &Bar,    &Square, &SmallSquare,   &TiltedHexagon,  &LShape};
  for (const float padding : {0.0f, 3.0f}) {
    SCOPED_TRACE(padding);
    const Packed packed = PackSet(shapes, true, 256, padding);
    // The border expected is half the padding rounded up: padding 3 asks for a gap of 3 and a
    // border of 2. Padding 0 asks for neither, yet no texel may be shared.
    ExpectApart(Rasterise(packed.charts, 256), static_cast<int>(padding), static_cast<int>(std::ceil(padding / 2)));
    int turned = 0;
    for (const TriangleChart* chart : packed.charts) {
      for (float value : chart->Written()) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
      }
      turned += ExpectTurnedCopy(*chart, packed.side) ? 1 : 0;
    }
    EXPECT_GT(turned, 0);
  }
}

TriangleChart* Sliver() { return CellChart({std::string(30, '#')}); }

// A sliver longer than any square the bisection tries at its own angle (30
// units against at most 3 × sqrt(66) = 24.4) fits across the diagonal, the
// small charts beside it: a square shorter than the sliver, where a packer
// of rectangles needs one longer.
TEST(ShapePacker, SliverLongerThanTheSquareLiesAcrossTheDiagonal) {
  // The boxes add up to 30 + 4 × 9 = 66. Laid at 45 degrees, the 30 × 1 sliver needs a square of
  // (30 + 1) / sqrt(2), about 21.9, which is below the limit of 24.4.
  const ShapeSet shapes = {&Sliver, &SmallSquare, &SmallSquare, &SmallSquare, &SmallSquare};
  const Packed shape = PackSet(shapes, true, 256, 2.0f);
  const Packed dense = PackSet(shapes, false, 256, 2.0f);
  EXPECT_LT(shape.side, 30.0);
  // An upright rectangle 30 long needs a side of at least 30, and a quarter turn does not change
  // that.
  EXPECT_GE(dense.side, 30.0);
  ExpectApart(Rasterise(shape.charts, 256), 2, 1);
  EXPECT_TRUE(ExpectTurnedCopy(*shape.charts[0], shape.side)) << "the sliver is turned";
  for (const TriangleChart* chart : shape.charts) ExpectTurnedCopy(*chart, shape.side);
}

TEST(ShapePacker, SameBytesEveryRun) {
  const ShapeSet shapes = {&Ring, &LShape, &Comb, &TiltedHexagon, &SmallSquare, &TiltedTriangle, &Bar};
  const Packed first = PackSet(shapes, true, 512, 4.0f);
  const Packed second = PackSet(shapes, true, 512, 4.0f);
  // The floats are compared exactly, with no tolerance. Each run has its own charts and packer, so
  // nothing carries over from the first to the second.
  for (std::size_t k = 0; k < shapes.size(); ++k) EXPECT_EQ(first.charts[k]->Written(), second.charts[k]->Written());
}

// Charts that do not offer triangles are packed by their rectangles.
TEST(ShapePacker, ChartsWithoutTrianglesArePackedByTheirRectangles) {
  const std::vector<korvis_test::RectSize> sizes = korvis_test::MakeSizes(korvis_test::SetKind::LogNormal, 60, 9);
  KorVisChartCollection collection;
  const std::vector<korvis_test::StandInChart*> charts = korvis_test::AppendRectCharts(collection, sizes);
  KorVisShapeChartPacker packer(&collection);
  packer.SetResolution(512);
  packer.SetPadding(2.0f);
  ASSERT_GE(korvis_test::RunBisection(packer).result, 0);
  ASSERT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), S_OK);
  std::vector<korvis_test::UVBox> boxes;
  for (const auto* chart : charts) boxes.push_back(korvis_test::BoxOf(chart->Coordinates()));
  EXPECT_EQ(korvis_test::FindOutside(boxes, 0.0, 1.0, 0.0), "");
  // Boxes are enough here because the charts are rectangles. The gap of 2 texels is 2 / 512 of the
  // square, less a small allowance for float rounding.
  EXPECT_EQ(korvis_test::FindCrowding(boxes, 2.0 / 512, 1e-6), "");
}

TEST(ShapePacker, ChecksAndSetters) {
  KorVisShapeChartPacker packer;
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED) << "no collection";
  KorVisChartCollection collection;
  EXPECT_EQ(packer.SetChartCollection(&collection), S_OK);
  // The refused ratio must not be stored: the next Pack still fails for want of one, while exactly
  // 1.0 is accepted.
  EXPECT_EQ(packer.SetSquareRatio(0.99f), E_INVALIDARG);
  EXPECT_EQ(packer.Pack(), E_UNEXPECTED) << "no ratio yet";
  EXPECT_EQ(packer.SetSquareRatio(1.0f), S_OK);
  EXPECT_EQ(packer.Pack(), E_FAIL) << "empty collection";
  EXPECT_EQ(packer.SetSpacing(-0.5f), E_INVALIDARG);
  EXPECT_EQ(packer.GetResolution(), KorVisShapeChartPacker::kDefaultResolution);
  for (const int bad : {15, 16385, -1}) EXPECT_EQ(packer.SetResolution(bad), E_INVALIDARG) << bad;
  EXPECT_EQ(packer.SetResolution(16), S_OK);
  EXPECT_EQ(packer.GetResolution(), 16);
  // NaN needs a case of its own, because it compares false with everything and slips past a plain
  // test for negative values.
  for (const float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(packer.SetPadding(bad), E_INVALIDARG);
  // Still zero after three refusals, so a bad padding leaves the old value in place.
  EXPECT_EQ(packer.GetPadding(), 0.0f);
  EXPECT_EQ(packer.SetPadding(2.5f), S_OK);
  EXPECT_EQ(packer.GetPadding(), 2.5f);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.0f);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED) << "no placement";
}

// Pack skips a chart without vertices; the writing stops at it.
TEST(ShapePacker, EmptyChartIsSkippedByPackAndStopsTheWriting) {
  KorVisChartCollection collection;
  auto* first = Square();
  collection.Append(first);
  collection.Append(korvis_test::StandInChart::Empty());
  auto* last = Bar();
  collection.Append(last);
  KorVisShapeChartPacker packer(&collection);
  packer.SetResolution(64);
  // One Pack at a fixed ratio, without the bisection, so its own result can be checked with the
  // empty chart in the middle.
  ASSERT_EQ(packer.SetSquareRatio(2.0f), S_OK);
  ASSERT_GE(packer.Pack(), 0);
  EXPECT_EQ(packer.SetGlobalTextureCoordinatesOnCharts(), E_UNEXPECTED);
  // The chart before the empty one keeps its coordinates although the call fails, so a failed
  // writing can leave the collection partly written.
  EXPECT_FALSE(first->Written().empty());
  EXPECT_TRUE(last->Written().empty());
}

// Local coordinates that are not finite fail the Pack, which changes
// nothing.
TEST(ShapePacker, BrokenChartFailsThePack) {
  KorVisChartCollection collection;
  // The reported size is a finite 1 × 1, so nothing but the vertex coordinates gives the broken
  // value away.
  collection.Append(new TriangleChart({0, 0, 1, 0, std::nan(""), 1}, {0, 1, 2}));
  KorVisShapeChartPacker packer(&collection);
  ASSERT_EQ(packer.SetSquareRatio(1.0f), S_OK);
  EXPECT_EQ(packer.Pack(), E_FAIL);
  EXPECT_EQ(packer.GetPackingEfficiency(), 0.0f);
}

}  // namespace
