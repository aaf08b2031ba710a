#pragma once

#include <cstdint>

// The reader process's side of KorIsolatedReader: the main function of the
// korunwrap-reader executable, a server the tool starts once. For each
// reading the tool sends it a request with two descriptors; the server
// forks a worker, which reads the model in process, sends it back and leaves
// through _exit (none of the exit-time clean-ups of libraries run). The
// server leaves when the tool closes its socket; the workers die with it.
class KorReaderProcess {
 public:
  // The descriptors of the server and of a worker.
  static constexpr int kControlFd = 3;  // the server's socket to the tool
  static constexpr int kAnswerFd = 3;   // the worker writes, the tool reads
  static constexpr int kRequestFd = 4;  // the tool writes, the worker reads

  // What the tool sends the server for one reading, with the two
  // descriptors; the server answers with the worker's process id (an
  // int32, negative errno when it could not fork).
  struct WorkerRequest {
    std::int64_t memoryMegabytes = 0;  // 0: no limit
    // The worker's standard error goes nowhere unless this is set
    // (KORUNWRAP_READER_STDERR, to see a sanitizer's report of a crash).
    std::uint8_t showErrors = 0;
    // KORUNWRAP_TEST_READER_FAULT as the tool had it when it asked.
    char fault[64] = {};
  };

  // Arguments: "serve".
  static int Main(int argc, char** argv);

  // False in builds whose sanitizer reserves more address space than any
  // limit could allow.
  static bool LimitsMemory();

  // Called by the reader's allocation functions when one fails: a worker
  // that then dies of a signal, aborts or stops making progress reports
  // running out of memory rather than a crash. Async-signal-safe.
  static void NoteAllocationFailure();
};
