#pragma once

#include <string>

#include "tools/io/KorCadReader.h"
#include "tools/io/KorMeshReader.h"
#include "tools/io/KorModel.h"

// How model files are read, CAD and mesh alike.
struct KorModelReadOptions {
  KorCadReadOptions cad;
  KorMeshReadOptions mesh;
};

// Reads any model file the tool takes: CAD files (by extension, see
// KorCadReader) with OpenCASCADE, everything else as a mesh.
class KorModelReader {
 public:
  explicit KorModelReader(KorModelReadOptions options = {});

  // Throws KorInputError.
  KorModel Read(const std::string& path) const;

 private:
  KorModelReadOptions options_;
};
