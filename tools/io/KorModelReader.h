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

// Reads any model file the tool takes, by its content (KorFormatSniffer):
// STEP, IGES and BREP with OpenCASCADE (a STEP file's nesting bounded
// first), the mesh formats with KorMeshReader. Content the tool does not
// read is an error, whatever the file is called. The path must name a
// regular file (KorInputPath). The third-party parsers (OpenCASCADE, and
// assimp for glTF) run in a process of their own unless the isolation
// options turn that off (KorIsolatedReader); the tool's own parsers of OBJ,
// OFF, PLY and STL run in the caller.
class KorModelReader {
 public:
  explicit KorModelReader(KorModelReadOptions options = {});

  // Throws KorInputError.
  KorModel Read(const std::string& path) const;

 private:
  KorModelReadOptions options_;
};
