/*
 * Checks that output files reach their targets whole or not at all, first for a single file and
 * then for a set that is committed together. Each test works in its own scratch directory, and
 * most judge the outcome by the bytes at the target and by the list of files left, so a stray
 * temporary fails them just as wrong content does. Where a file or set must clean up after itself,
 * an inner block ends its lifetime before the checks look at the directory.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorAtomicFile.h"
#include "tools/io/KorOutputError.h"
#include "tools/io/KorOutputSet.h"

namespace {

using kortool_test::ReadBytes;
using kortool_test::ScratchDirectory;
using kortool_test::WriteText;

TEST(KorAtomicFileTest, CommitPutsTheWholeFileInPlaceAndNoTemporaryStays) {
  ScratchDirectory dir;
  {
    KorAtomicFile file(dir / "model.obj");
    file.Stream() << "v 0 0 0\n";
    EXPECT_FALSE(std::filesystem::exists(dir / "model.obj")) << "nothing at the target before the commit";
    file.Commit();
  }
  EXPECT_EQ(ReadBytes(dir / "model.obj"), "v 0 0 0\n");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"model.obj"});
}

TEST(KorAtomicFileTest, FileNotCommittedLeavesTheOldTargetAndNoTemporary) {
  ScratchDirectory dir;
  WriteText(dir / "model.obj", "old");
  {
    KorAtomicFile file(dir / "model.obj");
    file.Stream() << "half of a new";
  }
  EXPECT_EQ(ReadBytes(dir / "model.obj"), "old");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"model.obj"});
}

TEST(KorAtomicFileTest, CommittedFileIsReadableLikeAnyNewFile) {
  ScratchDirectory dir;
  KorAtomicFile file(dir / "a.txt");
  file.Commit();
  const auto permissions = std::filesystem::status(dir / "a.txt").permissions();
  // Only the owner's bits are checked, since the bits for group and others depend on the umask of
  // the run.
  EXPECT_NE(permissions & std::filesystem::perms::owner_read, std::filesystem::perms::none);
  EXPECT_NE(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

TEST(KorAtomicFileTest, MissingDirectoryIsAnOutputError) {
  ScratchDirectory dir;
  EXPECT_THROW(KorAtomicFile(dir / "no/such/dir/a.png"), KorOutputError);
  EXPECT_TRUE(dir.Files().empty());
}

TEST(KorAtomicFileDeathTest, InterruptedRunLeavesNoTemporary) {
  // Forked without a new start, so that the child writes into this scratch
  // directory.
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDirectory dir;
  // A process killed by a signal runs no destructors, so both temporaries can go only through the
  // signal handling. The child must also end by SIGINT itself: a handler that exited normally
  // would fail KilledBySignal.
  EXPECT_EXIT(
      {
        KorAtomicFile::RemoveTemporariesOnSignal();
        KorAtomicFile first(dir / "a.obj");
        KorAtomicFile second(dir / "a.png");
        first.Stream() << "half";
        std::raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(dir.Files().empty());
}

TEST(KorOutputSetTest, FailingCommitPutsTheFilesAlreadyInPlaceBack) {
  ScratchDirectory dir;
  WriteText(dir / "first.obj", "old first");
  {
    KorOutputSet outputs;
    // The order matters: new.mtl has no old file and must vanish again, first.obj has one that
    // must come back, and second.png comes last so that both are in place when it fails.
    outputs.Add(dir / "new.mtl").Stream() << "new";
    outputs.Add(dir / "first.obj").Stream() << "first";
    outputs.Add(dir / "second.png").Stream() << "second";
    // A directory in the way makes the last rename fail.
    std::filesystem::create_directories(dir.Path() / "second.png" / "occupied");
    EXPECT_THROW(outputs.CommitAll(), KorOutputError);
  }
  EXPECT_EQ(ReadBytes(dir / "first.obj"), "old first");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"first.obj"}) << "no new file, temporary or kept copy left";
}

TEST(KorOutputSetTest, SameTargetTwiceIsRefused) {
  ScratchDirectory dir;
  KorOutputSet outputs;
  outputs.Add(dir / "a.obj");
  EXPECT_THROW(outputs.Add(dir / "a.obj"), KorOutputError);
}

}  // namespace
