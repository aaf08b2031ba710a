// Allocation failure at each allocation point of the tool's main paths, each
// point in a child process of its own: the run ends with status 0 and the
// same outputs as without the failure, or with status 1 and nothing left
// behind (no output, no temporary, no created folder); never an abort, a
// crash or a hang, whichever library asked for the allocation. CI samples
// the points; KORVIS_ALLOCATION_SWEEP=full (scripts/allocation-sweep) takes
// every one, KORVIS_ALLOCATION_SWEEP=<k> k of them,
// KORVIS_ALLOCATION_POINT=<n> the n-th alone (to debug it);
// KORVIS_ALLOCATION_SHARD=<i>/<n> takes the i-th of n shares of the points.

#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AllocationFaults.h"
#include "tests/tools/KorToolTestFiles.h"
#include "tools/korunwrap/KorCommandLine.h"
#include "tools/korunwrap/KorUnwrapApp.h"

namespace {

namespace fs = std::filesystem;
using kortool_test::ReadBytes;
using kortool_test::ScratchDirectory;
using kortool_test::WriteText;

struct SweepPath {
  const char* name;
  // "{in}" and "{out}" stand for the input and output directories, "{src}"
  // for the source tree. "{out}/made/" is a folder the run creates.
  std::vector<std::string> arguments;
  // Points CI samples; 0 leaves the path to the full sweep.
  std::size_t sampledPoints;
};

// The model readers run in a child process of their own (an executable the
// faults do not reach): these paths sweep what the tool does with a model
// once it is read. Each point costs a reader process, hence few in CI.
const SweepPath kPaths[] = {
    {"ObjWithPicture", {"{in}/groups.obj", "-o", "{out}/made/", "--atlas", "{out}/made/atlas.png"}, 15},
    {"SplitterDensePackerGlbReport",
     {"{in}/single.obj", "-o", "{out}/m.glb", "--packer", "dense", "--atlas", "{out}/atlas.png", "--report",
      "{out}/report.json"},
     15},
    {"GltfSvgReport",
     {"{in}/groups.obj", "-o", "{out}/m.gltf", "--atlas", "{out}/a.svg", "--report", "{out}/r.json"},
     10},
    {"Step", {"{src}/examples/bracket.step", "-o", "{out}/made/"}, 8},
};

void PrintTo(const SweepPath& path, std::ostream* os) { *os << path.name; }

// Two parts of two triangles each, and one part a splitter cuts into faces.
void WriteInputs(const ScratchDirectory& in) {
  WriteText(in / "groups.obj",
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
            "g left\nf 1 2 3\nf 1 3 4\ng right\nf 2 5 6\nf 2 6 3\n");
  std::ostringstream single;
  for (int k = 0; k < 4; ++k) single << "v " << k % 2 << ' ' << k / 2 << " 0\n";
  for (int k = 0; k < 4; ++k) single << "v " << k % 2 << " 0 " << 1 + k / 2 << "\n";
  single << "f 1 2 4\nf 1 4 3\nf 1 5 6\nf 1 6 2\nf 5 7 8\nf 5 8 6\n";
  WriteText(in / "single.obj", single.str());
}

std::vector<std::string> Arguments(const SweepPath& path, const ScratchDirectory& in, const fs::path& out) {
  std::vector<std::string> arguments = {"korunwrap"};
  for (std::string argument : path.arguments) {
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"{in}", in.Path().string()}, {"{out}", out.string()}, {"{src}", KORVIS_SOURCE_DIR}})
      for (std::size_t at = argument.find(key); at != std::string::npos; at = argument.find(key))
        argument.replace(at, key.size(), value);
    arguments.push_back(argument);
  }
  return arguments;
}

// What a child reports back through its pipe, before its log.
struct ChildReport {
  int status = -1;
  bool fired = false;
  std::size_t parsing = 0;      // allocations of a parse of the command line
  std::size_t allocations = 0;  // allocations of the whole run
};

struct ChildRun {
  ChildReport report;
  std::vector<void*> failedFrom;  // the failing allocation's stack, from its caller on
  bool exited = false;
  int signal = 0;
  int exitCode = -1;  // of the child itself
  std::string log;    // the tool's messages, or the backtrace of a crash
};

int gReportFd = -1;

extern "C" void WriteBacktrace(int signal) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  const char* title = "\ncrashed; backtrace:\n";
  if (write(gReportFd, title, std::strlen(title)) < 0) _exit(125);
  backtrace_symbols_fd(frames, count, gReportFd);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

[[noreturn]] void RunChild(const std::vector<std::string>& arguments, std::size_t failAt, int fd, int traceFd) {
  gReportFd = fd;
  korvis_test::TraceFailureTo(traceFd);
  void* warm[1];
  backtrace(warm, 1);  // loads what backtrace needs while memory is there
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, &WriteBacktrace);
  alarm(120);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  const int argc = static_cast<int>(argv.size());
  ChildReport report;
  {
    // The command-line library ends the process on an allocation failure
    // inside some of its noexcept functions: faults start after its parse,
    // which a first parse here warms up.
    KorCommandLine::Parse(argc, argv.data());
    const std::size_t before = korvis_test::AllocationCount();
    KorCommandLine::Parse(argc, argv.data());
    report.parsing = korvis_test::AllocationCount() - before;
  }
  std::ostringstream log;
  log << std::string(4096, ' ');  // room, so that the log itself rarely allocates
  log.seekp(0);
  try {
    KorUnwrapApp app(log, log);
    const std::size_t before = korvis_test::AllocationCount();
    korvis_test::FailAllocationAfter(failAt == 0 ? 0 : report.parsing + failAt);
    report.status = app.Main(argc, argv.data());
    report.fired = korvis_test::AllocationFaultFired();
    korvis_test::FailAllocationAfter(0);
    report.allocations = korvis_test::AllocationCount() - before;
  } catch (...) {
    korvis_test::FailAllocationAfter(0);
    const char* text = "\nan exception left Main\n";
    if (write(fd, text, std::strlen(text)) < 0) _exit(126);
    _exit(124);
  }
  const std::string text = log.str().substr(0, static_cast<std::size_t>(log.tellp()));
  if (write(fd, &report, sizeof report) != sizeof report || write(fd, text.data(), text.size()) < 0) _exit(126);
  _exit(0);
}

// `failAt`: the allocation after the parse that fails (1-based), 0 for none.
ChildRun RunChildAt(const std::vector<std::string>& arguments, std::size_t failAt) {
  int fds[2], traceFds[2];
  if (pipe(fds) != 0 || pipe(traceFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    close(traceFds[0]);
    RunChild(arguments, failAt, fds[1], traceFds[1]);
  }
  close(fds[1]);
  close(traceFds[1]);
  std::string bytes;
  char chunk[4096];
  for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildRun run;
  // Fewer than a pipe's buffer of bytes: read once the child is gone.
  int count = 0;
  if (read(traceFds[0], &count, sizeof count) == sizeof count && count > 0 && count <= 64) {
    run.failedFrom.resize(static_cast<std::size_t>(count));
    const auto size = static_cast<ssize_t>(sizeof(void*) * run.failedFrom.size());
    if (read(traceFds[0], run.failedFrom.data(), static_cast<std::size_t>(size)) != size) run.failedFrom.clear();
  }
  close(traceFds[0]);
  run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0 && bytes.size() >= sizeof(ChildReport);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (run.exited) {
    std::memcpy(&run.report, bytes.data(), sizeof(ChildReport));
    run.log = bytes.substr(sizeof(ChildReport));
  } else {
    run.log = bytes.size() >= sizeof(ChildReport) ? bytes.substr(sizeof(ChildReport)) : bytes;
  }
  return run;
}

// The library that asked for the failing allocation: the first frame of its
// stack outside the C and C++ runtimes. The child is a fork, so its
// addresses are ours.
std::string Requester(const std::vector<void*>& frames) {
  for (void* frame : frames) {
    Dl_info info;
    if (dladdr(frame, &info) == 0 || info.dli_fname == nullptr) return "?";
    const std::string library = fs::path(info.dli_fname).filename().string();
    bool runtime = false;
    for (const char* name : {"libc.so", "libstdc++", "libgcc_s", "libm.so"})
      runtime = runtime || library.rfind(name, 0) == 0;
    if (!runtime) return library;
  }
  return "?";
}

// Every file below `dir` and its bytes; a report without its timings.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes = ReadBytes(entry.path().string());
    if (entry.path().extension() == ".json") {
      nlohmann::ordered_json report = nlohmann::ordered_json::parse(bytes);
      for (auto& atlas : report["atlases"]) {
        atlas.erase("timings");
        for (auto& input : atlas["inputs"]) input.erase("timings");
      }
      bytes = report.dump();
    }
    files[entry.path().lexically_relative(dir).string()] = bytes;
  }
  return files;
}

std::vector<std::size_t> Points(std::size_t total, std::size_t sampled) {
  const char* sweep = std::getenv("KORVIS_ALLOCATION_SWEEP");
  if (sweep != nullptr && std::string(sweep) == "full") sampled = total;
  if (sweep != nullptr && std::atol(sweep) > 0) sampled = static_cast<std::size_t>(std::atol(sweep));
  // KORVIS_ALLOCATION_SHARD=i/n: the i-th of n interleaved shares.
  std::size_t shard = 0, shards = 1;
  if (const char* share = std::getenv("KORVIS_ALLOCATION_SHARD")) {
    shard = static_cast<std::size_t>(std::atol(share));
    if (const char* slash = std::strchr(share, '/')) shards = std::max<long>(1, std::atol(slash + 1));
  }
  std::vector<std::size_t> points;
  sampled = std::min(sampled, total);
  // Spread over the whole run, from the first allocation to the last.
  for (std::size_t k = shard; k < sampled; k += shards)
    points.push_back(1 + (sampled == 1 ? 0 : k * (total - 1) / (sampled - 1)));
  return points;
}

class KorUnwrapAllocationSweepTest : public ::testing::TestWithParam<SweepPath> {};

TEST_P(KorUnwrapAllocationSweepTest, FailureAtAnyPointIsCleanOrHarmless) {
  ScratchDirectory in, out;
  WriteInputs(in);
  const fs::path outputs = out.Path() / "run";
  const std::vector<std::string> arguments = Arguments(GetParam(), in, outputs);
  const char* sweep = std::getenv("KORVIS_ALLOCATION_SWEEP");
  if (GetParam().sampledPoints == 0 && sweep == nullptr && std::getenv("KORVIS_ALLOCATION_POINT") == nullptr)
    GTEST_SKIP() << "left to scripts/allocation-sweep";
  fs::create_directories(outputs);

  if (const char* point = std::getenv("KORVIS_ALLOCATION_POINT")) {
    // One point alone, the only child (for a debugger that follows it).
    const ChildRun run = RunChildAt(arguments, static_cast<std::size_t>(std::atol(point)));
    EXPECT_TRUE(run.exited) << "signal " << run.signal << ", status " << run.exitCode << run.log;
    EXPECT_LE(run.report.status, 1) << run.log;
    return;
  }
  const ChildRun reference = RunChildAt(arguments, 0);
  ASSERT_TRUE(reference.exited && reference.report.status == 0) << reference.log;
  const std::map<std::string, std::string> expected = Contents(outputs);
  ASSERT_FALSE(expected.empty());
  const std::size_t total = reference.report.allocations - reference.report.parsing;

  // Every point is tried; the first few findings are told in full.
  int failures = 0;
  std::vector<std::string> findings;
  for (const std::size_t point : Points(total, GetParam().sampledPoints)) {
    fs::remove_all(outputs);
    fs::create_directories(outputs);
    const ChildRun run = RunChildAt(arguments, point);
    const std::string where = "allocation " + std::to_string(point) + " of " + std::to_string(total) + ": ";
    std::string finding;
    if (!run.exited) {
      finding = "the child ended by signal " + std::to_string(run.signal) + " or with status " +
                std::to_string(run.exitCode) + run.log;
    } else if (!run.report.fired) {
      continue;
    } else if (run.report.status == 0) {
      if (Contents(outputs) != expected) finding = "succeeded with other outputs";
    } else {
      ++failures;
      if (run.report.status != 1) finding = "status " + std::to_string(run.report.status) + "; " + run.log;
      if (!Contents(outputs).empty() || fs::exists(outputs / "made")) finding = "left files; " + run.log;
    }
    if (finding.empty()) continue;
    const std::string requester = Requester(run.failedFrom);
    std::string stack;
    if (char** symbols = backtrace_symbols(run.failedFrom.data(), static_cast<int>(run.failedFrom.size()))) {
      for (std::size_t k = 0; k < run.failedFrom.size(); ++k) stack += std::string("\n  ") + symbols[k];
      std::free(symbols);
    }
    findings.push_back(where + "(allocation asked for by " + requester + ") " + finding +
                       "\nthe failing allocation's stack:" + stack);
  }
  std::string told;
  for (std::size_t k = 0; k < std::min<std::size_t>(findings.size(), 3); ++k) told += findings[k] + "\n";
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings, the first:\n" << told;
  if (std::getenv("KORVIS_ALLOCATION_SHARD") == nullptr) {
    EXPECT_GT(failures, 0) << "no allocation failure made the run fail";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, KorUnwrapAllocationSweepTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<SweepPath>& info) { return std::string(info.param.name); });

}  // namespace
