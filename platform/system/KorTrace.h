#pragma once

#include <cstdarg>
#include <string>

// How a channel was declared by its owner; recorded, not interpreted.
enum KorTraMode { KorTraModeModule = 0, KorTraModeComponent = 1 };

// A named diagnostic channel. Channels of one name share their activation:
// switched on by KorTrace::Activate or by the environment variable KOR_TRACE
// (a comma-separated list of channel names, or "all").
//
// Callers decide whether to print: a line is meant to be printed only when
// KorDevelopmentStage(0) is non-zero and *GetActivation() is non-zero.
class KorTrace {
 public:
  // output: "STDERR", "STDOUT" or a file path (appended to). lineSize is the
  // size the owner expects a line to fit in; longer lines are still printed.
  KorTrace(const char* name, const char* comment, KorTraMode mode, const char* output, int lineSize);
  ~KorTrace();
  KorTrace(const KorTrace&) = delete;
  KorTrace& operator=(const KorTrace&) = delete;

  // Prints one printf-style line as given (no newline is added).
  void TraPrint(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void TraVPrint(const char* format, va_list args) const;

  // The channel's activation flag, owned by the channel; never null.
  const int* GetActivation() const { return &active_; }

  const std::string& GetName() const { return name_; }
  const std::string& GetComment() const { return comment_; }
  KorTraMode GetMode() const { return mode_; }
  int GetLineSize() const { return lineSize_; }

  // Switches every channel called `name`, existing and future, on or off.
  static void Activate(const char* name, int on);

  // While `sink` is non-null, every channel appends its output there instead
  // of its output stream (for tests). Returns the previous sink.
  static std::string* SetCapture(std::string* sink);

 private:
  friend class KorTraceRegistry;

  std::string name_;
  std::string comment_;
  KorTraMode mode_;
  std::string output_;
  int lineSize_;
  int active_ = 0;
};
