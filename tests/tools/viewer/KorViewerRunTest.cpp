// `korunwrap --view`: the page is one of the run's outputs, checked before
// any work and written with the others or not at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/korunwrap/KorUnwrapApp.h"
#include "tools/viewer/KorViewerPage.h"

namespace {

using kortool_test::ReadBytes;
using kortool_test::ScratchDirectory;
using kortool_test::WriteText;

// Two groups, a quad each: two charts.
constexpr const char* kTwoQuads =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "g left\nf 1 2 3\nf 1 3 4\ng right\nf 5 6 7\nf 5 7 8\n";

// Runs the tool inside the test process and returns its exit code. The program name and quiet flag
// go in before the pointers are collected, because argv borrows each string's buffer and a later
// insert could move the strings.
int Unwrap(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"korunwrap", "-q"});
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream log;
  return KorUnwrapApp(log, log).Main(static_cast<int>(argv.size()), argv.data());
}

class KorViewerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so machines without the scripts
    // report a skip and not a failure.
    if (!std::filesystem::exists(KorViewerPage::DefaultScriptDirectory() + "/three.min.js"))
      GTEST_SKIP() << "three.js (libjs-three) is not installed";
    WriteText(dir_ / "quads.obj", kTwoQuads);
  }
  // Sorted so that a comparison with a whole list does not depend on the order in which the
  // directory is read.
  std::vector<std::string> Files() const {
    std::vector<std::string> files = dir_.Files();
    std::sort(files.begin(), files.end());
    return files;
  }
  ScratchDirectory dir_;
};

TEST_F(KorViewerRunTest, PageHoldsEveryChartAndTheModelWithItsTexture) {
  ASSERT_EQ(Unwrap({dir_ / "quads.obj", "-o", dir_ / "out/", "--view", dir_ / "out/quads.html"}), 0);
  const std::string page = ReadBytes(dir_ / "out/quads.html");
  // One description per chart.
  std::size_t faces = 0;
  // The search resumes one character after each match, so each occurrence is counted once and the
  // loop ends at the first miss.
  for (std::size_t at = page.find("\"face\":"); at != std::string::npos; at = page.find("\"face\":", at + 1)) ++faces;
  EXPECT_EQ(faces, 2u);
  EXPECT_NE(page.find("\"charts_count\":2"), std::string::npos);
  // Binary glTF ("glTF" in base64) and a PNG picture (its signature).
  EXPECT_NE(page.find("id=\"korvis-glb\">Z2xURg"), std::string::npos);
  // The eight signature bytes fill 64 of the 66 bits in these eleven characters. The other two are
  // the top bits of the first chunk's length, which are zero.
  EXPECT_NE(page.find("id=\"korvis-png\">iVBORw0KGgo"), std::string::npos);
  // Tied to a script that holds this revision: another one fails here even when it is inlined.
  EXPECT_NE(page.find("REVISION=\"111\""), std::string::npos) << "three.js is not inlined";
}

TEST_F(KorViewerRunTest, SeparateInputsGetAPageEach) {
  WriteText(dir_ / "other.obj", kTwoQuads);
  // With one view path for two inputs, each input's stem goes in before the extension: view.html
  // becomes view-quads.html and view-other.html.
  ASSERT_EQ(Unwrap({dir_ / "quads.obj", dir_ / "other.obj", "--separate", "-o", dir_ / "out/", "--view",
                    dir_ / "out/view.html"}),
            0);
  for (const char* page : {"out/view-quads.html", "out/view-other.html"})
    EXPECT_NE(ReadBytes(dir_ / page).find("korvis-glb"), std::string::npos) << page;
}

// Refused as wrong usage before any work, with nothing written.
TEST_F(KorViewerRunTest, PageThatCannotBeWrittenIsRefusedBeforeAnyWork) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"over the model", {"-o", dir_ / "quads.out.obj", "--view", dir_ / "quads.out.obj"}},
      {"over the input", {"-o", dir_ / "quads.out.obj", "--view", dir_ / "quads.obj"}},
      {"over the report", {"-o", dir_ / "m.obj", "--report", dir_ / "r.html", "--view", dir_ / "r.html"}},
      {"in a missing folder", {"-o", dir_ / "m.obj", "--view", dir_ / "missing/page.html"}},
      {"onto a folder", {"-o", dir_ / "m.obj", "--view", dir_.Path().string()}},
  };
  // The cases share one directory, so each relies on the one before having left nothing behind.
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), dir_ / "quads.obj");
    EXPECT_EQ(Unwrap(arguments), 2) << c.name;
    EXPECT_EQ(Files(), std::vector<std::string>{"quads.obj"}) << c.name;
    // The file list alone would not show an input overwritten in place, so its bytes are compared
    // too.
    EXPECT_EQ(ReadBytes(dir_ / "quads.obj"), kTwoQuads) << c.name;
  }
}

}  // namespace
