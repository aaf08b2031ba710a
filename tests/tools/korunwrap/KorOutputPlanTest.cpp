/*
 * Checks which files KorOutputPlan decides to write for given options. Each test fills a
 * KorUnwrapOptions, builds a plan from it and looks at the plan's groups, each of which holds its
 * model files and the atlases they share. Clashing paths have to fail in the constructor with a
 * KorUsageError.
 */
#include <gtest/gtest.h>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/korunwrap/KorOutputPlan.h"
#include "tools/korunwrap/KorUsageError.h"

namespace {

KorUnwrapOptions Options(std::vector<std::string> inputs, std::string output) {
  KorUnwrapOptions options;
  options.inputs = std::move(inputs);
  options.output = std::move(output);
  return options;
}

TEST(KorOutputPlanTest, DirectoryGetsOneModelPerInputSharingTheAtlas) {
  KorUnwrapOptions options = Options({"cad/a.step", "mesh/b.obj"}, "out/");
  options.atlases = {"out/atlas.png"};
  const KorOutputPlan plan(options);
  ASSERT_EQ(plan.Groups().size(), 1u);
  const KorAtlasGroup& group = plan.Groups()[0];
  ASSERT_EQ(group.models.size(), 2u);
  EXPECT_EQ(group.models[0].path, "out/a.obj");
  EXPECT_EQ(group.models[1].path, "out/b.obj");
  EXPECT_EQ(group.atlases, std::vector<std::string>{"out/atlas.png"});
  EXPECT_EQ(plan.DirectoryToCreate(), "out/");
}

// The ".unwrapped" part keeps a model written to the working directory from taking the name of an
// input there, such as b.obj.
TEST(KorOutputPlanTest, WithoutOutputModelsGoHereUnderNamesNoInputHas) {
  KorUnwrapOptions options = Options({"cad/a.step", "b.obj"}, "");
  options.format = KorUnwrapOptions::Format::Glb;
  const KorOutputPlan plan(options);
  ASSERT_EQ(plan.Groups()[0].models.size(), 2u);
  EXPECT_EQ(plan.Groups()[0].models[0].path, "a.unwrapped.glb");
  EXPECT_EQ(plan.Groups()[0].models[1].path, "b.unwrapped.glb");
  EXPECT_EQ(plan.DirectoryToCreate(), "");
}

TEST(KorOutputPlanTest, FileExtensionPicksTheFormatAndHoldsEveryInput) {
  const KorOutputPlan plan(Options({"a.step", "b.obj"}, "all.glb"));
  EXPECT_EQ(plan.Format(), KorUnwrapOptions::Format::Glb);
  ASSERT_EQ(plan.Groups()[0].models.size(), 1u);
  // The inputs of a planned model are indices into the options' list of inputs, here both in one
  // file.
  EXPECT_EQ(plan.Groups()[0].models[0].inputs, (std::vector<int>{0, 1}));
}

TEST(KorOutputPlanTest, SeparateGivesEachInputItsOwnAtlasName) {
  KorUnwrapOptions options = Options({"a.step", "b.obj"}, "out/");
  options.separate = true;
  options.atlases = {"pics/atlas.png", "pics/atlas.svg"};
  options.format = KorUnwrapOptions::Format::Gltf;
  const KorOutputPlan plan(options);
  ASSERT_EQ(plan.Groups().size(), 2u);
  EXPECT_EQ(plan.Groups()[1].models[0].path, "out/b.gltf");
  // The input's name without its extension goes before the atlas's extension: b.obj turns
  // pics/atlas.png into pics/atlas-b.png.
  EXPECT_EQ(plan.Groups()[1].atlases, (std::vector<std::string>{"pics/atlas-b.png", "pics/atlas-b.svg"}));
}

TEST(KorOutputPlanTest, ClashesAreUsageErrors) {
  kortool_test::ScratchDirectory dir;
  // The file is really there, so the first case below has an existing input whose output path is
  // its own.
  kortool_test::WriteText(dir / "a.obj", "");
  KorUnwrapOptions report = Options({"x/a.step"}, "out/");
  // The same path as the model planned for x/a.step.
  report.report = "out/a.obj";
  KorUnwrapOptions atlasOnMaterial = Options({"x/a.step"}, "out/");
  atlasOnMaterial.atlases = {"out/a.mtl"};
  const KorUnwrapOptions cases[] = {
      Options({dir / "a.obj"}, dir.Path().string()),  // the output would replace its input
      Options({"x/a.step", "y/a.obj"}, "out/"),       // two inputs of one name
      report,
      Options({"a.step"}, "model.stl"),
  };
  for (const KorUnwrapOptions& options : cases)
    EXPECT_THROW(KorOutputPlan plan(options), KorUsageError) << options.output;
  // The pair of inputs refused above is fine here: one file holds both, so their shared name gives
  // no two outputs of one path.
  EXPECT_NO_THROW(KorOutputPlan plan(Options({"x/a.step", "y/a.obj"}, "out/both.obj")));
}

TEST(KorOutputPlanTest, ReferencesAreRelativeToTheReferringFile) {
  // The reference starts from the directory of the first file: up out of out/models, then down
  // into out/pictures.
  EXPECT_EQ(KorOutputPlan::RelativeReference("out/models/a.obj", "out/pictures/atlas.png"), "../pictures/atlas.png");
  EXPECT_EQ(KorOutputPlan::RelativeReference("a.obj", "atlas.png"), "atlas.png");
  EXPECT_EQ(KorOutputPlan::MaterialLibraryPath("out/a.obj"), "out/a.mtl");
}

}  // namespace
