#pragma once

#include <fstream>
#include <string>

// An output file written in full or not at all: the text goes to a temporary
// file beside the target, which Commit renames onto the target. A file never
// committed is removed when the object goes, so a failing run leaves nothing
// half-written behind.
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

  // Flushes, closes and renames onto the target; throws KorOutputError when
  // any of it fails (the temporary is then removed by the destructor).
  void Commit();

  // Removes what Commit put in place (used when a later file of the same
  // output set cannot be committed).
  void Retract();

  // Makes SIGINT, SIGTERM and SIGHUP remove every temporary still open before
  // the process ends as the signal asks, so that an interrupted run leaves
  // nothing behind either. For programs; call once, early.
  static void RemoveTemporariesOnSignal();

  const std::string& TargetPath() const { return targetPath_; }
  const std::string& TemporaryPath() const { return temporaryPath_; }
  bool Committed() const { return committed_; }

 private:
  std::string targetPath_;
  std::string temporaryPath_;
  std::ofstream stream_;
  bool committed_ = false;
  int slot_ = -1;  // in the registry the signal handler reads; -1 for none
};
