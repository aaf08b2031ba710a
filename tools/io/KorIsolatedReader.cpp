/*
 * Reads a model in a separate worker process and turns whatever becomes of that process into a
 * model or an exception. Read settles the limits, opens an answer pipe and a request socket, and
 * has the one ReaderServer of this process hand the far ends to a new worker; it then sends the
 * request and waits for the answer until the deadline. The server's control socket and process id
 * are shared by all readings under its mutex, while the descriptors and the worker belong to a
 * single Read.
 */
#include "tools/io/KorIsolatedReader.h"

#include <fcntl.h>
#include <pthread.h>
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/io/KorInputError.h"
#include "tools/io/KorReaderChannel.h"
#include "tools/io/KorReaderProcess.h"

extern char** environ;

// The framing carries every field of a face and a model; one added to them
// must be added to KorReaderChannel too, or the reader process would drop it.
// Beside the arrays: planar, product, partFace, coloured and colour, padded.
static_assert(sizeof(KorModelFace) == sizeof(std::string) + 4 * sizeof(std::vector<float>) + 32,
              "KorModelFace changed: carry the new field through KorReaderChannel");
static_assert(sizeof(KorModel) == 2 * sizeof(std::string) + 4 * sizeof(std::vector<float>),
              "KorModel changed: carry the new field through KorReaderChannel");

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kMegabyte = 1024 * 1024;

// The whole text must be a number: '5s' stops at the 's' and is refused. The negated comparison
// catches 'nan', which strtod accepts, and the finiteness check catches 'inf'.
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
  // strtoll leaves errno alone on success, so a stale ERANGE would refuse a good value. A number
  // too large still parses to its end, clamped to the largest value, and only errno shows the
  // overflow.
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

// An option above zero wins over its environment variable, which is then not even parsed. The
// computed budget for a 100 MB file and 8 threads is 1024 + 64 * 8 + 4 * 100 = 1936 MB.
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
  // Zero also keeps ThrowFailure from naming a limit that was never applied.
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

// The reader server (KorReaderProcess): started on the first reading,
// asked for a worker per reading, one request at a time. A server that
// died is reaped and started again; the process's own fork leaves its copy
// behind, since the server talks to one process only.
class ReaderServer {
 public:
  static ReaderServer& Instance() {
    // Never deleted, so no destructor takes the mutex away from a thread still reading while the
    // process exits.
    static ReaderServer* server = [] {
      auto* made = new ReaderServer();
      pthread_atfork(nullptr, nullptr, [] { Instance().ForgetInForkedChild(); });
      return made;
    }();
    return *server;
  }

  // The worker's process id, or -1 with `error` set.
  pid_t StartWorker(const KorReaderProcess::WorkerRequest& request, int answerFd, int requestFd, std::string& error) {
    // Held across sending and receiving: an answer carries nothing but a process id, so two
    // threads interleaving on the socket could take each other's worker.
    std::lock_guard<std::mutex> lock(mutex_);
    // A server that died since the last reading shows up only when the exchange fails; Retire then
    // clears control_, and the second round spawns a new one. A failed spawn or a refused fork
    // returns at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (control_ < 0 && !Spawn(error)) return -1;
      std::int32_t worker = 0;
      if (Send(request, answerFd, requestFd) && Receive(worker)) {
        // A positive answer is a process id, a negative one a negated errno: -12 becomes
        // strerror(12), out of memory on Linux.
        if (worker > 0) return worker;
        error = std::string("the reader server could not fork: ") + std::strerror(-worker);
        return -1;
      }
      Retire();
    }
    error = "the reader server does not answer";
    return -1;
  }

 private:
  bool Spawn(std::string& error) {
    const std::string executable = KorIsolatedReader::ReaderExecutable();
    if (executable.empty()) {
      error = "korunwrap-reader is not installed beside the tool";
      return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      error = std::strerror(errno);
      return false;
    }
    Descriptor mine(pair[0]), theirs(pair[1]);
    theirs.Raise();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both ends are close-on-exec, but the copy this action puts on kControlFd is not, so that
    // copy is the one the server keeps.
    posix_spawn_file_actions_adddup2(&actions, theirs.Get(), KorReaderProcess::kControlFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A spawned program inherits blocked and ignored signals. Both are reset, so that the server
    // does not take over, say, an ignored SIGPIPE from the caller.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char serve[] = "serve";
    char* arguments[] = {const_cast<char*>(executable.c_str()), serve, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, executable.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
      error = executable + ": " + std::strerror(spawned);
      return false;
    }
    control_ = fcntl(mine.Get(), F_DUPFD_CLOEXEC, 0);
    pid_ = pid;
    return control_ >= 0;
  }

  bool Send(const KorReaderProcess::WorkerRequest& request, int answerFd, int requestFd) {
    char control[CMSG_SPACE(2 * sizeof(int))] = {};
    // The request travels as its bytes in memory, so the server must be built with the same
    // WorkerRequest layout.
    iovec part{const_cast<KorReaderProcess::WorkerRequest*>(&request), sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    // The kernel gives the receiver its own copies, so the caller may close these afterwards. The
    // order, answer then request, is part of the protocol.
    const int fds[2] = {answerFd, requestFd};
    std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    ssize_t sent = -1;
    do {
      // MSG_NOSIGNAL turns a server that has gone into an EPIPE error, where a plain write would
      // raise SIGPIPE in the calling program.
      sent = sendmsg(control_, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof request);
  }

  bool Receive(std::int32_t& worker) {
    ssize_t got = -1;
    do {
      got = recv(control_, &worker, sizeof worker, MSG_WAITALL);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof worker);
  }

  void Retire() {
    if (control_ >= 0) close(control_);
    control_ = -1;
    if (pid_ > 0) {
      // Killed first, so that the wait ends even if the server hangs. Until it is reaped, its
      // process id cannot pass to another process.
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

  // The server is a child of the forking process, so the copy is closed here but nothing is killed
  // or awaited.
  void ForgetInForkedChild() {
    if (control_ >= 0) close(control_);
    control_ = -1;
    pid_ = -1;
    // Another thread may have held the mutex at the fork; that thread does not exist in the child
    // and would never unlock it.
    new (&mutex_) std::mutex();
  }

  std::mutex mutex_;
  int control_ = -1;
  pid_t pid_ = -1;
};

// A worker: killed where it has not finished. It is the server's child, and
// the server reaps it.
class Worker {
 public:
  explicit Worker(pid_t pid) : pid_(pid) {}
  // Also runs when a splitter or stage callback throws out of Read, so that the abandoned worker
  // does not go on running.
  ~Worker() { Stop(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  void Stop() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    pid_ = -1;
  }
  // A worker that answered or closed its pipe has ended (or is ending): its
  // process id may soon name another process.
  void Release() { pid_ = -1; }

 private:
  pid_t pid_;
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
      // The limit is blamed only if one was applied and the worker gave its own limit as the
      // cause; otherwise the message names no figure.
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
  // Taken without a check that it exists; a wrong path fails later, when the server is spawned.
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

  int answerPipe[2];
  // Without close-on-exec, a program started meanwhile by another thread could inherit the write
  // end and hold the pipe open.
  if (pipe2(answerPipe, O_CLOEXEC) != 0) ThrowUnstarted(path, std::strerror(errno));
  Descriptor answerIn(answerPipe[0]), answerOut(answerPipe[1]);
  // A socket, so that writing to a reader that has gone fails rather than
  // raising SIGPIPE here.
  int requestPair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requestPair) != 0) ThrowUnstarted(path, std::strerror(errno));
  Descriptor requestOut(requestPair[0]), requestIn(requestPair[1]);

  KorReaderProcess::WorkerRequest request;
  request.memoryMegabytes = limits.memoryMegabytes;
  request.showErrors = std::getenv("KORUNWRAP_READER_STDERR") != nullptr ? 1 : 0;
  if (const char* fault = std::getenv("KORUNWRAP_TEST_READER_FAULT"))
    std::snprintf(request.fault, sizeof request.fault, "%s", fault);
  std::string error;
  const pid_t pid = ReaderServer::Instance().StartWorker(request, answerOut.Get(), requestIn.Get(), error);
  if (pid < 0) ThrowUnstarted(path, error);
  Worker worker(pid);
  // With a write end still open here, the pipe would never reach its end, and a crashed worker
  // would look like one that is still busy until the deadline.
  answerOut.Reset();
  requestIn.Reset();

  // Counted from here, so the time taken to start the server is not charged to the file.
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
  using Kind = KorReaderChannel::Answer::Kind;
  if (answer.kind == Kind::TimedOut || answer.kind == Kind::Malformed)
    worker.Stop();
  else
    worker.Release();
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
      // The answer broke off before its end, which is taken for a crash.
      break;
  }
  throw KorInputError(path, "could not be read (the reader crashed on it)");
}
