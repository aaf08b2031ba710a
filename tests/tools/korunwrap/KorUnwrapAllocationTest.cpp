// An allocation failure anywhere in the tool's pipeline, reading to writing,
// ends the run with exit status 1 and leaves no output behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/support/AllocationFaults.h"
#include "tools/korunwrap/KorCommandLine.h"
#include "tools/korunwrap/KorUnwrapApp.h"

namespace {

namespace fs = std::filesystem;

// Two groups of two triangles each: two faces, two charts.
const char* const kModel =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
    "g left\nf 1 2 3\nf 1 3 4\n"
    "g right\nf 2 5 6\nf 2 6 3\n";

TEST(KorUnwrapAllocationTest, FailureAnywhereLeavesNoOutput) {
  const fs::path scratch = fs::temp_directory_path() / ("korunwrap-alloc-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::string input = (scratch / "model.obj").string();
  std::ofstream(input) << kModel;

  const fs::path out = scratch / "out";
  const std::string outDir = out.string() + "/";
  const std::string atlas = outDir + "atlas.png";
  const char* argv[] = {"korunwrap", input.c_str(), "-o", outDir.c_str(), "--atlas", atlas.c_str()};
  // The command-line library ends the process on an allocation failure
  // inside some of its noexcept functions, so faults start after parsing.
  const std::size_t before = korvis_test::AllocationCount();
  {
    KorCommandLine::Outcome parsed;
    parsed = KorCommandLine::Parse(6, argv);
  }
  const std::size_t parsing = korvis_test::AllocationCount() - before;

  bool completed = false;
  int failedRuns = 0;
  for (std::size_t n = parsing + 1; !completed && n < 50'000'000; n += 1 + (n - parsing) / 8) {
    fs::remove_all(out);
    std::ostringstream log;
    int status = -1;
    bool fired = false;
    {
      korvis_test::AllocationFault fault(n);
      KorUnwrapApp app(log, log);
      status = app.Main(6, argv);
      fired = fault.Fired();
    }
    // The model is parsed in a child process, whose faults this process does
    // not see fire: a failed run without one here failed there.
    if (!fired && status == 0) {
      completed = true;
      EXPECT_EQ(status, 0) << log.str();
      EXPECT_TRUE(fs::exists(out / "model.obj"));
      EXPECT_TRUE(fs::exists(out / "atlas.png"));
      continue;
    }
    ++failedRuns;
    if (status == 0) {
      // Memory ran out only after the outputs were in place.
      EXPECT_TRUE(fs::exists(out / "model.obj") && fs::exists(out / "atlas.png")) << "allocation " << n;
      continue;
    }
    ASSERT_EQ(status, 1) << "allocation " << n << ": " << log.str();
    const bool nothingLeft = !fs::exists(out) || fs::is_empty(out);
    ASSERT_TRUE(nothingLeft) << "allocation " << n << " left files in " << out;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failedRuns, 0);
  fs::remove_all(scratch);
}

}  // namespace
