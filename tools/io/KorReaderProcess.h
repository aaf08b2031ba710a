#pragma once

// The reader process's side of KorIsolatedReader: the main function of the
// korunwrap-reader executable. It takes one request from the tool, reads the
// model in process, sends it back and leaves through _exit (none of the
// exit-time clean-ups of libraries run). Arguments: the tool's process id
// (the reader dies with it) and the memory limit in MB (0: none). Its
// standard error goes nowhere unless KORUNWRAP_READER_STDERR is set (to
// see a sanitizer's report of a parser's crash).
class KorReaderProcess {
 public:
  // The descriptors the reader process is given.
  static constexpr int kAnswerFd = 3;   // the reader writes, the tool reads
  static constexpr int kRequestFd = 4;  // the tool writes, the reader reads

  static int Main(int argc, char** argv);

  // False in builds whose sanitizer reserves more address space than any
  // limit could allow.
  static bool LimitsMemory();
};
