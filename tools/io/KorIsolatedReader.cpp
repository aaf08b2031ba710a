#include "tools/io/KorIsolatedReader.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/io/KorInputError.h"
#include "tools/io/KorReaderChannel.h"
#include "tools/io/KorReaderProcess.h"

extern char** environ;

// The framing carries every field of a face and a model; one added to them
// must be added to KorReaderChannel too, or the reader process would drop it.
static_assert(sizeof(KorModelFace) == sizeof(std::string) + 4 * sizeof(std::vector<float>) + sizeof(void*),
              "KorModelFace changed: carry the new field through KorReaderChannel");
static_assert(sizeof(KorModel) == 2 * sizeof(std::string) + 3 * sizeof(std::vector<float>),
              "KorModel changed: carry the new field through KorReaderChannel");

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kMegabyte = 1024 * 1024;

double EnvironmentSeconds() {
  const char* text = std::getenv("KORUNWRAP_READ_SECONDS");
  if (text == nullptr || *text == '\0') return KorIsolationOptions::kDefaultSeconds;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end != '\0' || !(seconds > 0.0) || !std::isfinite(seconds))
    throw std::runtime_error(std::string("KORUNWRAP_READ_SECONDS must be a positive number of seconds, not '") + text +
                             "'");
  return seconds;
}

long long EnvironmentMegabytes(long long otherwise) {
  const char* text = std::getenv("KORUNWRAP_READ_MEMORY_MB");
  if (text == nullptr || *text == '\0') return otherwise;
  char* end = nullptr;
  errno = 0;
  const long long megabytes = std::strtoll(text, &end, 10);
  if (*end != '\0' || megabytes <= 0 || errno == ERANGE)
    throw std::runtime_error(std::string("KORUNWRAP_READ_MEMORY_MB must be a positive number of megabytes, not '") +
                             text + "'");
  return megabytes;
}

struct Limits {
  double seconds = 0.0;
  long long memoryMegabytes = 0;  // 0: none applied
};

Limits Resolve(const KorIsolationOptions& options, const std::string& path) {
  Limits limits;
  limits.seconds = options.seconds > 0.0 ? options.seconds : EnvironmentSeconds();
  struct stat file {};
  const long long size = stat(path.c_str(), &file) == 0 ? static_cast<long long>(file.st_size) : 0;
  const long long threads = std::max(1u, std::thread::hardware_concurrency());
  const long long budget = KorIsolationOptions::kMemoryFloorMegabytes +
                           KorIsolationOptions::kMemoryPerThreadMegabytes * threads +
                           KorIsolationOptions::kMemoryPerFileByte * size / kMegabyte;
  limits.memoryMegabytes = options.memoryMegabytes > 0 ? options.memoryMegabytes : EnvironmentMegabytes(budget);
  if (!KorReaderProcess::LimitsMemory()) limits.memoryMegabytes = 0;
  return limits;
}

// A descriptor closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Moves the descriptor above the ones the reader process is given, so
  // that placing one there cannot overwrite the other.
  void Raise() {
    const int raised = fcntl(fd_, F_DUPFD_CLOEXEC, 10);
    if (raised < 0) return;
    Reset();
    fd_ = raised;
  }

 private:
  int fd_;
};

// The reader process: killed unless it has ended, and reaped, however the
// caller leaves.
class ReaderProcess {
 public:
  explicit ReaderProcess(pid_t pid) : pid_(pid) {}
  ~ReaderProcess() { Stop(); }
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  // Whatever the answer, the process has nothing left to do: one that
  // closed its pipe and lives on, or answered and lingers, is not waited for.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

class SpawnSettings {
 public:
  SpawnSettings(int answerFd, int requestFd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, answerFd, KorReaderProcess::kAnswerFd);
    posix_spawn_file_actions_adddup2(&actions_, requestFd, KorReaderProcess::kRequestFd);
    posix_spawnattr_init(&attributes_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

[[noreturn]] void ThrowFailure(const std::string& path, const KorReaderChannel::Answer& answer, const Limits& limits) {
  switch (answer.failure) {
    case KorReaderChannel::Failure::InputError: {
      const std::string& named = answer.path.empty() ? path : answer.path;
      if (answer.line > 0) throw KorInputError(named, answer.line, answer.message);
      throw KorInputError(named, answer.message);
    }
    case KorReaderChannel::Failure::OutOfMemory:
      if (limits.memoryMegabytes > 0 && answer.message == KorReaderChannel::kOwnLimit)
        throw KorInputError(path, "could not be read (out of memory: the reader exceeded " +
                                      std::to_string(limits.memoryMegabytes) + " MB)");
      throw KorInputError(path, "could not be read (out of memory)");
    case KorReaderChannel::Failure::Other:
      break;
  }
  throw std::runtime_error(answer.message);
}

[[noreturn]] void ThrowUnstarted(const std::string& path, const std::string& why) {
  throw KorInputError(path, "could not be read (no reader process: " + why + ")");
}

}  // namespace

KorIsolatedReader::KorIsolatedReader(KorModelReadOptions options) : options_(std::move(options)) {}

std::string KorIsolatedReader::ReaderExecutable() {
  const char* chosen = std::getenv("KORUNWRAP_READER");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = self.parent_path() / "korunwrap-reader";
    if (std::filesystem::is_regular_file(beside, error)) return beside.string();
  }
#ifdef KORUNWRAP_READER_BUILD_PATH
  if (std::filesystem::is_regular_file(KORUNWRAP_READER_BUILD_PATH, error)) return KORUNWRAP_READER_BUILD_PATH;
#endif
  return "";
}

KorModel KorIsolatedReader::Read(const std::string& path) const {
  const Limits limits = Resolve(options_.isolation, path);
  const std::string executable = ReaderExecutable();
  if (executable.empty()) ThrowUnstarted(path, "korunwrap-reader is not installed beside the tool");

  int answerPipe[2];
  if (pipe2(answerPipe, O_CLOEXEC) != 0) ThrowUnstarted(path, std::strerror(errno));
  Descriptor answerIn(answerPipe[0]), answerOut(answerPipe[1]);
  // A socket, so that writing to a reader that has gone fails rather than
  // raising SIGPIPE here.
  int requestPair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requestPair) != 0) ThrowUnstarted(path, std::strerror(errno));
  Descriptor requestOut(requestPair[0]), requestIn(requestPair[1]);
  answerOut.Raise();
  requestIn.Raise();

  const std::string parent = std::to_string(getpid());
  const std::string memory = std::to_string(limits.memoryMegabytes);
  std::vector<char*> arguments = {const_cast<char*>(executable.c_str()), const_cast<char*>(parent.c_str()),
                                  const_cast<char*>(memory.c_str()), nullptr};
  pid_t pid = -1;
  const SpawnSettings settings(answerOut.Get(), requestIn.Get());
  const int spawned =
      posix_spawn(&pid, executable.c_str(), settings.Actions(), settings.Attributes(), arguments.data(), environ);
  if (spawned != 0) {
    if (spawned == ENOMEM || spawned == EAGAIN) throw KorInputError(path, "could not be read (out of memory)");
    ThrowUnstarted(path, executable + ": " + std::strerror(spawned));
  }
  ReaderProcess reader(pid);
  answerOut.Reset();
  requestIn.Reset();

  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.seconds));
  KorReaderChannel::Answer answer;
  if (KorReaderChannel::SendRequest(requestOut.Get(), path, options_)) {
    KorReaderChannel::Handlers handlers;
    handlers.onStage = options_.cad.onStage;
    if (options_.mesh.splitter)
      handlers.split = [this, &path](const KorMeshPart& part) { return options_.mesh.splitter(part, path); };
    answer = KorReaderChannel::Receive(answerIn.Get(), requestOut.Get(), deadline, handlers);
  }
  reader.Stop();
  using Kind = KorReaderChannel::Answer::Kind;
  switch (answer.kind) {
    case Kind::Model:
      return std::move(answer.model);
    case Kind::Failed:
      ThrowFailure(path, answer, limits);
    case Kind::TimedOut:
      throw KorInputError(path, "could not be read (the reader exceeded " + Seconds(limits.seconds) + " s)");
    case Kind::Malformed:
      throw KorInputError(path,
                          "could not be read (the reader process sent a malformed answer: " + answer.message + ")");
    case Kind::Incomplete:
      break;
  }
  throw KorInputError(path, "could not be read (the reader crashed on it)");
}
