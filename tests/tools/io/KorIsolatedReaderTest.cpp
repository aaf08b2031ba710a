// Third-party parsers run in a reader process of their own: whatever it does
// (crash, abort, hang, run out of memory, write garbage), the caller gets a
// KorInputError naming the file, soon, with no process left behind and its
// own clean-up untouched; when it succeeds, the model is the one the calling
// process would have read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorIsolatedReader.h"
#include "tools/io/KorModelReader.h"
#include "tools/io/KorReaderProcess.h"

namespace {

const std::string kBracket = std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step";
const std::string kBoltedPlate = std::string(KORVIS_SOURCE_DIR) + "/examples/bolted-plate.step";

// Sets an environment variable for the scope; the child inherits it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnvironment() { unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
};

// The message of the KorInputError that reading `path` throws ("" if none).
std::string ReadFailure(const std::string& path, const KorModelReadOptions& options) {
  try {
    KorModelReader(options).Read(path);
  } catch (const KorInputError& error) {
    return error.what();
  }
  return "";
}

// The process ids of `pid`'s children.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

bool AnyZombieBelow() {
  std::vector<pid_t> pending = ChildrenOf(getpid());
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    // Through the stream, not its buffer: a process reaped between the open
    // and the read fails the read (ESRCH), which the stream reports as an
    // empty line where the buffer would throw.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    const std::vector<pid_t> below = ChildrenOf(pid);
    pending.insert(pending.end(), below.begin(), below.end());
  }
  return false;
}

// No process below this one (the reader server and its workers) stays
// ended without being reaped. A worker that ran threads shows as a zombie
// for the moment its threads take to go.
bool NoChildLeft() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!AnyZombieBelow()) return true;
    usleep(10'000);
  }
  return false;
}

struct FaultCase {
  const char* name;
  const char* fault;  // KORUNWRAP_TEST_READER_FAULT
  // What the message says after the file's name; "" for out of memory.
  const char* message;
  bool needsMemoryLimit = false;
  // The reader's time limit. Faults that end the reader at once get room
  // for a slow start (a loaded machine, a sanitizer build), so that only
  // the hang is ever cut short by it.
  double seconds = 3.0;
};

std::string OutOfMemory() {
  return KorReaderProcess::LimitsMemory() ? "could not be read (out of memory: the reader exceeded 64 MB)"
                                          : "could not be read (out of memory)";
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class KorIsolatedReaderFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(KorIsolatedReaderFaultTest, BecomesAReadErrorNamingTheFile) {
  const FaultCase& c = GetParam();
  if (c.needsMemoryLimit && !KorReaderProcess::LimitsMemory()) GTEST_SKIP() << "no memory limit in this build";
  const ScopedEnvironment fault("KORUNWRAP_TEST_READER_FAULT", c.fault);
  KorModelReadOptions options;
  options.isolation.seconds = c.seconds;
  options.isolation.memoryMegabytes = 64;
  const auto start = std::chrono::steady_clock::now();
  const std::string message = ReadFailure(kBracket, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(message, kBracket + ": " + (*c.message != '\0' ? std::string(c.message) : OutOfMemory()));
  EXPECT_LT(seconds, 5.0);
  EXPECT_TRUE(NoChildLeft()) << "the child was not reaped";
}

const FaultCase kFaults[] = {
    {"Segfault", "crash", "could not be read (the reader crashed on it)"},
    {"Abort", "abort", "could not be read (the reader crashed on it)"},
    {"ExitWithoutAnswer", "exit", "could not be read (the reader crashed on it)"},
    {"Hang", "hang", "could not be read (the reader exceeded 1 s)", false, 1.0},
    {"AllocationFailure", "out-of-memory", ""},
    {"MemoryLimit", "exceed-memory", "", true},
    {"ThreadThatCouldNotStart", "terminate", ""},
    // Only a memory-limited build has the reader's own allocator, which
    // notices the failure.
    {"CrashAfterAnAllocationFailed", "crash-short-of-memory", "", true},
    {"HangAfterAnAllocationFailed", "hang-short-of-memory", "", true, 4.0},
    {"AnswerNamingAVertexThatDoesNotExist", "garble",
     "could not be read (the reader process sent a malformed answer: a triangle naming a vertex its face does not "
     "have)"},
    {"ProductTreeWithACycle", "garble-tree",
     "could not be read (the reader process sent a malformed answer: a product out of order)"},
    {"NameWithALineBreak", "garble-name",
     "could not be read (the reader process sent a malformed answer: a name the outputs cannot carry)"},
};

INSTANTIATE_TEST_SUITE_P(Faults, KorIsolatedReaderFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

void ExpectSameModel(const KorModel& a, const KorModel& b) {
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.stem, b.stem);
  EXPECT_EQ(a.warnings, b.warnings);
  ASSERT_EQ(a.timings.size(), b.timings.size());
  for (std::size_t k = 0; k < a.timings.size(); ++k) EXPECT_EQ(a.timings[k].stage, b.timings[k].stage);
  ASSERT_EQ(a.products.size(), b.products.size());
  for (std::size_t n = 0; n < a.products.size(); ++n) {
    EXPECT_EQ(a.products[n].name, b.products[n].name);
    EXPECT_EQ(a.products[n].parent, b.products[n].parent) << a.products[n].name;
    EXPECT_EQ(a.products[n].placement, b.products[n].placement) << a.products[n].name;
    EXPECT_EQ(a.products[n].part, b.products[n].part) << a.products[n].name;
  }
  ASSERT_EQ(a.faces.size(), b.faces.size());
  for (std::size_t f = 0; f < a.faces.size(); ++f) {
    const KorModelFace& p = a.faces[f];
    const KorModelFace& q = b.faces[f];
    EXPECT_EQ(p.name, q.name);
    EXPECT_EQ(p.planar, q.planar) << p.name;
    EXPECT_EQ(p.positions, q.positions) << p.name;
    EXPECT_EQ(p.normals, q.normals) << p.name;
    EXPECT_EQ(p.triangles, q.triangles) << p.name;
    EXPECT_EQ(p.uvs, q.uvs) << p.name;
    EXPECT_EQ(p.product, q.product) << p.name;
    EXPECT_EQ(p.partFace, q.partFace) << p.name;
    EXPECT_EQ(p.coloured, q.coloured) << p.name;
    EXPECT_EQ(p.colour, q.colour) << p.name;
  }
}

// Bit for bit what the calling process reads, for CAD and mesh files, with
// the stages reported in the caller.
TEST(KorIsolatedReaderTest, ChildReadsWhatTheCallerWouldRead) {
  kortool_test::ScratchDirectory dir;
  kortool_test::WriteText(dir / "two-parts.obj",
                          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
                          "g floor\nf 1 2 3\nf 1 3 4\ng wall\nf 1 2 6\nf 1 6 5\n");
  const pid_t caller = getpid();
  for (const std::string& path : {kBracket, kBoltedPlate, dir / "two-parts.obj"}) {
    KorModelReadOptions inProcess;
    inProcess.isolation.enabled = false;
    KorModelReadOptions isolated;
    std::vector<std::string> stages;
    isolated.cad.onStage = [&](const std::string& stage) {
      EXPECT_EQ(getpid(), caller);
      stages.push_back(stage);
    };
    ExpectSameModel(KorModelReader(isolated).Read(path), KorModelReader(inProcess).Read(path));
    if (path != dir / "two-parts.obj") {
      EXPECT_EQ(stages, (std::vector<std::string>{"reading", "tessellating"}));
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

// The face splitter runs in the caller, asked by the reader process: the
// same faces as in process, and what it throws reaches the caller as it is.
TEST(KorIsolatedReaderTest, SplitterRunsInTheCaller) {
  kortool_test::ScratchDirectory dir;
  const std::string path = dir / "strip.obj";
  kortool_test::WriteText(path,
                          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nf 1 2 3\nf 1 3 4\nf 2 5 6\nf 2 6 3\n");
  const pid_t caller = getpid();
  KorModelReadOptions options;
  options.mesh.split = KorMeshReadOptions::Split::SinglePartFiles;
  options.mesh.splitter = [caller](const KorMeshPart& part, const std::string&) {
    EXPECT_EQ(getpid(), caller);
    std::vector<int> faces(part.triangles.size() / 3);
    for (std::size_t t = 0; t < faces.size(); ++t) faces[t] = static_cast<int>(t / 2);
    return faces;
  };
  KorModelReadOptions inProcess = options;
  inProcess.isolation.enabled = false;
  const KorModel model = KorModelReader(options).Read(path);
  EXPECT_EQ(model.faces.size(), 2u);
  ExpectSameModel(model, KorModelReader(inProcess).Read(path));

  options.mesh.splitter = [](const KorMeshPart&, const std::string& file) -> std::vector<int> {
    throw KorInputError(file, "cannot be split into faces: refused");
  };
  EXPECT_EQ(ReadFailure(path, options), path + ": cannot be split into faces: refused");
  EXPECT_TRUE(NoChildLeft());
}

// Under any memory limit the bracket is read whole or refused for want of
// memory, exactly: the mesher's quiet failures never pass for a smaller
// model or a malformed file, and neither its dereferencing a failed
// allocation nor TBB waiting for a task it could not start passes for a
// crash or a hang.
TEST(KorIsolatedReaderTest, MemoryLimitGivesTheWholeModelOrOutOfMemory) {
  if (!KorReaderProcess::LimitsMemory()) GTEST_SKIP() << "no memory limit in this build";
  KorModelReadOptions unlimited;
  unlimited.isolation.enabled = false;
  const KorModel whole = KorModelReader(unlimited).Read(kBracket);
  for (const long long megabytes : {4, 8, 16, 24, 32, 48, 64, 96, 128, 256}) {
    KorModelReadOptions limited;
    limited.isolation.memoryMegabytes = megabytes;
    limited.isolation.seconds = 5.0;
    try {
      const KorModel model = KorModelReader(limited).Read(kBracket);
      ExpectSameModel(model, whole);
    } catch (const KorInputError& error) {
      EXPECT_EQ(std::string(error.what()), kBracket + ": could not be read (out of memory: the reader exceeded " +
                                               std::to_string(megabytes) + " MB)");
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

// A tighter limit of the user's (ulimit -v) stays in force, and running out
// under it is not blamed on the tool's own limit.
TEST(KorIsolatedReaderTest, UsersTighterLimitIsKept) {
  if (!KorReaderProcess::LimitsMemory()) GTEST_SKIP() << "no memory limit in this build";
  const ScopedEnvironment fault("KORUNWRAP_TEST_READER_FAULT", "out-of-memory");
  // In a process of its own, so that the limit does not stay on the tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 8ull << 30;
    setrlimit(RLIMIT_AS, &limit);
    KorModelReadOptions options;
    options.isolation.memoryMegabytes = 64 * 1024;
    const bool blamedRight = ReadFailure(kBracket, options) == kBracket + ": could not be read (out of memory)";
    _exit(blamedRight ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Set when the caller's own clean-up runs in a process that is not the
// caller.
std::string gMarker;
pid_t gCaller = 0;
extern "C" void MarkIfNotTheCaller(int) {
  if (getpid() != gCaller) close(open(gMarker.c_str(), O_CREAT | O_WRONLY, 0600));
  _exit(3);
}
extern "C" void MarkAtExitIfNotTheCaller() {
  if (getpid() != gCaller) close(open(gMarker.c_str(), O_CREAT | O_WRONLY, 0600));
}

// The caller's signal handlers and exit handlers remove the caller's
// temporaries; in the child they would remove files the caller still
// writes.
TEST(KorIsolatedReaderTest, ChildRunsNoneOfTheCallersCleanUp) {
  kortool_test::ScratchDirectory dir;
  gMarker = dir / "clean-up-ran";
  gCaller = getpid();
  struct sigaction action {};
  action.sa_handler = &MarkIfNotTheCaller;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGINT, &action, &previous);
  std::atexit(&MarkAtExitIfNotTheCaller);
  for (const char* fault : {"interrupt", "exit", "out-of-memory"}) {
    const ScopedEnvironment injected("KORUNWRAP_TEST_READER_FAULT", fault);
    EXPECT_NE(ReadFailure(kBracket, {}), "") << fault;
  }
  EXPECT_NE(KorModelReader().Read(kBracket).faces.size(), 0u);
  sigaction(SIGINT, &previous, nullptr);
  EXPECT_FALSE(std::filesystem::exists(gMarker));
}

TEST(KorIsolatedReaderTest, LimitsComeFromTheEnvironment) {
  const ScopedEnvironment fault("KORUNWRAP_TEST_READER_FAULT", "hang");
  {
    const ScopedEnvironment seconds("KORUNWRAP_READ_SECONDS", "0.5");
    EXPECT_EQ(ReadFailure(kBracket, {}), kBracket + ": could not be read (the reader exceeded 0.5 s)");
  }
  for (const char* bad : {"0", "-1", "abc", "1e999"}) {
    const ScopedEnvironment seconds("KORUNWRAP_READ_SECONDS", bad);
    EXPECT_THROW(KorModelReader().Read(kBracket), std::runtime_error) << bad;
  }
  for (const char* bad : {"0", "12MB"}) {
    const ScopedEnvironment megabytes("KORUNWRAP_READ_MEMORY_MB", bad);
    EXPECT_THROW(KorModelReader().Read(kBracket), std::runtime_error) << bad;
  }
  EXPECT_TRUE(NoChildLeft());
}

// Hostile STEP files that crash OpenCASCADE's reader in process.
TEST(KorIsolatedReaderTest, StepFilesThatCrashTheParserAreReadErrors) {
  kortool_test::ScratchDirectory dir;
  const std::string bracket = kortool_test::ReadBytes(kBracket);
  // A point where a direction is expected, at each of the first points of
  // the file: some are read, some crash the translator.
  std::vector<std::string> files;
  std::size_t at = 0;
  for (int k = 0; k < 12; ++k) {
    at = bracket.find("CARTESIAN_POINT", at + 1);
    ASSERT_NE(at, std::string::npos);
    std::string swapped = bracket;
    swapped.replace(at, std::strlen("CARTESIAN_POINT"), "DIRECTION");
    files.push_back(dir / ("direction-" + std::to_string(k) + ".step"));
    kortool_test::WriteText(files.back(), swapped);
  }
  // Lists nested deeper than the parser's stack holds.
  const std::size_t depth = 65581;
  files.push_back(dir / "deep.step");
  kortool_test::WriteText(files.back(),
                          "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n"
                          "#1 = CARTESIAN_POINT(''," +
                              std::string(depth, '(') + "0." + std::string(depth, ')') +
                              ");\nENDSEC;\nEND-ISO-10303-21;\n");
  for (const std::string& file : files) {
    try {
      const KorModel model = KorModelReader().Read(file);
      EXPECT_FALSE(model.faces.empty()) << file;
    } catch (const KorInputError& error) {
      // "FILE: ..." or, where the fault has a line, "FILE:LINE: ...".
      EXPECT_EQ(std::string(error.what()).rfind(file + ":", 0), 0u) << error.what();
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
