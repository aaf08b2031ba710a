// The tool on every hostile model, under its own name and others: exit 1, a
// message that names the file, nothing written.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/tools/KorHostileModels.h"
#include "tests/tools/KorToolTestFiles.h"

namespace {

using kortool_test::HostileModel;
using kortool_test::ScratchDirectory;

class KorHostileModelToolTest : public ::testing::TestWithParam<std::tuple<HostileModel, int>> {};

TEST_P(KorHostileModelToolTest, ExitsWithOneWritingNothing) {
  const HostileModel& model = std::get<0>(GetParam());
  const std::string file = kortool_test::HostileNames(model)[static_cast<std::size_t>(std::get<1>(GetParam()))];
  ScratchDirectory in, out, logs;
  kortool_test::WriteHostileModel(model, in.Path() / "models", file);
  const std::string path = (in.Path() / "models" / file).string();
  const kortool_test::RunResult run =
      kortool_test::RunExecutable(KORUNWRAP_EXECUTABLE, {path, "-o", out / "", "--atlas", out / "atlas.png"}, logs);
  EXPECT_EQ(run.exitCode, 1) << run.stderrText;
  EXPECT_NE(run.stderrText.find(path + ":"), std::string::npos) << run.stderrText;
  EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
  EXPECT_TRUE(out.Files().empty()) << out.Files().front();
}

std::string NamedByNaming(const ::testing::TestParamInfo<std::tuple<HostileModel, int>>& info) {
  static const char* const kNamings[] = {"OwnName", "NoExtension", "Txt", "WrongExtension"};
  return std::string(std::get<0>(info.param).name) + "_" + kNamings[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Models, KorHostileModelToolTest,
                         ::testing::Combine(::testing::ValuesIn(kortool_test::HostileModels()), ::testing::Range(0, 4)),
                         NamedByNaming);

}  // namespace

namespace {

// "N faces, V vertices, T triangles" of the model the tool read first.
std::string ModelCounts(const std::string& stderrText) {
  const std::size_t colon = stderrText.find(": ", stderrText.find("korunwrap: ") + 11);
  return stderrText.substr(colon + 2, stderrText.find('\n', colon) - colon - 2);
}

// The tool's own OBJ read back with its groups kept is the model it wrote:
// corners at a seam of the atlas (the bracket's cylinders) have one
// position and one normal but not the same texture coordinates, and stay
// apart; welded, a flat chart would become a closed band.
TEST(KorToolRereadTest, OwnObjKeepsItsAtlasSeams) {
  ScratchDirectory out, again, logs;
  const kortool_test::RunResult first = kortool_test::RunExecutable(
      KORUNWRAP_EXECUTABLE, {std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step", "-o", out / ""}, logs);
  ASSERT_EQ(first.exitCode, 0) << first.stderrText;
  const kortool_test::RunResult second = kortool_test::RunExecutable(
      KORUNWRAP_EXECUTABLE, {out / "bracket.obj", "--faces", "parts", "-o", again / ""}, logs);
  ASSERT_EQ(second.exitCode, 0) << second.stderrText;
  EXPECT_EQ(ModelCounts(second.stderrText), ModelCounts(first.stderrText)) << second.stderrText;
}

}  // namespace
