// Every regression input of every fuzz target goes through the target's
// entry function again; a broken invariant names the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/KorFuzzCheck.h"
#include "fuzz/KorFuzzTargets.h"

namespace {

// The fuzzers' watchdog (-timeout=10): an input that takes longer counts as
// a hang there, and so it does here.
constexpr double kDeadlineSeconds = 10.0;

struct FuzzTarget {
  const char* name;  // folder under the corpus
  int (*entry)(const std::uint8_t*, std::size_t);
};

std::ostream& operator<<(std::ostream& out, const FuzzTarget& target) { return out << target.name; }

class FuzzFinding : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowFinding(const char* target, const std::string& message) {
  throw FuzzFinding(std::string(target) + ": " + message);
}

// Installs the throwing handler for one test.
class FindingsThrow {
 public:
  FindingsThrow() : previous_(KorFuzzSetFailureHandler(&ThrowFinding)) {}
  ~FindingsThrow() { KorFuzzSetFailureHandler(previous_); }
  FindingsThrow(const FindingsThrow&) = delete;
  FindingsThrow& operator=(const FindingsThrow&) = delete;

 private:
  KorFuzzFailureHandler previous_;
};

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

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, EveryCorpusInput) {
  const FindingsThrow findingsThrow;
  const std::vector<std::filesystem::path> files = InputsOf(GetParam().name);
  EXPECT_FALSE(files.empty()) << "no seeds under corpus/" << GetParam().name;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    const auto start = std::chrono::steady_clock::now();
    try {
      GetParam().entry(bytes.data(), bytes.size());
    } catch (const FuzzFinding& finding) {
      ADD_FAILURE() << finding.what();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "escaped exception: " << error.what();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kDeadlineSeconds) << "a hang for the fuzzers";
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
