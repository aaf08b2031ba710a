// A run's outputs go in place all together or not at all: a full disk, a
// refused rename or a signal in the middle of the commit leaves either the
// previous set exactly or the new set exactly.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/FillingDisk.h"
#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorAtomicFile.h"
#include "tools/io/KorCreatedDirectories.h"
#include "tools/io/KorOutputCalls.h"
#include "tools/io/KorOutputError.h"
#include "tools/io/KorOutputSet.h"
#include "tools/io/KorOutputSignals.h"

namespace {

using kortool_test::FillingDisk;
using kortool_test::ReadBytes;
using kortool_test::ScratchDirectory;
using kortool_test::WriteText;

// The host calls replaced for one test and put back after it.
class ReplacedCalls {
 public:
  // Current() gives access to the live table, so this copy has to be taken before a test replaces
  // a call in it.
  ReplacedCalls() : saved_(KorOutputCalls::Current()) {}
  ~ReplacedCalls() { KorOutputCalls::Current() = saved_; }
  ReplacedCalls(const ReplacedCalls&) = delete;
  ReplacedCalls& operator=(const ReplacedCalls&) = delete;

 private:
  KorOutputCalls saved_;
};

// Renames of which the `gRenameToStop`-th (1-based) fails or is preceded by
// `gSignal`.
int gRenames = 0;
int gRenameToStop = 0;
// Zero makes the chosen rename fail with EACCES; another value is raised as a signal just before
// that rename.
int gSignal = 0;

// A single call is affected: the counter runs on past gRenameToStop, so later renames, those of a
// roll-back included, reach std::rename. After a raised signal the rename still happens if the
// handler returns. The counter has to be reset before each commit under test.
int StoppingRename(const char* from, const char* to) {
  if (++gRenames == gRenameToStop) {
    if (gSignal == 0) {
      errno = EACCES;
      return -1;
    }
    std::raise(gSignal);
  }
  return std::rename(from, to);
}

// Three outputs of an earlier run, and what the next run writes over them
// and beside them.
const std::vector<std::pair<std::string, std::string>> kOld = {
    {"atlas.png", "old atlas"}, {"mid.obj", "old obj, refers to atlas.png"}, {"mid.mtl", "old mtl"}};
// report.json has no earlier version, so a roll-back must remove it as well as restore the other
// three.
const std::vector<std::pair<std::string, std::string>> kNew = {{"atlas.png", "new, larger atlas picture"},
                                                               {"mid.obj", "new obj"},
                                                               {"mid.mtl", "new mtl"},
                                                               {"report.json", "new report"}};

void WriteSet(const ScratchDirectory& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, text] : files) WriteText(dir / name, text);
}

void AddSet(const ScratchDirectory& dir, KorOutputSet& outputs) {
  for (const auto& [name, text] : kNew) outputs.Add(dir / name).Stream() << text;
}

// "old", "new" or what the directory holds instead.
std::string Holds(const ScratchDirectory& dir) {
  // The number of files has to match too, so a leftover temporary or kept copy makes the answer a
  // listing, neither "old" nor "new".
  const auto matches = [&dir](const std::vector<std::pair<std::string, std::string>>& files) {
    if (dir.Files().size() != files.size()) return false;
    for (const auto& [name, text] : files)
      if (!std::filesystem::exists(dir / name) || ReadBytes(dir / name) != text) return false;
    return true;
  };
  if (matches(kOld)) return "old";
  if (matches(kNew)) return "new";
  std::string listing;
  for (const std::string& file : dir.Files()) listing += file + ": " + ReadBytes(dir / file) + "; ";
  return listing;
}

long long NewBytes() {
  long long total = 0;
  for (const auto& file : kNew) total += static_cast<long long>(file.second.size());
  return total;
}

TEST(KorOutputSetTest, FullDiskAtAnyByteKeepsTheEarlierOutputs) {
  // The new texts add up to 25+7+7+10 = 49 bytes, so the limits run from 0 to 48 and the last
  // leaves the set one byte short.
  for (long long bytes = 0; bytes < NewBytes(); ++bytes) {
    ScratchDirectory dir;
    WriteSet(dir, kOld);
    FillingDisk disk(bytes);
    {
      KorOutputSet outputs;
      // Stands outside EXPECT_THROW: a write that already fails here must not throw, and the
      // failure has to show at CommitAll.
      AddSet(dir, outputs);
      EXPECT_THROW(outputs.CommitAll(), KorOutputError) << bytes << " bytes";
    }
    EXPECT_EQ(Holds(dir), "old") << "disk full after " << bytes << " bytes";
  }
}

TEST(KorOutputSetTest, RefusedRenameAtAnyStepPutsTheEarlierOutputsBack) {
  // Each file is one rename, and the roll-back renames the kept files back.
  for (int stop = 1; stop <= static_cast<int>(kNew.size()); ++stop) {
    ScratchDirectory dir;
    WriteSet(dir, kOld);
    ReplacedCalls replaced;
    KorOutputCalls::Current().rename = &StoppingRename;
    gRenames = 0;
    // With stop 4, three new files are already in place when the refusal comes, and all three must
    // go back.
    gRenameToStop = stop;
    gSignal = 0;
    {
      KorOutputSet outputs;
      AddSet(dir, outputs);
      EXPECT_THROW(outputs.CommitAll(), KorOutputError) << "rename " << stop;
    }
    EXPECT_EQ(Holds(dir), "old") << "rename " << stop << " refused";
  }
}

TEST(KorOutputSetTest, CommitOfTwoSetsIsOne) {
  ScratchDirectory dir;
  WriteSet(dir, kOld);
  {
    KorOutputSet models, report;
    models.Add(dir / "mid.obj").Stream() << "new obj";
    report.Add(dir / "report.json").Stream() << "new report";
    // A file cannot be renamed over a directory, and the entry inside keeps this one from being
    // empty. It is made after both outputs are added, so the failure comes in the commit.
    std::filesystem::create_directories(dir.Path() / "report.json" / "in the way");
    EXPECT_THROW(KorOutputSet::CommitTogether({&models, nullptr, &report}), KorOutputError);
  }
  std::filesystem::remove_all(dir.Path() / "report.json");
  EXPECT_EQ(Holds(dir), "old") << "the first set went back when the second failed";
}

TEST(KorOutputSetTest, CommitReplacesTheWholeSetAndLeavesNothingElse) {
  ScratchDirectory dir;
  WriteSet(dir, kOld);
  {
    KorOutputSet outputs;
    AddSet(dir, outputs);
    outputs.CommitAll();
  }
  EXPECT_EQ(Holds(dir), "new");
}

using KorOutputSetDeathTest = ::testing::Test;

// The signal comes just before each rename of the commit (the roll-back
// renames none): the process ends as the signal asks, after the set is
// complete.
TEST_F(KorOutputSetDeathTest, SignalBetweenRenamesEndsWithTheWholeNewSet) {
  // The fast style forks at the statement, so parent and child share this directory. The
  // threadsafe style would run the test again from its start in a new process, and the parent
  // would then check a directory the child had not used.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    for (int stop = 1; stop <= static_cast<int>(kNew.size()); ++stop) {
      ScratchDirectory dir;
      WriteSet(dir, kOld);
      // The handlers and the replaced rename exist in the child alone, so nothing needs restoring.
      // Reaching _Exit(0) means the signal did not end the process, which KilledBySignal reports
      // as a failure.
      EXPECT_EXIT(
          {
            KorOutputSignals::Install();
            KorOutputCalls::Current().rename = &StoppingRename;
            gRenames = 0;
            gRenameToStop = stop;
            gSignal = signal;
            KorOutputSet outputs;
            AddSet(dir, outputs);
            outputs.CommitAll();
            std::_Exit(0);
          },
          ::testing::KilledBySignal(signal), "");
      EXPECT_EQ(Holds(dir), "new") << "signal " << signal << " before rename " << stop;
    }
}

TEST_F(KorOutputSetDeathTest, SignalWhileWritingRemovesTemporariesAndTheCreatedFolder) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchDirectory dir;
    WriteSet(dir, kOld);
    // No commit has begun, so the signal must undo everything: the temporaries of five outputs and
    // the folders made for the run.
    EXPECT_EXIT(
        {
          KorOutputSignals::Install();
          KorCreatedDirectories created(dir / "made/for/the run");
          KorOutputSet outputs;
          AddSet(dir, outputs);
          outputs.Add(dir / "made/for/the run/model.obj").Stream() << "half";
          std::raise(signal);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(Holds(dir), "old") << "signal " << signal;
    // The topmost of the three nested folders, so its absence covers the inner ones.
    EXPECT_FALSE(std::filesystem::exists(dir / "made")) << "signal " << signal;
  }
}

TEST_F(KorOutputSetDeathTest, TerminateRemovesTemporaries) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDirectory dir;
  WriteSet(dir, kOld);
  // The cleaning must not replace the abort: the process still has to die of SIGABRT.
  EXPECT_EXIT(
      {
        KorOutputSignals::Install();
        KorOutputSet outputs;
        AddSet(dir, outputs);
        std::terminate();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(Holds(dir), "old");
}

// A pid that no process has: one of a child that has ended.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) std::_Exit(0);
  // Until it is waited for, the ended child is a zombie that still holds its pid.
  waitpid(child, nullptr, 0);
  return child;
}

TEST(KorOutputSetTest, NextRunRemovesWhatKilledRunsLeftAndOnlyThat) {
  ScratchDirectory dir;
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(getppid());
  WriteText(dir / "b.obj", "b");
  // The pattern is a dot, the output's name, ".korunwrap-", a pid and six characters, with ".old"
  // added for the kept copy of an earlier output.
  WriteText(dir / ("." + std::string("a.obj.korunwrap-") + gone + "-Ab12Cd"), "temporary of a killed run");
  // b.obj exists, so its kept copy is surplus and goes; c.obj is missing, so its kept copy below
  // is renamed back into place.
  WriteText(dir / (".b.obj.korunwrap-" + gone + "-Ab12Cd.old"), "kept b, b is in place");
  WriteText(dir / (".c.obj.korunwrap-" + gone + "-Ab12Cd.old"), "kept c, c is missing");
  WriteText(dir / (".d.obj.korunwrap-" + alive + "-Ab12Cd"), "temporary of a running run");
  WriteText(dir / ".e.obj.tmp-Ab12Cd", "someone else's");
  // Four characters at the end where the pattern has six, so the file stays although its pid is
  // gone.
  WriteText(dir / (".f.obj.korunwrap-" + gone + "-Ab12"), "not quite our name");
  {
    KorOutputSet outputs;
    // The cleaning needs no commit. new.obj is never committed, so neither it nor a temporary for
    // it may appear in the list below.
    outputs.Add(dir / "new.obj");
  }
  std::vector<std::string> files = dir.Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".d.obj.korunwrap-" + alive + "-Ab12Cd", ".e.obj.tmp-Ab12Cd",
                                             ".f.obj.korunwrap-" + gone + "-Ab12", "b.obj", "c.obj"}));
  EXPECT_EQ(ReadBytes(dir / "b.obj"), "b");
  EXPECT_EQ(ReadBytes(dir / "c.obj"), "kept c, c is missing");
}

}  // namespace
