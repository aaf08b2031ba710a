#include "tools/io/KorModelReader.h"

#include "tools/io/KorInputPath.h"
#include "tools/io/KorIsolatedReader.h"

KorModelReader::KorModelReader(KorModelReadOptions options) : options_(std::move(options)) {}

KorModel KorModelReader::Read(const std::string& path) const {
  KorInputPath::CheckRegularFile(path);
  if (options_.isolation.enabled) return KorIsolatedReader(options_).Read(path);
  if (KorCadReader::Handles(path)) return KorCadReader(options_.cad).Read(path);
  return KorMeshReader(options_.mesh).Read(path);
}
