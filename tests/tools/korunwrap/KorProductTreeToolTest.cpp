// korunwrap on CAD models with a product tree: the outputs name every face
// by its path in the tree.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/KorToolTestFiles.h"

namespace {

using kortool_test::ScratchDirectory;
using Json = nlohmann::json;

const std::string kBoltedPlate = std::string(KORVIS_SOURCE_DIR) + "/examples/bolted-plate.step";
const std::string kOcctData = "/usr/share/opencascade/data";

kortool_test::RunResult RunTool(const std::vector<std::string>& arguments, const ScratchDirectory& scratch) {
  return kortool_test::RunExecutable(KORUNWRAP_EXECUTABLE, arguments, scratch);
}

// The face names of the bolted plate's tree: the plate's ten faces, then
// each bolt's ten.
std::vector<std::string> BoltedPlateFaces() {
  std::vector<std::string> names;
  for (const std::string instance : {"PLATE:1", "BOLT:1", "BOLT:2", "BOLT:3", "BOLT:4"})
    for (int face = 0; face < 10; ++face) names.push_back("ASSEMBLY/" + instance + "/face " + std::to_string(face));
  return names;
}

std::vector<std::string> ReportedFaces(const std::string& report) {
  std::vector<std::string> names;
  const Json parsed = Json::parse(kortool_test::ReadBytes(report));
  for (const Json& atlas : parsed["atlases"])
    for (const Json& chart : atlas["charts"]) names.push_back(chart["face"]);
  return names;
}

TEST(KorProductTreeToolTest, GroupsAndReportNameEveryFaceByItsPath) {
  ScratchDirectory out, logs;
  const auto run = RunTool({kBoltedPlate, "-o", out.Path().string() + "/", "--report", out / "report.json"}, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(kortool_test::ReadObj(out / "bolted-plate.obj").groupOrder, BoltedPlateFaces());
  EXPECT_EQ(ReportedFaces(out / "report.json"), BoltedPlateFaces());
}

using Colour = std::array<double, 3>;

// What the bolted plate's faces are painted: the plate steel, the bolts
// brass with a red top on the head.
const Colour kSteel{0.55, 0.6, 0.65}, kBrass{0.8, 0.6, 0.2}, kRed{0.8, 0.1, 0.1};

bool Near(const Colour& a, const Colour& b, double slack) {
  return std::fabs(a[0] - b[0]) <= slack && std::fabs(a[1] - b[1]) <= slack && std::fabs(a[2] - b[2]) <= slack;
}

// glTF's colour factors are linear; the file's colours sRGB.
Colour Srgb(const Colour& linear) {
  Colour srgb{};
  for (std::size_t k = 0; k < 3; ++k)
    srgb[k] = linear[k] <= 0.0031308 ? 12.92 * linear[k] : 1.055 * std::pow(linear[k], 1 / 2.4) - 0.055;
  return srgb;
}

// Every face in the plate is steel; every bolt brass but for one face, the
// same one in each, red. `colours`: by face name, in the tree's order.
void ExpectBoltedPlateColours(const std::vector<std::pair<std::string, Colour>>& colours, double slack) {
  ASSERT_EQ(colours.size(), 50u);
  std::string redFace;
  for (const auto& [name, colour] : colours) {
    if (name.rfind("ASSEMBLY/PLATE:1/", 0) == 0) {
      EXPECT_TRUE(Near(colour, kSteel, slack)) << name;
      continue;
    }
    if (!Near(colour, kRed, slack)) {
      EXPECT_TRUE(Near(colour, kBrass, slack)) << name;
      continue;
    }
    const std::string face = name.substr(name.rfind('/'));
    EXPECT_TRUE(redFace.empty() || redFace == face) << name;
    redFace = face;
  }
  EXPECT_FALSE(redFace.empty()) << "the heads are red on top";
}

// Each group's colour: its material's Kd.
std::vector<std::pair<std::string, Colour>> ObjColours(const std::string& obj, const std::string& mtl) {
  std::map<std::string, Colour> kd;
  std::istringstream library(kortool_test::ReadBytes(mtl));
  std::string material;
  for (std::string line; std::getline(library, line);) {
    std::istringstream tokens(line);
    std::string keyword;
    tokens >> keyword;
    if (keyword == "newmtl") tokens >> material;
    if (keyword == "Kd") tokens >> kd[material][0] >> kd[material][1] >> kd[material][2];
  }
  std::vector<std::pair<std::string, Colour>> colours;
  std::istringstream model(kortool_test::ReadBytes(obj));
  for (std::string line; std::getline(model, line);) {
    if (line.rfind("g ", 0) == 0) colours.emplace_back(line.substr(2), Colour{});
    if (line.rfind("usemtl ", 0) == 0 && !colours.empty()) colours.back().second = kd.at(line.substr(7));
  }
  return colours;
}

TEST(KorProductTreeToolTest, FaceColoursBecomeMaterials) {
  ScratchDirectory out, logs;
  auto run = RunTool({kBoltedPlate, "-o", out.Path().string() + "/"}, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  // Kd carries 8-bit levels, printed to 4 decimals.
  ExpectBoltedPlateColours(ObjColours(out / "bolted-plate.obj", out / "bolted-plate.mtl"), 1.0 / 255);

  run = RunTool({kBoltedPlate, "-o", out / "plate.gltf"}, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const Json gltf = Json::parse(kortool_test::ReadBytes(out / "plate.gltf"));
  std::vector<std::pair<std::string, Colour>> colours;
  const std::vector<std::string> names = BoltedPlateFaces();
  // The instances' meshes in the order of the tree's nodes.
  for (const Json& node : gltf["nodes"]) {
    if (!node.contains("mesh")) continue;
    for (const Json& primitive : gltf["meshes"][node["mesh"].get<int>()]["primitives"]) {
      const Json& pbr = gltf["materials"][primitive["material"].get<int>()]["pbrMetallicRoughness"];
      const Json& factor = pbr["baseColorFactor"];
      colours.emplace_back(names.at(colours.size()), Srgb({factor[0], factor[1], factor[2]}));
    }
  }
  ExpectBoltedPlateColours(colours, 1e-4);
}

// Each group's texture coordinates in the order its corners name them.
std::map<std::string, std::vector<float>> GroupUvs(const kortool_test::ObjContents& obj) {
  std::map<std::string, std::vector<float>> uvs;
  for (const auto& [group, corners] : obj.groupCorners)
    for (const long long t : corners)
      uvs[group].insert(uvs[group].end(), {obj.uvs[2 * std::size_t(t - 1)], obj.uvs[2 * std::size_t(t - 1) + 1]});
  return uvs;
}

struct InstancesCase {
  const char* name;
  const char* instances;
  int charts;   // in the atlas
  bool shared;  // every bolt's coordinates are the first bolt's
  int meshes;   // in the glTF output
};

void PrintTo(const InstancesCase& c, std::ostream* os) { *os << c.name; }

class KorProductTreeInstancesTest : public ::testing::TestWithParam<InstancesCase> {};

TEST_P(KorProductTreeInstancesTest, SharedInstancesUseTheirPartsCharts) {
  const InstancesCase& c = GetParam();
  ScratchDirectory out, logs;
  std::vector<std::string> arguments{kBoltedPlate, "-o", out.Path().string() + "/", "--report", out / "report.json"};
  if (c.instances[0] != '\0') arguments.insert(arguments.end(), {"--instances", c.instances});
  const auto run = RunTool(arguments, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const Json report = Json::parse(kortool_test::ReadBytes(out / "report.json"));
  EXPECT_EQ(report["atlases"][0]["atlas_charts"].get<int>(), c.charts);
  EXPECT_EQ(report["atlases"][0]["charts_count"].get<int>(), 50) << "every instance's face is reported";

  const std::map<std::string, std::vector<float>> uvs = GroupUvs(kortool_test::ReadObj(out / "bolted-plate.obj"));
  for (int face = 0; face < 10; ++face) {
    const std::string suffix = "/face " + std::to_string(face);
    const std::vector<float>& first = uvs.at("ASSEMBLY/BOLT:1" + suffix);
    for (const std::string bolt : {"BOLT:2", "BOLT:3", "BOLT:4"}) {
      const std::vector<float>& other = uvs.at("ASSEMBLY/" + bolt + suffix);
      EXPECT_EQ(other == first, c.shared) << bolt << suffix;
    }
  }

  // glTF: the tree as nodes with the instances' placements; the bolts'
  // mesh is shared when their coordinates are.
  arguments[2] = out / "plate.glb";
  ASSERT_EQ(RunTool(arguments, logs).exitCode, 0);
  const std::string glb = kortool_test::ReadBytes(out / "plate.glb");
  ASSERT_GT(glb.size(), 20u);
  std::uint32_t jsonLength = 0;
  std::memcpy(&jsonLength, glb.data() + 12, 4);
  const Json gltf = Json::parse(glb.substr(20, jsonLength));
  std::vector<std::string> nodes;
  for (const Json& node : gltf["nodes"]) nodes.push_back(node["name"]);
  EXPECT_EQ(nodes,
            (std::vector<std::string>{"bolted-plate", "ASSEMBLY", "PLATE:1", "BOLT:1", "BOLT:2", "BOLT:3", "BOLT:4"}));
  EXPECT_EQ(gltf["meshes"].size(), static_cast<std::size_t>(c.meshes));
  std::vector<std::vector<double>> placements;
  for (std::size_t n = 3; n < 7; ++n) placements.push_back(gltf["nodes"][n]["matrix"].get<std::vector<double>>());
  for (std::size_t b = 1; b < placements.size(); ++b) EXPECT_NE(placements[b], placements[b - 1]);
}

// The plate's 10 faces and the bolt's 10 when shared, all 50 faces apart.
const InstancesCase kInstances[] = {
    {"ShareByDefault", "", 20, true, 2},
    {"Share", "share", 20, true, 2},
    {"Separate", "separate", 50, false, 5},
};

INSTANTIATE_TEST_SUITE_P(Instances, KorProductTreeInstancesTest, ::testing::ValuesIn(kInstances),
                         [](const auto& info) { return std::string(info.param.name); });

struct SampleCase {
  const char* name;
  const char* path;  // below the OCCT samples
  const char* root;  // the one product the sample holds
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class KorProductTreeSampleTest : public ::testing::TestWithParam<SampleCase> {};

// The samples hold one product each: every face is named by it, in order.
TEST_P(KorProductTreeSampleTest, FacesAreNamedByTheirProduct) {
  const SampleCase& c = GetParam();
  const std::string path = kOcctData + "/" + c.path;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed (occt-misc)";
  ScratchDirectory out, logs;
  const auto run = RunTool({path, "-o", out / "model.obj"}, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const std::vector<std::string> groups = kortool_test::ReadObj(out / "model.obj").groupOrder;
  ASSERT_FALSE(groups.empty());
  for (std::size_t g = 0; g < groups.size(); ++g)
    EXPECT_EQ(groups[g], std::string(c.root) + "/face " + std::to_string(g));
}

const SampleCase kSamples[] = {
    {"ScrewStep", "step/screw.step", "the product name"},
    {"LinkrodsStep", "step/linkrods.step", "the product name"},
    {"HammerIges", "iges/hammer.iges", "unnamed"},
};

INSTANTIATE_TEST_SUITE_P(Samples, KorProductTreeSampleTest, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
