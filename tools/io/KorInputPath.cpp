/*
 * Makes sure that a path leads, through any symbolic links, to a regular file, and otherwise
 * throws a KorInputError that says what was found instead.
 */
#include "tools/io/KorInputPath.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/io/KorInputError.h"

namespace {

std::string KindOf(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory:
      return "is not a regular file (a directory)";
    case std::filesystem::file_type::fifo:
      return "is not a regular file (a FIFO)";
    case std::filesystem::file_type::socket:
      return "is not a regular file (a socket)";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "is not a regular file (a device)";
    default:
      return "is not a regular file";
  }
}

}  // namespace

void KorInputPath::CheckRegularFile(const std::string& path) {
  if (path.empty()) throw KorInputError(path, "an empty path names no file");
  // The error_code forms throughout: the throwing ones turn a symbolic link
  // loop into a filesystem_error that no reader expects.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // This comes before the test of `error`, which may be set for a missing file too and would then
  // hide the clearer message.
  if (status.type() == std::filesystem::file_type::not_found) {
    std::error_code linkError;
    // status() follows links, so a link to nothing looks just like a missing file;
    // symlink_status() looks at the link itself and tells them apart.
    const bool dangling = std::filesystem::is_symlink(std::filesystem::symlink_status(path, linkError));
    throw KorInputError(path, dangling ? "is a symbolic link to a file that does not exist" : "no such file");
  }
  if (error) {
    if (error.value() == ELOOP) throw KorInputError(path, "is a loop of symbolic links");
    throw KorInputError(path, "cannot be read: " + error.message());
  }
  // Only here is the type known to be real, with missing files and failed queries already dealt
  // with.
  if (status.type() != std::filesystem::file_type::regular) throw KorInputError(path, KindOf(status.type()));
}
