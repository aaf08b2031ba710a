/*
 * Keeps one status line on the terminal by erasing and rewriting it, with a mutex around the
 * stream and the remembered state. When disabled, its calls return without output.
 */
#include "tools/korunwrap/KorProgress.h"

#include <unistd.h>

#include <algorithm>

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

void KorProgress::ShowCount(const std::string& text, long long done, long long total) {
  if (!enabled_ || total <= 0) return;
  // A count past the total is held at 100%; 1 of 3 gives 33.
  const int percent = static_cast<int>(100 * std::min(done, total) / total);
  {
    // The lock must end with this block: Show takes the same non-recursive mutex and would
    // deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (text == countedText_ && percent == shownPercent_) return;
    countedText_ = text;
    shownPercent_ = percent;
  }
  Show(text + ": " + std::to_string(std::min(done, total)) + "/" + std::to_string(total) + " (" +
       std::to_string(percent) + "%)");
}

void KorProgress::Clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (shown_) err_ << "\r\033[K" << std::flush;
  shown_ = false;
}
