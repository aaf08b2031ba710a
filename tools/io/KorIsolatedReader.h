#pragma once

#include <string>

#include "tools/io/KorModel.h"
#include "tools/io/KorModelReader.h"

// Runs the model readers in processes of their own, so that a third-party
// parser that crashes, runs out of memory or hangs on a hostile file costs
// only that process: the caller gets a KorInputError saying "could not be
// read (the reader crashed on it)" or "(... exceeded N s / N MB)". The first
// reading starts a reader server (the korunwrap-reader executable,
// KorReaderProcess; spawned, not forked, since a fork of a process with
// threads may inherit a lock another thread held); it forks a fresh worker
// for every reading, with default signal handling, so none of the caller's
// clean-ups run in it, and reaps it; a worker that has not finished is
// killed. The face splitter and the stage callback run in the calling
// process, asked through the pipe (KorReaderChannel).
class KorIsolatedReader {
 public:
  explicit KorIsolatedReader(KorModelReadOptions options);

  // Reads `path` in the reader process with the options' limits. Throws
  // KorInputError; what the splitter or the stage callback throw goes
  // through.
  KorModel Read(const std::string& path) const;

  // The reader executable: $KORUNWRAP_READER, else korunwrap-reader beside
  // the running executable, else the one of the build tree; "" if none is
  // there.
  static std::string ReaderExecutable();

 private:
  KorModelReadOptions options_;
};
