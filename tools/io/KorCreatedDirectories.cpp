/*
 * The constructor lists the missing directories and registers them with the signal handler before
 * creating any. Forget undoes both, from the destructor unless Keep was called.
 */
#include "tools/io/KorCreatedDirectories.h"

#include <filesystem>

#include "tools/io/KorOutputSignals.h"

namespace fs = std::filesystem;

KorCreatedDirectories::KorCreatedDirectories(const std::string& path) {
  if (path.empty()) return;
  // With only /a present, "/a/b/c" collects /a/b/c, then /a/b, and stops at /a.
  for (fs::path p = fs::absolute(path).lexically_normal(); !p.empty() && !fs::exists(p); p = p.parent_path()) {
    // "out/" normalises to "out/" with an empty last element.
    if (!p.has_filename()) continue;
    created_.push_back(p.string());
    if (p == p.parent_path()) break;
  }
  // The handler keeps pointers into the strings: register once they no
  // longer move.
  slots_.reserve(created_.size());
  for (const std::string& directory : created_) slots_.push_back(KorOutputSignals::AddDirectory(directory.c_str()));
  try {
    fs::create_directories(path);
  } catch (...) {
    // No destructor runs when a constructor throws, so the clean-up happens here.
    Forget();
    throw;
  }
}

KorCreatedDirectories::~KorCreatedDirectories() {
  if (!kept_) Forget();
}

void KorCreatedDirectories::Keep() {
  for (int& slot : slots_) KorOutputSignals::RemoveDirectory(slot);
  kept_ = true;
}

void KorCreatedDirectories::Forget() {
  for (int& slot : slots_) KorOutputSignals::RemoveDirectory(slot);
  std::error_code ignored;
  // Children go before parents; a directory that still holds something stays.
  for (const std::string& directory : created_) fs::remove(directory, ignored);
}
