#include "tools/io/KorObjWriter.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace {

// Text is gathered in a buffer of this size and handed to the stream in one
// write: formatting through the stream number by number cost more than the
// whole unwrap of a large model.
constexpr std::size_t kFlushSize = 1 << 20;

class ObjText {
 public:
  explicit ObjText(std::ostream& out) : out_(out) { text_.reserve(kFlushSize + 4096); }
  ~ObjText() = default;
  ObjText(const ObjText&) = delete;
  ObjText& operator=(const ObjText&) = delete;

  void Put(char c) { text_ += c; }
  void Put(const std::string& s) { text_ += s; }
  void Put(const char* s) { text_ += s; }
  // Precision 9 in general format is printf's "%.9g" in the C locale: it
  // round-trips every float, and no locale can change the decimal point.
  void PutFloat(float value) {
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::general, 9).ptr;
    text_.append(digits, end);
  }
  void PutInteger(long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_.append(digits, end);
  }
  void PutFloats(const char* keyword, const float* values, int count) {
    text_ += keyword;
    for (int k = 0; k < count; ++k) {
      text_ += ' ';
      PutFloat(values[k]);
    }
    text_ += '\n';
  }
  // Hands the text gathered so far to the stream once there is enough of it.
  void Drain() {
    if (text_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

void CheckUnwrapped(const KorModel& model, const KorModelFace& face) {
  if (face.uvs.size() != 2 * static_cast<std::size_t>(face.VertexCount()))
    throw std::invalid_argument(model.path + ": " + face.name + " has no texture coordinates");
}

}  // namespace

KorObjWriter::KorObjWriter(KorObjWriteOptions options) : options_(std::move(options)) {}

void KorObjWriter::WriteObj(const std::vector<const KorModel*>& models, std::ostream& out) const {
  for (const KorModel* model : models)
    for (const KorModelFace& face : model->faces) CheckUnwrapped(*model, face);

  ObjText text(out);
  text.Put("# texture coordinates by korunwrap\n");
  if (!options_.materialLibrary.empty()) {
    text.Put("mtllib ");
    text.Put(options_.materialLibrary);
    text.Put('\n');
  }
  const std::string material = options_.materialLibrary.empty() ? "" : std::string("usemtl ") + MaterialName() + '\n';
  long long base = 1;
  int faceNumber = 0;
  for (const KorModel* model : models) {
    text.Put("o ");
    text.Put(model->stem);
    text.Put('\n');
    for (const KorModelFace& face : model->faces) {
      text.Put("g face_");
      text.PutInteger(faceNumber++);
      text.Put('\n');
      text.Put(material);
      for (int v = 0; v < face.VertexCount(); ++v) text.PutFloats("v", &face.positions[3 * std::size_t(v)], 3);
      for (int v = 0; v < face.VertexCount(); ++v) text.PutFloats("vt", &face.uvs[2 * std::size_t(v)], 2);
      for (int v = 0; v < face.VertexCount(); ++v) text.PutFloats("vn", &face.normals[3 * std::size_t(v)], 3);
      for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
        text.Put('f');
        for (std::size_t k = 0; k < 3; ++k) {
          const long long index = base + face.triangles[t + k];
          text.Put(' ');
          text.PutInteger(index);
          text.Put('/');
          text.PutInteger(index);
          text.Put('/');
          text.PutInteger(index);
        }
        text.Put('\n');
      }
      base += face.VertexCount();
      text.Drain();
    }
  }
  text.Flush();
}

void KorObjWriter::WriteMaterialLibrary(std::ostream& out) const {
  out << "# material of korunwrap's atlas\n"
      << "newmtl " << MaterialName() << '\n'
      << "Ka 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
  if (!options_.texturePath.empty()) out << "map_Kd " << options_.texturePath << '\n';
}
