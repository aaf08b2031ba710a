#pragma once

#include <string>

#include "tools/io/KorCadReader.h"
#include "tools/io/KorIsolationOptions.h"
#include "tools/io/KorMeshReader.h"
#include "tools/io/KorModel.h"

// How model files are read, CAD and mesh alike.
struct KorModelReadOptions {
  KorCadReadOptions cad;
  KorMeshReadOptions mesh;
  // The parsing runs in a process of its own with these limits.
  KorIsolationOptions isolation;
};

// Reads any model file the tool takes: CAD files (by extension, see
// KorCadReader) with OpenCASCADE, everything else as a mesh. The path must
// name a regular file (KorInputPath); the parsing runs in a process of its
// own unless the isolation options turn that off (KorIsolatedReader).
class KorModelReader {
 public:
  explicit KorModelReader(KorModelReadOptions options = {});

  // Throws KorInputError.
  KorModel Read(const std::string& path) const;

 private:
  KorModelReadOptions options_;
};
