#pragma once

#include <string>
#include <vector>

// The output directories a run creates, removed again (while empty) unless
// the run succeeds, so that a failed or interrupted run leaves no trace:
// SIGINT, SIGTERM, SIGHUP and an abort remove them too (KorOutputSignals).
class KorCreatedDirectories {
 public:
  // Creates `path` and every missing directory above it ("" for none);
  // throws std::filesystem::filesystem_error when that fails.
  explicit KorCreatedDirectories(const std::string& path);
  ~KorCreatedDirectories();
  KorCreatedDirectories(const KorCreatedDirectories&) = delete;
  KorCreatedDirectories& operator=(const KorCreatedDirectories&) = delete;

  // The run succeeded: the directories stay.
  void Keep();

 private:
  void Forget();

  std::vector<std::string> created_;  // deepest first
  std::vector<int> slots_;
  bool kept_ = false;
};
