/*
 * Routes printf-style text from named channels through one process-wide registry to a capture
 * string, a standard stream or a file. Channels enter the registry on construction and leave it on
 * destruction; in between, the registry sets their activation flags from its set of active names.
 * One mutex guards the channel list, the names, the capture sink and the writing itself. Printing
 * does not consult the activation flag, so that test is left to the caller.
 */
#include "platform/system/KorTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

class KorTraceRegistry {
 public:
  static KorTraceRegistry& Instance() {
    // Complete before the first channel's constructor returns, so it is destroyed after channels
    // with static storage and their destructors can still unregister.
    static KorTraceRegistry registry;
    return registry;
  }

  void Add(KorTrace* channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_.push_back(channel);
    channel->active_ = IsActiveName(channel->name_) ? 1 : 0;
  }

  void Remove(KorTrace* channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_.erase(std::remove(channels_.begin(), channels_.end(), channel), channels_.end());
  }

  void Activate(const std::string& name, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on)
      activeNames_.insert(name);
    else
      activeNames_.erase(name);
    // The flag is worked out again rather than set to `on`: switching one name off leaves its
    // channels active while "all" is in the set.
    for (KorTrace* channel : channels_)
      if (channel->name_ == name) channel->active_ = IsActiveName(name) ? 1 : 0;
  }

  std::string* SetCapture(std::string* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    // After the swap `sink` holds the previous target, which the caller can pass back later to
    // restore it.
    std::swap(capture_, sink);
    return sink;
  }

  void Write(const KorTrace& channel, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (capture_ != nullptr) {
      capture_->append(text);
      return;
    }
    if (channel.output_ == "STDOUT") {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
    } else if (channel.output_ == "STDERR" || channel.output_.empty()) {
      std::fputs(text.c_str(), stderr);
    } else if (std::FILE* file = std::fopen(channel.output_.c_str(), "a")) {
      std::fputs(text.c_str(), file);
      std::fclose(file);
    }
  }

 private:
  KorTraceRegistry() {
    if (const char* names = std::getenv("KOR_TRACE")) {
      std::stringstream list(names);
      for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) activeNames_.insert(name);
    }
  }

  bool IsActiveName(const std::string& name) const {
    return activeNames_.count(name) != 0 || activeNames_.count("all") != 0;
  }

  std::mutex mutex_;
  std::vector<KorTrace*> channels_;
  std::set<std::string> activeNames_;
  std::string* capture_ = nullptr;
};

KorTrace::KorTrace(const char* name, const char* comment, KorTraMode mode, const char* output, int lineSize)
    : name_(name != nullptr ? name : ""),
      comment_(comment != nullptr ? comment : ""),
      mode_(mode),
      output_(output != nullptr ? output : "STDERR"),
      lineSize_(lineSize) {
  KorTraceRegistry::Instance().Add(this);
}

KorTrace::~KorTrace() { KorTraceRegistry::Instance().Remove(this); }

void KorTrace::TraPrint(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  TraVPrint(format, args);
  va_end(args);
}

void KorTrace::TraVPrint(const char* format, va_list args) const {
  // Formatting uses up a va_list, so the measuring pass runs on a copy and `args` stays fresh for
  // the second pass.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return;
  // vsnprintf also writes a terminator: "abc" measures 3, needs 4 chars, and the resize below
  // drops the extra one.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  KorTraceRegistry::Instance().Write(*this, text);
}

void KorTrace::Activate(const char* name, int on) {
  if (name != nullptr) KorTraceRegistry::Instance().Activate(name, on != 0);
}

std::string* KorTrace::SetCapture(std::string* sink) { return KorTraceRegistry::Instance().SetCapture(sink); }
