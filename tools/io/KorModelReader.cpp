/*
 * Reads a model by its content: the path is checked, the format sniffed, and the file then goes to
 * the isolated, mesh or CAD reader.
 */
#include "tools/io/KorModelReader.h"

#include "tools/io/KorFormatSniffer.h"
#include "tools/io/KorInputPath.h"
#include "tools/io/KorIsolatedReader.h"
#include "tools/io/KorStepNestingCheck.h"

namespace {

bool IsCad(KorModelFormat format) {
  return format == KorModelFormat::Step || format == KorModelFormat::Iges || format == KorModelFormat::Brep;
}

}  // namespace

KorModelReader::KorModelReader(KorModelReadOptions options) : options_(std::move(options)) {}

KorModel KorModelReader::Read(const std::string& path) const {
  KorInputPath::CheckRegularFile(path);
  const KorModelFormat format = KorFormatSniffer::SniffFile(path);
  // OBJ, OFF, PLY and STL use the tool's own parsers, so they stay in this process even with
  // isolation enabled.
  const bool thirdParty = IsCad(format) || format == KorModelFormat::Gltf || format == KorModelFormat::Glb;
  // Bounded before any parser recurses into it, in this process too.
  if (format == KorModelFormat::Step) KorStepNestingCheck::Check(path);
  if (thirdParty && options_.isolation.enabled) return KorIsolatedReader(options_).Read(path);
  // Unknown is not CAD either, so it ends up here too; glTF does only with isolation off.
  if (!IsCad(format)) return KorMeshReader(options_.mesh).Read(path, format);
  KorModel model = KorCadReader(options_.cad).Read(path, format);
  const std::string warning = KorFormatSniffer::ExtensionWarning(path, format);
  // Goes in front of the warnings the CAD reader collected.
  if (!warning.empty()) model.warnings.insert(model.warnings.begin(), warning);
  return model;
}
