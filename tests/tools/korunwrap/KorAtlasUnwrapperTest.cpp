/*
 * Unwraps the example models with KorAtlasUnwrapper and checks the atlas it lays out. Run gets
 * pointers to the models and leaves the texture coordinates in their faces; the tests then reduce
 * each face to its rectangle in the atlas and compare rectangles or coordinates. They cover the
 * padding between charts, the same packing at very small and large scales, the same charts far
 * from the origin, and the refusal of a model without surface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/io/KorModelReader.h"
#include "tools/korunwrap/KorAtlasUnwrapper.h"

namespace {

const std::string kExamples = std::string(KORVIS_SOURCE_DIR) + "/examples/";

std::vector<KorModel> ExampleModels(double scale = 1.0) {
  std::vector<KorModel> models = {KorModelReader().Read(kExamples + "bracket.step"),
                                  KorModelReader().Read(kExamples + "terrain-patch.obj")};
  // Positions alone are scaled: a uniform positive factor leaves the directions of the normals as
  // they are.
  for (KorModel& model : models)
    for (KorModelFace& face : model.faces)
      for (double& p : face.positions) p *= scale;
  return models;
}

// The pointers lead into the caller's vector, so it must outlive them and must not grow while they
// are in use.
std::vector<KorModel*> Pointers(std::vector<KorModel>& models) {
  std::vector<KorModel*> pointers;
  for (KorModel& model : models) pointers.push_back(&model);
  return pointers;
}

// The box starts inside out, so the first coordinate compared replaces both bounds.
struct Box {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
};

// Gives one box per face, in the order of models and faces, so boxes from two runs over the same
// models can be compared by index.
std::vector<Box> ChartBoxes(const std::vector<KorModel>& models) {
  std::vector<Box> boxes;
  for (const KorModel& model : models)
    for (const KorModelFace& face : model.faces) {
      Box box;
      // Texture coordinates alternate u and v, so k % 2 picks the axis.
      for (std::size_t k = 0; k < face.uvs.size(); ++k) {
        box.lo[k % 2] = std::min(box.lo[k % 2], double(face.uvs[k]));
        box.hi[k % 2] = std::max(box.hi[k % 2], double(face.uvs[k]));
      }
      boxes.push_back(box);
    }
  return boxes;
}

// The smallest gap between two charts' rectangles, in texture units.
double SmallestGap(const std::vector<Box>& boxes) {
  double smallest = 1e300;
  for (std::size_t a = 0; a < boxes.size(); ++a)
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      // Two rectangles are apart if they are apart along one axis, hence the maximum over both
      // axes and both orders. With a = [0,1] x [0,1] and b = [1.5,2] x [0,1], u gives 0.5 and v
      // gives -1, so the gap is 0.5. Overlapping rectangles give a negative gap.
      double gap = -1e300;
      for (int k = 0; k < 2; ++k)
        gap = std::max({gap, boxes[b].lo[k] - boxes[a].hi[k], boxes[a].lo[k] - boxes[b].hi[k]});
      smallest = std::min(smallest, gap);
    }
  return smallest;
}

struct PaddingCase {
  const char* name;
  KorUnwrapOptions::Packer packer;
  double paddingPixels;
  int size;
};

void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

class KorAtlasUnwrapperTest : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(KorAtlasUnwrapperTest, PaddingInPixelsSeparatesTheCharts) {
  const PaddingCase& row = GetParam();
  std::vector<KorModel> models = ExampleModels();
  KorAtlasSettings settings;
  settings.packer = row.packer;
  settings.paddingPixels = row.paddingPixels;
  settings.size = row.size;
  const KorAtlasOutcome outcome = KorAtlasUnwrapper(settings).Run(Pointers(models));
  // Fatal, because the next line divides by the side.
  ASSERT_GT(outcome.side, 0.0);
  // Spacing and side share a unit, so their quotient is the fraction of the atlas that the padding
  // takes; times the size it is in pixels.
  const double pixels = outcome.spacing / outcome.side * row.size;
  // The slack is relative and vanishes for a padding of zero; the 1e-9 leaves room for rounding
  // there.
  EXPECT_NEAR(pixels, row.paddingPixels, KorAtlasSettings::kPaddingSlack * row.paddingPixels + 1e-9);
  // Charts keep at least the spacing between their rectangles.
  EXPECT_GE(SmallestGap(ChartBoxes(models)) * row.size, 0.999 * pixels - 1e-3);
  // This count depends on the two example files: one with more or fewer faces would change it.
  EXPECT_EQ(outcome.chartCount, 15);
}

const PaddingCase kCases[] = {
    {"ShelfNoPadding", KorUnwrapOptions::Packer::Shelf, 0.0, 1024},
    {"ShelfFourPixels", KorUnwrapOptions::Packer::Shelf, 4.0, 1024},
    {"ShelfWidePadding", KorUnwrapOptions::Packer::Shelf, 30.0, 512},
    {"DenseFourPixels", KorUnwrapOptions::Packer::Dense, 4.0, 1024},
    {"DenseWidePadding", KorUnwrapOptions::Packer::Dense, 30.0, 512},
};

INSTANTIATE_TEST_SUITE_P(Paddings, KorAtlasUnwrapperTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PaddingCase>& info) {
                           return std::string(info.param.name);
                         });

// Charts of equal size may trade places (their order is not fixed), so the
// placements are compared as sets of rectangles.
TEST(KorAtlasUnwrapperScaleTest, SamePackingAtAnyScale) {
  std::vector<KorModel> unit = ExampleModels();
  const KorAtlasOutcome expected = KorAtlasUnwrapper(KorAtlasSettings()).Run(Pointers(unit));
  const std::vector<Box> expectedBoxes = ChartBoxes(unit);
  // Sorting the lower corners makes the comparison independent of which chart took which place.
  const auto corners = [](const std::vector<Box>& boxes) {
    std::vector<std::pair<double, double>> list;
    for (const Box& box : boxes) list.emplace_back(box.lo[0], box.lo[1]);
    std::sort(list.begin(), list.end());
    return list;
  };
  for (double scale : {1e-6, 1e7}) {
    std::vector<KorModel> scaled = ExampleModels(scale);
    const KorAtlasOutcome outcome = KorAtlasUnwrapper(KorAtlasSettings()).Run(Pointers(scaled));
    // The side is measured in model units and grows with the model, so it is divided by the scale
    // first. The ratio has no unit and must match exactly.
    EXPECT_NEAR(outcome.side / scale, expected.side, 1e-4 * expected.side) << scale;
    EXPECT_EQ(outcome.ratio, expected.ratio) << scale;
    const std::vector<Box> boxes = ChartBoxes(scaled);
    ASSERT_EQ(boxes.size(), expectedBoxes.size());
    // A chart's extents are compared face by face, since trading places moves a chart without
    // changing its size.
    for (std::size_t c = 0; c < boxes.size(); ++c)
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(boxes[c].hi[k] - boxes[c].lo[k], expectedBoxes[c].hi[k] - expectedBoxes[c].lo[k], 1e-4);
    const auto found = corners(boxes), wanted = corners(expectedBoxes);
    for (std::size_t c = 0; c < found.size(); ++c) {
      EXPECT_NEAR(found[c].first, wanted[c].first, 1e-4) << scale;
      EXPECT_NEAR(found[c].second, wanted[c].second, 1e-4) << scale;
    }
  }
}

// Site coordinates: the same CAD model 1e7 and 1e9 units from the origin,
// where floats are 1 and 64 units apart, gives the charts it gives at the
// origin. The model is moved after reading (the CAD mesher tessellates a
// moved model a little differently), its positions first put on a grid of
// 2^-20 units so that every moved copy holds exactly the same shape.
TEST(KorAtlasUnwrapperScaleTest, SameChartsFarFromTheOrigin) {
  std::vector<std::vector<KorModel>> placed;
  for (double offset : {0.0, 1e7, 1e9}) {
    std::vector<KorModel> models = {KorModelReader().Read(kExamples + "bracket.step")};
    for (KorModelFace& face : models[0].faces)
      for (std::size_t k = 0; k < face.positions.size(); ++k) {
        // Multiplies by 2^20, rounds and divides again: 0.3 becomes 314573 / 2^20. Near 1e9
        // doubles lie 2^-23 apart, so adding the offset to a grid value loses nothing.
        const double onGrid = std::ldexp(std::round(std::ldexp(face.positions[k], 20)), -20);
        // Index 1 of each triple is y, which moves the opposite way to x and z.
        face.positions[k] = onGrid + (k % 3 == 1 ? -offset : offset);
      }
    KorAtlasUnwrapper(KorAtlasSettings()).Run(Pointers(models));
    placed.push_back(std::move(models));
  }
  // Starts at 1 because entry 0 is the unmoved model the others are held against. The number in
  // the failure message is this index, not the distance.
  for (std::size_t p = 1; p < placed.size(); ++p) {
    const std::vector<KorModelFace>& far = placed[p][0].faces;
    const std::vector<KorModelFace>& origin = placed[0][0].faces;
    ASSERT_EQ(far.size(), origin.size());
    for (std::size_t f = 0; f < far.size(); ++f) {
      ASSERT_EQ(far[f].uvs.size(), origin[f].uvs.size());
      for (std::size_t k = 0; k < far[f].uvs.size(); ++k)
        ASSERT_NEAR(far[f].uvs[k], origin[f].uvs[k], 1e-6) << "offset " << p << ", face " << f;
    }
  }
}

TEST(KorAtlasUnwrapperScaleTest, ModelWithoutSurfaceIsRefused) {
  KorModel model;
  model.path = "flat.obj";
  KorModelFace face;
  // Three points on one line: the triangle is there but has no area.
  face.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  face.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  face.triangles = {0, 1, 2};
  model.faces.push_back(face);
  try {
    KorAtlasUnwrapper(KorAtlasSettings()).Run({&model});
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    // The path set above is just a label; no such file is read. The error has to repeat it so that
    // a user with several inputs knows which one failed.
    EXPECT_NE(std::string(error.what()).find("flat.obj"), std::string::npos);
  }
}

}  // namespace
