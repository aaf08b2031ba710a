// The gap the shape packer promises, checked where users meet it: on the
// OBJ the tool writes. Each chart (an OBJ group) is rasterised again at
// --size, independently of the packer and conservatively (every texel a
// triangle touches); no texel may belong to two charts, and two charts'
// texels must stay more than --padding texels apart along x or y, so that
// --padding free texels lie between them. Disjoint texels of a conservative
// rasterisation also mean that no two triangles of different charts share
// any interior.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/KorToolTestFiles.h"

namespace {

using kortool_test::ScratchDirectory;

const std::string kOcctData = "/usr/share/opencascade/data";

struct PaddingCase {
  const char* name;
  std::string model;  // "src:" below the source tree, "occt:" the optional OpenCASCADE samples
  int size;
  int padding;
};

void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

std::string ModelPath(const std::string& model) {
  if (model.rfind("src:", 0) == 0) return std::string(KORVIS_SOURCE_DIR) + "/" + model.substr(4);
  return kOcctData + "/" + model.substr(5);
}

// Whether the closed triangle (in texels) meets the texel square [i, i + 1]
// × [j, j + 1] grown by `grow`: no separating axis among x, y and the
// triangle's edge normals.
bool TouchesTexel(const double (&p)[3][2], int i, int j, double grow) {
  const double low[2] = {i - grow, j - grow}, high[2] = {i + 1 + grow, j + 1 + grow};
  for (int d = 0; d < 2; ++d)
    if (std::max({p[0][d], p[1][d], p[2][d]}) < low[d] || std::min({p[0][d], p[1][d], p[2][d]}) > high[d]) return false;
  const double square[4][2] = {{low[0], low[1]}, {high[0], low[1]}, {high[0], high[1]}, {low[0], high[1]}};
  for (int e = 0; e < 3; ++e) {
    const double* a = p[e];
    const double* b = p[(e + 1) % 3];
    const double* c = p[(e + 2) % 3];
    const double nx = b[1] - a[1], ny = a[0] - b[0];
    const double side = nx * (c[0] - a[0]) + ny * (c[1] - a[1]);
    if (side == 0.0) continue;  // a degenerate triangle: its box decides
    // Separated when every corner lies strictly beyond the edge, away from
    // the triangle.
    double reach = -HUGE_VAL;
    for (const auto& corner : square)
      reach = std::max(reach, (side > 0.0 ? 1.0 : -1.0) * (nx * (corner[0] - a[0]) + ny * (corner[1] - a[1])));
    if (reach < 0.0) return false;
  }
  return true;
}

// Per texel (row by row from v = 0) the chart that covers it, -1 for none;
// a texel two charts cover is reported and keeps its first chart.
std::vector<int> OwnerGrid(const kortool_test::ObjContents& obj, int size) {
  // Above the rounding of the written floats, below the packer's own margin.
  constexpr double kGrow = 1e-3;
  std::vector<int> owner(static_cast<std::size_t>(size) * size, -1);
  for (std::size_t chart = 0; chart < obj.groupOrder.size(); ++chart) {
    const std::vector<long long>& corners = obj.groupCorners.at(obj.groupOrder[chart]);
    std::vector<char> mine(owner.size(), 0);
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
      double p[3][2];
      for (int k = 0; k < 3; ++k)
        for (int d = 0; d < 2; ++d)
          p[k][d] = obj.uvs[2 * static_cast<std::size_t>(corners[t + k] - 1) + d] * static_cast<double>(size);
      const auto range = [&](int d, int* low, int* high) {
        *low = std::max(0, static_cast<int>(std::floor(std::min({p[0][d], p[1][d], p[2][d]}) - kGrow)) - 1);
        *high = std::min(size - 1, static_cast<int>(std::floor(std::max({p[0][d], p[1][d], p[2][d]}) + kGrow)));
      };
      int i0, i1, j0, j1;
      range(0, &i0, &i1);
      range(1, &j0, &j1);
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
          if (TouchesTexel(p, i, j, kGrow)) mine[static_cast<std::size_t>(j) * size + i] = 1;
    }
    for (std::size_t texel = 0; texel < owner.size(); ++texel) {
      if (!mine[texel]) continue;
      if (owner[texel] >= 0) {
        ADD_FAILURE() << obj.groupOrder[static_cast<std::size_t>(owner[texel])] << " and " << obj.groupOrder[chart]
                      << " share texel (" << texel % size << ", " << texel / size << ")";
        continue;
      }
      owner[texel] = static_cast<int>(chart);
    }
  }
  return owner;
}

class KorShapePaddingToolTest : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(KorShapePaddingToolTest, ChartsKeepThePaddingOnTheWrittenFile) {
  const PaddingCase& c = GetParam();
  const std::string model = ModelPath(c.model);
  if (!std::filesystem::exists(model)) GTEST_SKIP() << model << " is an optional package's sample";
  ScratchDirectory out, logs;
  const kortool_test::RunResult run =
      kortool_test::RunExecutable(KORUNWRAP_EXECUTABLE,
                                  {model, "-o", out / "model.obj", "--packer", "shape", "--size",
                                   std::to_string(c.size), "--padding", std::to_string(c.padding)},
                                  logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const kortool_test::ObjContents obj = kortool_test::ReadObj(out / "model.obj");
  ASSERT_GT(obj.groupOrder.size(), 1u);
  const std::vector<int> owner = OwnerGrid(obj, c.size);
  std::vector<char> seen(obj.groupOrder.size(), 0);
  int conflicts = 0;
  for (int y = 0; y < c.size; ++y)
    for (int x = 0; x < c.size; ++x) {
      const int mine = owner[static_cast<std::size_t>(y) * c.size + x];
      if (mine < 0) continue;
      seen[static_cast<std::size_t>(mine)] = 1;
      // Each pair of texels once: the rows above, and this row to the right.
      for (int dy = 0; dy <= c.padding && y + dy < c.size; ++dy)
        for (int dx = dy == 0 ? 1 : -c.padding; dx <= c.padding; ++dx) {
          if (x + dx < 0 || x + dx >= c.size) continue;
          const int other = owner[static_cast<std::size_t>(y + dy) * c.size + x + dx];
          if (other < 0 || other == mine) continue;
          if (++conflicts <= 3)
            ADD_FAILURE() << obj.groupOrder[static_cast<std::size_t>(mine)] << " at (" << x << ", " << y << ") and "
                          << obj.groupOrder[static_cast<std::size_t>(other)] << " at (" << x + dx << ", " << y + dy
                          << ") are within " << c.padding << " texels";
        }
    }
  EXPECT_EQ(conflicts, 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size())) << "every chart has texels";
}

const PaddingCase kPaddingCases[] = {
    {"Bracket512Padding4", "src:examples/bracket.step", 512, 4},
    {"Bracket256Padding7", "src:examples/bracket.step", 256, 7},
    {"BracketAtTheDefaults", "src:examples/bracket.step", 1024, 4},
    {"OcctScrew512Padding4", "occt:step/screw.step", 512, 4},
    {"OcctBottle512Padding3", "occt:occ/bottle.brep", 512, 3},
};

INSTANTIATE_TEST_SUITE_P(CadModels, KorShapePaddingToolTest, ::testing::ValuesIn(kPaddingCases),
                         [](const ::testing::TestParamInfo<PaddingCase>& info) { return info.param.name; });

}  // namespace
