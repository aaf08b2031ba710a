/*
 * Writes output files through a temporary in the target's own directory and renames it into place,
 * alone or as a set. The constructor creates and registers the temporary, the caller fills the
 * stream, and Finish proves the bytes reached the disk before a commit renames. CommitTogether
 * records its progress per file in a CommitStep so that a failure can be undone in reverse. The
 * naming scheme is shared by TemporaryTemplate, which builds names, and ParseLeftOver, which takes
 * them apart when a later run clears what a killed one left; the two must change together.
 */
#include "tools/io/KorAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/io/KorOutputCalls.h"
#include "tools/io/KorOutputError.h"
#include "tools/io/KorOutputSignals.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMark = ".korunwrap-";
constexpr const char* kKeptSuffix = ".old";
// mkstemp demands that the template end in exactly six X characters, so this length is not free to
// change.
constexpr std::size_t kRandomLength = 6;

// The mode an ordinary new file gets under the process's umask; mkstemp
// alone would leave outputs readable by their owner only.
mode_t OrdinaryFileMode() {
  // The umask can only be read by setting it, so it is briefly 0 and then restored; the static
  // limits that to one time per process. A umask of 022 gives 0644.
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A bare file name has an empty parent path, which stands for the current directory.
fs::path DirectoryOf(const std::string& target) {
  const fs::path parent = fs::path(target).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// For target "/tmp/a.obj" and process 123 this gives "/tmp/.a.obj.korunwrap-123-XXXXXX". It must
// lie in the target's directory because rename cannot cross file systems.
std::string TemporaryTemplate(const std::string& target) {
  const std::string name = "." + fs::path(target).filename().string() + kMark + std::to_string(getpid()) + "-" +
                           std::string(kRandomLength, 'X');
  return (DirectoryOf(target) / name).string();
}

std::string Reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// What one file of a commit has done so far, for the roll-back.
struct CommitStep {
  bool kept = false;        // the previous target waits at the kept path
  bool movedAside = false;  // ... moved there, not linked (the target is missing meanwhile)
  bool renamed = false;     // the new file is at the target
};

// A temporary or kept target that a run left, as its name tells.
struct LeftOver {
  std::string target;  // file name of the target
  long pid = 0;
  bool kept = false;
};

// Takes ".a.obj.korunwrap-123-Ab3dE9.old" apart into target "a.obj", pid 123 and kept = true. On a
// false return leftOver may be partly filled and must not be used.
bool ParseLeftOver(const std::string& name, LeftOver& leftOver) {
  const std::size_t mark = name.rfind(kMark);
  // The last mark counts, since a target's own name may contain the same text. A mark before
  // position 2 would leave no target name.
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
  std::string rest = name.substr(mark + std::strlen(kMark));
  const std::size_t suffix = std::strlen(kKeptSuffix);
  leftOver.kept = rest.size() > suffix && rest.compare(rest.size() - suffix, suffix, kKeptSuffix) == 0;
  if (leftOver.kept) rest.resize(rest.size() - suffix);
  const std::size_t dash = rest.find('-');
  // At most nine digits are accepted for the pid, so the stol below cannot overflow even a 32-bit
  // long.
  if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() != dash + 1 + kRandomLength) return false;
  for (std::size_t k = 0; k < rest.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(rest[k]);
    if (k < dash ? !std::isdigit(c) : k > dash && !std::isalnum(c)) return false;
  }
  leftOver.pid = std::stol(rest.substr(0, dash));
  leftOver.target = name.substr(1, mark - 1);
  return true;
}

// Signal 0 delivers nothing and only tests for existence. Only ESRCH counts as gone: a process of
// another user gives EPERM and keeps its files.
bool ProcessGone(long pid) { return pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// lstat does not follow links, so a dangling symbolic link at the path still counts as present.
bool Missing(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// Makes the renames in a directory durable. Failures are ignored because the files are already in
// place by then.
void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// The initializers depend on the declaration order in the class: the kept path is built from the
// temporary path, and the stream from the buffer.
KorAtomicFile::KorAtomicFile(std::string targetPath)
    : targetPath_(std::move(targetPath)),
      temporaryPath_(TemporaryTemplate(targetPath_)),
      keptPath_(temporaryPath_ + kKeptSuffix),
      stream_(&buffer_) {
  // Everything that allocates is done: from here on nothing may throw
  // before the temporary is registered for removal.
  fd_ = mkstemp(temporaryPath_.data());
  if (fd_ < 0) throw KorOutputError(targetPath_, Reason("cannot create a file there", errno));
  // mkstemp has replaced the X characters, so the real name is copied over the front of the kept
  // path; its suffix stays and nothing is allocated.
  std::copy(temporaryPath_.begin(), temporaryPath_.end(), keptPath_.begin());
  fchmod(fd_, OrdinaryFileMode());
  slot_ = KorOutputSignals::AddTemporary(temporaryPath_.c_str());
  buffer_.Attach(fd_);
}

// The temporary stays registered until after the unlink, so a signal in between still finds it on
// record.
KorAtomicFile::~KorAtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(temporaryPath_.c_str());
  KorOutputSignals::RemoveTemporary(slot_);
}

// Repeating it after success does nothing. After a failure the descriptor is already -1, so
// another call throws again.
void KorAtomicFile::Finish() {
  if (finished_) return;
  stream_.flush();
  bool written = !buffer_.Failed() && !stream_.fail();
  int error = buffer_.Error();
  struct stat status;
  // A file that holds fewer bytes than were handed to it lost some.
  if (written && (fstat(fd_, &status) != 0 || status.st_size != buffer_.BytesWritten())) {
    written = false;
    error = EIO;
  }
  if (written && KorOutputCalls::Current().fsync(fd_) != 0) {
    written = false;
    error = errno;
  }
  // Cleared before closing, so the destructor cannot close the same number a second time even when
  // close reports an error.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw KorOutputError(targetPath_, error != 0 ? Reason("writing failed", error) : "writing failed");
  finished_ = true;
}

void KorAtomicFile::Commit() {
  Finish();
  if (KorOutputCalls::Current().rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0)
    throw KorOutputError(targetPath_, Reason("cannot be replaced", errno));
  committed_ = true;
  KorOutputSignals::RemoveTemporary(slot_);
}

void KorAtomicFile::CommitTogether(const std::vector<KorAtomicFile*>& files) {
  // All files are finished first, so a full disk shows up before any target has been touched.
  for (KorAtomicFile* file : files) file->Finish();
  std::vector<CommitStep> steps(files.size());
  std::vector<std::string> directories;
  for (const KorAtomicFile* file : files) directories.push_back(DirectoryOf(file->targetPath_).string());
  std::sort(directories.begin(), directories.end());
  directories.erase(std::unique(directories.begin(), directories.end()), directories.end());

  // No allocation from here until the set is in place or rolled back.
  const KorOutputCalls& calls = KorOutputCalls::Current();
  // On failure it returns false with errno set, and the step holds exactly what was done up to
  // then.
  const auto putInPlace = [&calls](const KorAtomicFile& file, CommitStep& step) {
    const char* target = file.targetPath_.c_str();
    struct stat status;
    if (lstat(target, &status) == 0) {
      // Without this check a directory at the target would be refused by link and then moved aside
      // by the rename.
      if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return false;
      }
      // A second link keeps the previous file while the target is never
      // missing; where links are refused it is moved aside instead.
      if (link(target, file.keptPath_.c_str()) == 0) {
        step.kept = true;
      } else if (calls.rename(target, file.keptPath_.c_str()) == 0) {
        step.kept = step.movedAside = true;
      } else {
        return false;
      }
    } else if (errno != ENOENT) {
      return false;
    }
    if (calls.rename(file.temporaryPath_.c_str(), target) != 0) return false;
    step.renamed = true;
    return true;
  };
  const auto rollBack = [&calls](const KorAtomicFile& file, const CommitStep& step) {
    const char* target = file.targetPath_.c_str();
    if (step.kept && (step.renamed || step.movedAside)) return calls.rename(file.keptPath_.c_str(), target) == 0;
    // The target and the kept path are two links to one file here, and POSIX rename between such
    // links does nothing, so the extra link is removed instead.
    if (step.kept) return unlink(file.keptPath_.c_str()) == 0;
    // With nothing kept there was no previous target, so undoing means deleting the new file, if
    // it got there.
    return !step.renamed || unlink(target) == 0;
  };

  KorOutputSignals::Hold hold;
  std::size_t failed = files.size();
  int error = 0;
  for (std::size_t k = 0; k < files.size() && failed == files.size(); ++k)
    if (!putInPlace(*files[k], steps[k])) {
      failed = k;
      // Saved at once, because the roll-back calls below may overwrite errno.
      error = errno;
    }
  if (failed == files.size()) {
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (steps[k].kept) unlink(files[k]->keptPath_.c_str());
      files[k]->committed_ = true;
      KorOutputSignals::RemoveTemporary(files[k]->slot_);
    }
    for (const std::string& directory : directories) SyncDirectory(directory);
    return;
  }
  const KorAtomicFile* unrestored = nullptr;
  // Starts at the failed file itself, which may have moved its old target aside already. With
  // failed = 2, k runs 2, 1, 0.
  for (std::size_t k = failed + 1; k-- > 0;)
    if (!rollBack(*files[k], steps[k])) unrestored = files[k];
  std::string reason = Reason("cannot be replaced", error);
  if (unrestored != nullptr)
    reason +=
        "; the previous " + unrestored->targetPath_ + " could not be put back and is kept as " + unrestored->keptPath_;
  throw KorOutputError(files[failed]->targetPath_, reason);
}

void KorAtomicFile::RemoveStaleTemporaries(const std::string& directory) {
  const std::string folder = directory.empty() ? "." : directory;
  // Not std::filesystem's iterator: it ends the program when memory runs out
  // inside its noexcept advance.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), &closedir);
  if (!listing) return;
  while (const dirent* entry = readdir(listing.get())) {
    LeftOver leftOver;
    const std::string name = entry->d_name;
    if (!ParseLeftOver(name, leftOver) || !ProcessGone(leftOver.pid)) continue;
    const std::string path = folder + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const std::string target = folder + "/" + leftOver.target;
    // A kept file whose target exists is only a spare copy and is deleted like any temporary.
    if (leftOver.kept && Missing(target))
      std::rename(path.c_str(), target.c_str());
    else
      unlink(path.c_str());
  }
}

void KorAtomicFile::RemoveTemporariesOnSignal() { KorOutputSignals::Install(); }
