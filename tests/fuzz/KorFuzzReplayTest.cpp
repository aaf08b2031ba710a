// Every file under corpus/<target>/ (the seeds and the inputs of past
// findings) goes through the target's entry function again, each in a child
// process of its own: a crash or a hang then fails the test with the file's
// name instead of taking the whole run down, and the others still run.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/KorFuzzCheck.h"
#include "fuzz/KorFuzzTargets.h"

namespace {

// The fuzzers' watchdog (-timeout=10): an input that takes longer counts as
// a hang there, and so it does here.
constexpr unsigned kDeadlineSeconds = 10;

// Exit codes of the child, besides 0.
constexpr int kBrokenInvariant = 3;
constexpr int kEscapedException = 4;

struct FuzzTarget {
  const char* name;  // folder under the corpus
  int (*entry)(const std::uint8_t*, std::size_t);
};

std::ostream& operator<<(std::ostream& out, const FuzzTarget& target) { return out << target.name; }

[[noreturn]] void ExitWithFinding(const char* target, const std::string& message) {
  std::fprintf(stderr, "%s: invariant broken: %s\n", target, message.c_str());
  std::fflush(stderr);
  _exit(kBrokenInvariant);
}

std::vector<std::filesystem::path> InputsOf(const std::string& target) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = std::filesystem::path(KORVIS_FUZZ_CORPUS_DIR) / target;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs one input in a child; empty when it passed, otherwise what went wrong.
std::string Replay(const FuzzTarget& target, const std::vector<std::uint8_t>& bytes) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return std::string("fork failed: ") + std::strerror(errno);
  if (child == 0) {
    alarm(kDeadlineSeconds);
    KorFuzzSetFailureHandler(&ExitWithFinding);
    try {
      target.entry(bytes.data(), bytes.size());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "escaped exception: %s\n", error.what());
      std::fflush(stderr);
      _exit(kEscapedException);
    }
    // exit, not _exit: the leak check runs at exit.
    std::exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return std::string("waitpid failed: ") + std::strerror(errno);
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGALRM) return "hang: still running after " + std::to_string(kDeadlineSeconds) + " s";
    return std::string("crash: ") + strsignal(signal);
  }
  switch (WEXITSTATUS(status)) {
    case 0:
      return {};
    case kBrokenInvariant:
      return "broken invariant (message above)";
    case kEscapedException:
      return "escaped exception (message above)";
    default:
      return "exit code " + std::to_string(WEXITSTATUS(status)) + " (a sanitizer's report above)";
  }
}

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, EveryCorpusInput) {
  const std::vector<std::filesystem::path> files = InputsOf(GetParam().name);
  EXPECT_FALSE(files.empty()) << "no seeds under corpus/" << GetParam().name;
  for (const std::filesystem::path& file : files) {
    const std::string failure = Replay(GetParam(), ReadBytes(file));
    EXPECT_TRUE(failure.empty()) << file.string() << ": " << failure;
  }
}

const FuzzTarget kTargets[] = {
    {"topology", &KorFuzzTopology},
    {"packer", &KorFuzzPacker},
    {"param_operator", &KorFuzzParamOperator},
    {"unwrap", &KorFuzzUnwrap},
#ifdef KORVIS_FUZZ_HAVE_READER
    {"model_reader", &KorFuzzModelReader},
#endif
};

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace
