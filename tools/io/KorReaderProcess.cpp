#include "tools/io/KorReaderProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/io/KorInputError.h"
#include "tools/io/KorModelReader.h"
#include "tools/io/KorReaderChannel.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOR_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

constexpr long long kMegabyte = 1024 * 1024;

// Whether the memory limit in force is the one the tool asked for, rather
// than a tighter one the user set.
bool gOwnLimit = false;

// Set by the allocation functions when one failed in this worker.
std::atomic<bool> gAllocationFailed{false};
// Taken by whoever sends the worker's one final answer: the reading, a
// crash handler or the watchdog, so that two answers never interleave.
std::atomic<bool> gAnswered{false};

static_assert(std::atomic<bool>::is_always_lock_free, "the flags are set in signal handlers");

bool ClaimAnswer() { return !gAnswered.exchange(true); }

// Another thread has the answer and is about to end the process.
[[noreturn]] void AwaitTheEnd() {
  for (;;) pause();
}

void SendOutOfMemory() {
  KorReaderChannel::SendFailure(KorReaderProcess::kAnswerFd, KorReaderChannel::Failure::OutOfMemory, "", 0,
                                gOwnLimit ? KorReaderChannel::kOwnLimit : "");
}

// A worker that dies after an allocation failed was short of memory: the
// libraries dereference a null they were given, or abort on it. The
// channel's sends only copy into a buffer on the stack and write, so they
// may run here.
extern "C" void OnFatalSignal(int signal) {
  if (gAllocationFailed.load() && ClaimAnswer()) {
    SendOutOfMemory();
    _exit(0);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void CatchFatalSignals() {
  struct sigaction action {};
  action.sa_handler = &OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

// Short of memory, OpenCASCADE's mesher may wait forever in TBB for a task
// that never started. Once an allocation has failed, a reading that has
// not answered within this time is taken for that and ended as the
// shortage it is, rather than running into the time limit.
constexpr auto kGraceAfterFailure = std::chrono::seconds(1);

// Started before the memory limit, so that it does not fail for want of
// memory itself; it allocates nothing afterwards.
void StartWatchdog() {
  try {
    std::thread([] {
      while (!gAllocationFailed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(kGraceAfterFailure);
      if (!ClaimAnswer()) return;
      SendOutOfMemory();
      _exit(0);
    }).detach();
  } catch (const std::system_error&) {
    // No watchdog: the time limit still ends a reading that hangs.
  }
}

bool IsResourceShortage(const char* what) {
  return std::strstr(what, std::strerror(ENOMEM)) != nullptr || std::strstr(what, std::strerror(EAGAIN)) != nullptr;
}

// An exception that reached std::terminate, such as a worker thread of the
// mesher that could not start: a shortage is reported as one, anything else
// is the crash it is.
[[noreturn]] void Terminate() {
  if (gAllocationFailed.load()) {
    if (!ClaimAnswer()) AwaitTheEnd();
    SendOutOfMemory();
    _exit(0);
  }
  if (const std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      if (!ClaimAnswer()) AwaitTheEnd();
      SendOutOfMemory();
      _exit(0);
    } catch (const std::exception& error) {
      if (IsResourceShortage(error.what())) {
        if (!ClaimAnswer()) AwaitTheEnd();
        SendOutOfMemory();
        _exit(0);
      }
    } catch (...) {
    }
  }
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

// The address space the process has mapped, which the budget comes on top of.
long long MappedBytes() {
  char text[128] = {};
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  return std::strtoll(text, nullptr, 10) * sysconf(_SC_PAGESIZE);
}

void LimitMemory(long long megabytes) {
  if (megabytes <= 0 || !KorReaderProcess::LimitsMemory()) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  const auto wanted = static_cast<rlim_t>(MappedBytes() + megabytes * kMegabyte);
  // A tighter limit the user set stays.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  gOwnLimit = setrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == wanted;
}

// Faults on demand, for the tests of what the tool makes of them.
void InjectFault(long long memoryMegabytes) {
  const char* fault = std::getenv("KORUNWRAP_TEST_READER_FAULT");
  if (fault == nullptr) return;
  const std::string name = fault;
  if (name == "crash") std::raise(SIGSEGV);
  if (name == "abort") std::abort();
  if (name == "interrupt") std::raise(SIGINT);
  if (name == "hang")
    for (;;) pause();
  if (name == "exit") _exit(0);
  if (name == "out-of-memory") throw std::bad_alloc();
  if (name == "crash-short-of-memory" || name == "hang-short-of-memory") {
    // What OpenCASCADE does with an allocation that failed: goes on with
    // the null, or waits for a thread that never started.
    void* volatile failed = std::malloc(static_cast<std::size_t>(PTRDIFF_MAX / 2));
    std::free(failed);
    if (name == "crash-short-of-memory") std::raise(SIGSEGV);
    for (;;) pause();
  }
  if (name == "exceed-memory") {
    std::vector<char> block(static_cast<std::size_t>(2 * memoryMegabytes * kMegabyte));
    block[block.size() / 2] = 1;
  }
  if (name == "terminate") {
    // An exception leaving a thread's function ends in std::terminate, as
    // one of a thread pool's workers that could not start does.
    std::thread([] {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }).join();
  }
  if (name == "garble" || name == "garble-tree" || name == "garble-name") {
    KorModel model;
    model.faces.resize(1);
    model.faces[0].name = name == "garble-name" ? "face\nv 0 0 0" : "face_0";
    model.faces[0].positions.assign(9, 0.0f);
    model.faces[0].normals.assign(9, 0.0f);
    model.faces[0].triangles = {0, 1, name == "garble" ? 3 : 2};
    // A node placed in itself.
    if (name == "garble-tree") model.products.push_back(KorProductNode{"ASSEMBLY", 0});
    KorReaderChannel::SendModel(KorReaderProcess::kAnswerFd, model);
    _exit(0);
  }
}

void Serve(long long memoryMegabytes) {
  std::string path;
  KorModelReadOptions options;
  bool hasSplitter = false;
  KorReaderChannel::ReceiveRequest(KorReaderProcess::kRequestFd, path, options, hasSplitter);
  LimitMemory(memoryMegabytes);
  InjectFault(memoryMegabytes);
  options.isolation.enabled = false;
  options.cad.onStage = [](const std::string& stage) {
    KorReaderChannel::SendStage(KorReaderProcess::kAnswerFd, stage);
  };
  if (hasSplitter)
    options.mesh.splitter = [](const KorMeshPart& part, const std::string&) {
      return KorReaderChannel::RequestSplit(KorReaderProcess::kAnswerFd, KorReaderProcess::kRequestFd, part);
    };
  const KorModel model = KorModelReader(options).Read(path);
  if (!ClaimAnswer()) AwaitTheEnd();
  KorReaderChannel::SendModel(KorReaderProcess::kAnswerFd, model);
}

// Whether a quarter of the budget can still be had. OpenCASCADE's mesher
// takes an allocation failure for a face it cannot mesh, and assimp for a
// file it cannot read: a refusal made with no room left is reported as the
// shortage it most likely was.
bool HasHeadroom(long long memoryMegabytes) {
  if (memoryMegabytes <= 0 || !KorReaderProcess::LimitsMemory()) return true;
  void* block = std::malloc(static_cast<std::size_t>(memoryMegabytes * kMegabyte / 4));
  std::free(block);
  return block != nullptr;
}

void SendInputError(const KorInputError& error) {
  // The reason without the path and line the message starts with.
  const std::string prefix =
      error.Path() + ":" + (error.Line() > 0 ? std::to_string(error.Line()) + ":" : std::string()) + " ";
  const std::string message = error.what();
  const std::string reason = message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
  KorReaderChannel::SendFailure(KorReaderProcess::kAnswerFd, KorReaderChannel::Failure::InputError,
                                error.Path().c_str(), error.Line(), reason.c_str());
}

}  // namespace

void KorReaderProcess::NoteAllocationFailure() { gAllocationFailed.store(true); }

bool KorReaderProcess::LimitsMemory() {
#ifdef KOR_ADDRESS_SANITIZER
  return false;
#else
  return true;
#endif
}

namespace {

// One reading, in a process forked from the server: `answerFd` and
// `requestFd` are the tool's pipes for it.
[[noreturn]] void RunWorker(const KorReaderProcess::WorkerRequest& request, int answerFd, int requestFd) {
  // Killed with the server, which goes with the tool.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int answer = fcntl(answerFd, F_DUPFD, 10);
  const int requests = fcntl(requestFd, F_DUPFD, 10);
  dup2(answer, KorReaderProcess::kAnswerFd);
  dup2(requests, KorReaderProcess::kRequestFd);
  // Only the two pipes stay open. The parsers' chatter, and a sanitizer's
  // report of their crash, would land among the tool's own messages: they
  // go nowhere unless asked for.
  close_range(KorReaderProcess::kRequestFd + 1, ~0U, 0);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    if (request.showErrors == 0) dup2(null, STDERR_FILENO);
    close(null);
  }
  if (request.fault[0] != '\0')
    setenv("KORUNWRAP_TEST_READER_FAULT", request.fault, 1);
  else
    unsetenv("KORUNWRAP_TEST_READER_FAULT");
  // The server's own state is no concern of this reading.
  gAllocationFailed = false;
  gAnswered = false;
  std::set_terminate(&Terminate);
  CatchFatalSignals();
  StartWatchdog();
  const long long memoryMegabytes = request.memoryMegabytes;
  try {
    Serve(memoryMegabytes);
  } catch (const KorInputError& error) {
    const bool shortage = !HasHeadroom(memoryMegabytes);
    if (!ClaimAnswer()) AwaitTheEnd();
    if (shortage)
      SendOutOfMemory();
    else
      SendInputError(error);
  } catch (const std::bad_alloc&) {
    if (!ClaimAnswer()) AwaitTheEnd();
    SendOutOfMemory();
  } catch (const std::exception& error) {
    if (!ClaimAnswer()) AwaitTheEnd();
    if (IsResourceShortage(error.what()))
      SendOutOfMemory();
    else
      KorReaderChannel::SendFailure(KorReaderProcess::kAnswerFd, KorReaderChannel::Failure::Other, "", 0, error.what());
  } catch (...) {
    if (!ClaimAnswer()) AwaitTheEnd();
    KorReaderChannel::SendFailure(KorReaderProcess::kAnswerFd, KorReaderChannel::Failure::Other, "", 0,
                                  "an unknown exception");
  }
  // No exit-time clean-up: the libraries' leaks on a malformed file are no
  // concern of a process that ends here.
  _exit(0);
}

// Takes one request with its two descriptors; false when the tool has gone.
bool ReceiveWorkerRequest(KorReaderProcess::WorkerRequest& request, int fds[2]) {
  char control[CMSG_SPACE(2 * sizeof(int))] = {};
  iovec part{&request, sizeof request};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = -1;
  do {
    got = recvmsg(KorReaderProcess::kControlFd, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof request)) return false;
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(2 * sizeof(int)))
    return false;
  std::memcpy(fds, CMSG_DATA(header), 2 * sizeof(int));
  request.fault[sizeof request.fault - 1] = '\0';
  return true;
}

}  // namespace

int KorReaderProcess::Main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) != "serve") return 2;
  // The server forks a worker for every reading: a fresh copy of a process
  // that has parsed nothing and runs no other thread, so that the fork
  // inherits no held lock and no state of an earlier file. The workers are
  // reaped as they end.
  std::signal(SIGCHLD, SIG_IGN);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  close_range(kControlFd + 1, ~0U, 0);
  for (;;) {
    WorkerRequest request{};
    int fds[2] = {-1, -1};
    if (!ReceiveWorkerRequest(request, fds)) _exit(0);
    const pid_t worker = fork();
    if (worker == 0) {
      close(kControlFd);
      RunWorker(request, fds[0], fds[1]);
    }
    close(fds[0]);
    close(fds[1]);
    const std::int32_t answer = worker > 0 ? static_cast<std::int32_t>(worker) : -errno;
    if (send(kControlFd, &answer, sizeof answer, MSG_NOSIGNAL) != sizeof answer) _exit(0);
  }
}
