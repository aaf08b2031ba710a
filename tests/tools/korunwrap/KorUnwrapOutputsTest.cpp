// A run that cannot put its outputs in place leaves those of an earlier run
// exactly as they were: a disk that fills at any byte, a model file name
// taken by a folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/FillingDisk.h"
#include "tests/tools/KorToolTestFiles.h"
#include "tools/korunwrap/KorUnwrapApp.h"

namespace {

namespace fs = std::filesystem;
using kortool_test::FillingDisk;
using kortool_test::ReadBytes;
using kortool_test::ScratchDirectory;

std::map<std::string, std::string> Contents(const ScratchDirectory& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& file : dir.Files()) files[file] = ReadBytes(dir / file);
  return files;
}

struct ToolRun {
  int status = -1;
  std::string log;
};

ToolRun Unwrap(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"korunwrap"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream log;
  ToolRun run;
  run.status = KorUnwrapApp(log, log).Main(static_cast<int>(argv.size()), argv.data());
  run.log = log.str();
  return run;
}

class KorUnwrapOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(std::string(KORVIS_SOURCE_DIR) + "/examples/terrain-patch.obj", in / "mid.obj");
    ASSERT_EQ(Unwrap(Arguments("256")).status, 0);
    earlier = Contents(out);
    ASSERT_EQ(earlier.size(), 4u) << "mid.obj, mid.mtl, atlas.png, report.json";
  }

  std::vector<std::string> Arguments(const std::string& size) const {
    return {
        in / "mid.obj", "-o", out.Path().string() + "/", "--atlas", out / "atlas.png", "--report", out / "report.json",
        "--size",       size};
  }

  ScratchDirectory in, out;
  std::map<std::string, std::string> earlier;
};

TEST_F(KorUnwrapOutputsTest, FullDiskKeepsTheEarlierOutputsUnchanged) {
  // A larger re-run (its picture alone outgrows the earlier outputs): the
  // disk fills in each of its files in turn.
  long long total = 0;
  for (const auto& file : earlier) total += static_cast<long long>(file.second.size());
  for (const long long bytes : {0LL, 100LL, total / 4, total / 2, total}) {
    ToolRun run;
    {
      FillingDisk disk(bytes);
      run = Unwrap(Arguments("1024"));
    }
    EXPECT_EQ(run.status, 1) << bytes << " bytes free";
    EXPECT_NE(run.log.find("writing failed: No space left on device"), std::string::npos) << run.log;
    EXPECT_TRUE(Contents(out) == earlier) << bytes << " bytes free";
  }
}

TEST_F(KorUnwrapOutputsTest, FolderInTheWayKeepsTheEarlierOutputsUnchanged) {
  fs::remove(out / "mid.mtl");
  fs::create_directories(out.Path() / "mid.mtl" / "occupied");
  earlier.erase("mid.mtl");
  // Refused before any work (a folder that comes later fails the commit,
  // which puts everything back: KorOutputSetTest).
  const ToolRun run = Unwrap(Arguments("1024"));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.log.find("mid.mtl"), std::string::npos) << run.log;
  EXPECT_TRUE(Contents(out) == earlier);
}

}  // namespace
