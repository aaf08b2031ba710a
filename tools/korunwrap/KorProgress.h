#pragma once

#include <mutex>
#include <ostream>
#include <string>

// One progress line on stderr, rewritten in place as the work goes on
// (reading, tessellating, unwrapping, writing). Shown only when stderr is a
// terminal, so that logs and pipes get the summary alone. Safe to use from
// several threads.
class KorProgress {
 public:
  // Enabled when `enabled` and stderr is a terminal.
  KorProgress(std::ostream& err, bool enabled);
  ~KorProgress();
  KorProgress(const KorProgress&) = delete;
  KorProgress& operator=(const KorProgress&) = delete;

  void Show(const std::string& text);
  // "text: done/total (p%)", rewritten only when the percentage changes.
  void ShowCount(const std::string& text, long long done, long long total);
  // Removes the line, before other output.
  void Clear();

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::string countedText_;
  int shownPercent_ = -1;
  std::mutex mutex_;
};
