// An allocation failure anywhere in the tool's pipeline, reading to writing,
// ends the run with exit status 1 and leaves no output behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/support/AllocationFaults.h"
#include "tools/io/KorOutputSet.h"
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

// The temporary exists from mkstemp on: a failure at any allocation of
// adding, writing or committing an output leaves nothing but what was there.
TEST(KorUnwrapAllocationTest, OutputFailureAnywhereLeavesNoTemporary) {
  const fs::path scratch = fs::temp_directory_path() / ("korunwrap-alloc-out-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  std::ofstream(scratch / "b.obj") << "earlier";
  bool completed = false;
  for (std::size_t n = 1; !completed && n < 100'000; ++n) {
    bool fired = false;
    try {
      korvis_test::AllocationFault fault(n);
      KorOutputSet outputs;
      outputs.Add((scratch / "a.obj").string()).Stream() << "new a";
      outputs.Add((scratch / "b.obj").string()).Stream() << "new b";
      outputs.CommitAll();
      fired = fault.Fired();
    } catch (const std::bad_alloc&) {
      fired = true;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::ifstream in(scratch / "b.obj");
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!fired) {
      completed = true;
      EXPECT_EQ(names, (std::vector<std::string>{"a.obj", "b.obj"}));
      EXPECT_EQ(b, "new b");
      continue;
    }
    ASSERT_EQ(names, std::vector<std::string>{"b.obj"}) << "allocation " << n;
    ASSERT_EQ(b, "earlier") << "allocation " << n;
  }
  EXPECT_TRUE(completed);
  fs::remove_all(scratch);
}

}  // namespace
