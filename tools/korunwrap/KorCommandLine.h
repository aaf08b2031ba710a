#pragma once

#include <string>

#include "tools/korunwrap/KorUnwrapOptions.h"

// The korunwrap command line, parsed with CLI11.
class KorCommandLine {
 public:
  // What parsing found: options to run with, or a text to print and an exit
  // code (help: the help text and 0).
  struct Outcome {
    bool run = false;
    KorUnwrapOptions options;
    std::string text;
    int exitCode = 0;
  };

  // Throws KorUsageError with a one-line reason for wrong usage.
  static Outcome Parse(int argc, const char* const* argv);

  // The help text, every option with its default.
  static std::string Help();
};
