// korunwrap on CAD models with a product tree: the outputs name every face
// by its path in the tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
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
