#pragma once

#include <string>

#include "tools/io/KorModel.h"
#include "tools/io/KorModelReader.h"

// Runs the model readers in a process of their own (the korunwrap-reader
// executable, KorReaderProcess), so that a third-party parser that crashes,
// runs out of memory or hangs on a hostile file costs only that process:
// the caller gets a KorInputError saying "could not be read (the reader
// crashed on it)" or "(... exceeded N s / N MB)". The process is started
// fresh (spawned, not forked: a fork of a process with threads may inherit
// a lock another thread held), with default signal handling, so none of the
// caller's clean-ups run in it; it is always reaped, killed first where it
// has not finished. The face splitter and the stage callback run in the
// calling process, asked through the pipe (KorReaderChannel).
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
