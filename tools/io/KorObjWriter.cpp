#include "tools/io/KorObjWriter.h"

#include <cstdio>
#include <stdexcept>

namespace {

// "%.9g" round-trips every float; snprintf keeps the C locale's decimal
// point whatever the environment says.
void PutFloats(std::ostream& out, const char* keyword, const float* values, int count) {
  char buffer[32];
  out << keyword;
  for (int k = 0; k < count; ++k) {
    std::snprintf(buffer, sizeof buffer, " %.9g", static_cast<double>(values[k]));
    out << buffer;
  }
  out << '\n';
}

void CheckUnwrapped(const KorModel& model, const KorModelFace& face) {
  if (face.uvs.size() != 2 * static_cast<std::size_t>(face.VertexCount()))
    throw std::invalid_argument(model.path + ": " + face.name + " has no texture coordinates");
}

}  // namespace

KorObjWriter::KorObjWriter(KorObjWriteOptions options) : options_(std::move(options)) {}

void KorObjWriter::WriteObj(const std::vector<const KorModel*>& models, std::ostream& out) const {
  for (const KorModel* model : models)
    for (const KorModelFace& face : model->faces) CheckUnwrapped(*model, face);

  out << "# texture coordinates by korunwrap\n";
  if (!options_.materialLibrary.empty()) out << "mtllib " << options_.materialLibrary << '\n';
  long long base = 1;
  int faceNumber = 0;
  for (const KorModel* model : models) {
    out << "o " << model->stem << '\n';
    for (const KorModelFace& face : model->faces) {
      out << "g face_" << faceNumber++ << '\n';
      if (!options_.materialLibrary.empty()) out << "usemtl " << MaterialName() << '\n';
      for (int v = 0; v < face.VertexCount(); ++v) PutFloats(out, "v", &face.positions[3 * std::size_t(v)], 3);
      for (int v = 0; v < face.VertexCount(); ++v) PutFloats(out, "vt", &face.uvs[2 * std::size_t(v)], 2);
      for (int v = 0; v < face.VertexCount(); ++v) PutFloats(out, "vn", &face.normals[3 * std::size_t(v)], 3);
      for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
        out << 'f';
        for (std::size_t k = 0; k < 3; ++k) {
          const long long index = base + face.triangles[t + k];
          out << ' ' << index << '/' << index << '/' << index;
        }
        out << '\n';
      }
      base += face.VertexCount();
    }
  }
}

void KorObjWriter::WriteMaterialLibrary(std::ostream& out) const {
  out << "# material of korunwrap's atlas\n"
      << "newmtl " << MaterialName() << '\n'
      << "Ka 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
  if (!options_.texturePath.empty()) out << "map_Kd " << options_.texturePath << '\n';
}
