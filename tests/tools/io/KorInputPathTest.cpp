// Every model path is checked before a reader opens it: what is not a
// regular file is refused by name, at once, never with a hang (a FIFO) or a
// filesystem_error (a link loop), whatever the extension says.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorInputPath.h"
#include "tools/io/KorModelReader.h"

namespace {

// One path that must be refused and the exact reason expected; the name also becomes the suffix of
// the test's name.
struct PathCase {
  const char* name;
  // In the scratch directory (MakeEntries), unless absolute or empty.
  const char* file;
  const char* reason;  // what the message says after the path
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

void MakeEntries(const kortool_test::ScratchDirectory& dir) {
  kortool_test::WriteText(dir / "cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  std::filesystem::create_directory(dir / "folder.obj");
  // Nothing ever writes to these pipes, so a plain open for reading would block forever; a reader
  // that skipped the check would hang the test.
  mkfifo((dir / "pipe.step").c_str(), 0600);
  mkfifo((dir / "pipe.obj").c_str(), 0600);
  // A symbolic link may be made before its target exists, which is what lets the two links point
  // at each other.
  std::filesystem::create_symlink(dir / "loop-b.obj", dir / "loop-a.obj");
  std::filesystem::create_symlink(dir / "loop-a.obj", dir / "loop-b.obj");
  // Leads into the same loop under a CAD extension, so that the check is also seen ahead of the
  // CAD reader.
  std::filesystem::create_symlink(dir / "loop-a.obj", dir / "loop.step");
  std::filesystem::create_symlink(dir / "gone.obj", dir / "dangling.obj");
  std::filesystem::create_symlink(dir / "cube.obj", dir / "link.obj");
}

class KorInputPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(KorInputPathTest, IsRefusedByName) {
  const PathCase& c = GetParam();
  kortool_test::ScratchDirectory dir;
  MakeEntries(dir);
  // Absolute paths are used as they are. The empty path must stay empty too, as joining it to the
  // directory would name the directory instead.
  const std::string path = c.file[0] == '/' || c.file[0] == '\0' ? std::string(c.file) : dir / c.file;
  // The refusal must read the same whether or not a separate reader process is used.
  for (const bool isolated : {true, false}) {
    KorModelReadOptions options;
    options.isolation.enabled = isolated;
    try {
      KorModelReader(options).Read(path);
      ADD_FAILURE() << path << " was read";
    } catch (const KorInputError& error) {
      // Compares the whole message, so any extra wording from a parser or the filesystem library
      // fails the case.
      EXPECT_EQ(std::string(error.what()), path + ": " + c.reason);
    }
  }
}

// For cube.obj/cube.obj the system reports that a path component is not a directory, a different
// error from a missing entry, yet the user is told the same thing.
const PathCase kPaths[] = {
    {"Missing", "absent.obj", "no such file"},
    {"MissingCad", "absent.step", "no such file"},
    {"MissingFolder", "nowhere/cube.obj", "no such file"},
    {"Directory", "folder.obj", "is not a regular file (a directory)"},
    {"FifoAsMesh", "pipe.obj", "is not a regular file (a FIFO)"},
    {"FifoAsCad", "pipe.step", "is not a regular file (a FIFO)"},
    {"SymbolicLinkLoop", "loop-a.obj", "is a loop of symbolic links"},
    {"SymbolicLinkLoopAsCad", "loop.step", "is a loop of symbolic links"},
    {"DanglingSymbolicLink", "dangling.obj", "is a symbolic link to a file that does not exist"},
    {"FileTakenForAFolder", "cube.obj/cube.obj", "no such file"},
    {"Device", "/dev/null", "is not a regular file (a device)"},
    {"Empty", "", "an empty path names no file"},
};

INSTANTIATE_TEST_SUITE_P(Paths, KorInputPathTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KorInputPathTest, RegularFilesAndLinksToThemPass) {
  kortool_test::ScratchDirectory dir;
  MakeEntries(dir);
  // Calls the check directly, so the result depends on the path alone and not on whether the
  // content parses.
  EXPECT_NO_THROW(KorInputPath::CheckRegularFile(dir / "cube.obj"));
  EXPECT_NO_THROW(KorInputPath::CheckRegularFile(dir / "link.obj"));
}

}  // namespace
