#pragma once

#include <string>

#include "platform/system/KorDevelopmentStage.h"
#include "platform/system/KorTrace.h"

namespace korvis_test {

// Captures every trace line while alive; switches the development stage and
// the "VisUnwrap" channel on (or off) for its lifetime and restores them.
class TraceCapture {
 public:
  explicit TraceCapture(bool stage = true, bool channel = true)
      : previousStage_(KorSetDevelopmentStage(stage ? 1 : 0)), previousSink_(KorTrace::SetCapture(&text_)) {
    KorTrace::Activate("VisUnwrap", channel ? 1 : 0);
  }
  ~TraceCapture() {
    KorTrace::Activate("VisUnwrap", 0);
    KorTrace::SetCapture(previousSink_);
    KorSetDevelopmentStage(previousStage_);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int previousStage_;
  std::string* previousSink_;
};

}  // namespace korvis_test
