#include "tools/io/KorAtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/io/KorOutputError.h"

namespace {

// The mode an ordinary new file gets under the process's umask; mkstemp
// alone would leave outputs readable by their owner only.
mode_t OrdinaryFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// The temporaries still open, for the signal handler: a fixed table of
// lock-free slots, since a handler may neither lock nor allocate.
constexpr int kSlots = 1024;
std::atomic<const char*> gTemporaries[kSlots];

int Register(const char* path) {
  for (int k = 0; k < kSlots; ++k) {
    const char* empty = nullptr;
    if (gTemporaries[k].compare_exchange_strong(empty, path)) return k;
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) gTemporaries[slot].store(nullptr);
  slot = -1;
}

extern "C" void RemoveTemporariesAndResignal(int signal) {
  for (auto& temporary : gTemporaries) {
    const char* path = temporary.load();
    if (path != nullptr) unlink(path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string TemporaryTemplate(const std::string& target) {
  const std::filesystem::path path(target);
  const std::filesystem::path directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  return (directory / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
}

}  // namespace

KorAtomicFile::KorAtomicFile(std::string targetPath) : targetPath_(std::move(targetPath)) {
  std::string pattern = TemporaryTemplate(targetPath_);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw KorOutputError(targetPath_, std::string("cannot create a file there: ") + std::strerror(errno));
  fchmod(fd, OrdinaryFileMode());
  close(fd);
  temporaryPath_ = name.data();
  slot_ = Register(temporaryPath_.c_str());
  stream_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    Unregister(slot_);
    std::remove(temporaryPath_.c_str());
    throw KorOutputError(targetPath_, "cannot open a temporary file beside it");
  }
}

KorAtomicFile::~KorAtomicFile() {
  Unregister(slot_);
  if (committed_) return;
  stream_.close();
  std::remove(temporaryPath_.c_str());
}

void KorAtomicFile::Commit() {
  stream_.flush();
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  if (!written || stream_.fail()) throw KorOutputError(targetPath_, "writing failed (disk full?)");
  if (std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0)
    throw KorOutputError(targetPath_, std::string("cannot be replaced: ") + std::strerror(errno));
  Unregister(slot_);
  committed_ = true;
}

void KorAtomicFile::RemoveTemporariesOnSignal() {
  struct sigaction action = {};
  action.sa_handler = &RemoveTemporariesAndResignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void KorAtomicFile::Retract() {
  if (!committed_) return;
  std::remove(targetPath_.c_str());
  committed_ = false;
  temporaryPath_.clear();
}
