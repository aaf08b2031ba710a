#include "tools/io/KorModelReader.h"

KorModelReader::KorModelReader(KorModelReadOptions options) : options_(std::move(options)) {}

KorModel KorModelReader::Read(const std::string& path) const {
  if (KorCadReader::Handles(path)) return KorCadReader(options_.cad).Read(path);
  return KorMeshReader(options_.mesh).Read(path);
}
