#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/io/KorFileStreamBuffer.h"

// An output file written in full or not at all: the text goes to a temporary
// file beside the target, which Commit renames onto the target. A file never
// committed is removed when the object goes, so a failing run leaves nothing
// half-written behind. Temporaries are named
// ".<target name>.korunwrap-<pid>-<6 characters>" (a kept previous target
// during a commit adds ".old"), so that what a killed run leaves is known
// for ours and removed by the next run in that directory.
class KorAtomicFile {
 public:
  // Creates the temporary in the target's directory; throws KorOutputError
  // when that directory cannot take it.
  explicit KorAtomicFile(std::string targetPath);
  ~KorAtomicFile();
  KorAtomicFile(const KorAtomicFile&) = delete;
  KorAtomicFile& operator=(const KorAtomicFile&) = delete;

  // Binary stream onto the temporary.
  std::ostream& Stream() { return stream_; }

  // Flushes the temporary to the disk, checks that it holds every byte and
  // closes it; throws KorOutputError when any of it fails. Only the commit
  // may follow.
  void Finish();

  // Finishes and renames onto the target; throws KorOutputError when any of
  // it fails (the temporary is then removed by the destructor).
  void Commit();

  // Finishes every file, then puts them all in place or none: each previous
  // target is kept aside until every rename has succeeded, and put back when
  // one fails. Signals wait until the set is complete or rolled back. Throws
  // KorOutputError naming the file that failed.
  static void CommitTogether(const std::vector<KorAtomicFile*>& files);

  // Removes the temporaries that runs killed before they could clean up left
  // in `directory`: only ours, only of processes that are gone. A kept
  // previous target whose target is missing is put back instead.
  static void RemoveStaleTemporaries(const std::string& directory);

  // Installs the clean-up on signals (KorOutputSignals::Install).
  static void RemoveTemporariesOnSignal();

  const std::string& TargetPath() const { return targetPath_; }
  const std::string& TemporaryPath() const { return temporaryPath_; }
  bool Committed() const { return committed_; }

 private:
  std::string targetPath_;
  std::string temporaryPath_;
  std::string keptPath_;  // where the previous target waits during a commit
  KorFileStreamBuffer buffer_;
  std::ostream stream_;
  int fd_ = -1;
  bool finished_ = false;
  bool committed_ = false;
  int slot_ = -1;  // in the signal handler's register; -1 for none
};
