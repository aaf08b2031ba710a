#include "tools/korunwrap/KorProgress.h"

#include <unistd.h>

KorProgress::KorProgress(std::ostream& err, bool enabled)
    : err_(err), enabled_(enabled && isatty(STDERR_FILENO) != 0) {}

KorProgress::~KorProgress() { Clear(); }

void KorProgress::Show(const std::string& text) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Carriage return and erase-line: the next text replaces this one.
  err_ << "\r\033[K"
       << "korunwrap: " << text << std::flush;
  shown_ = true;
}

void KorProgress::Clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (shown_) err_ << "\r\033[K" << std::flush;
  shown_ = false;
}
