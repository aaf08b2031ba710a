#pragma once

#include <ostream>

// The korunwrap program: reads the models, unwraps them with the module,
// writes the textured models, the atlas pictures and the report, and says
// what it did on stderr. Exit codes: 0 done, 1 a file could not be read or
// written or the unwrap failed (nothing is left half-written; with
// --keep-going the rest is written), 2 wrong usage: a bad option, settings
// that leave the charts no room, or an output path that cannot be written
// (found before any work).
class KorUnwrapApp {
 public:
  // `out` takes the help text, `err` messages, progress and the summary.
  KorUnwrapApp(std::ostream& out, std::ostream& err);

  int Main(int argc, const char* const* argv);

 private:
  std::ostream& out_;
  std::ostream& err_;
};
