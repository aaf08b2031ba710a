#include "tools/io/KorObjWriter.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Text is gathered in a buffer of this size and handed to the stream in one
// write: formatting through the stream number by number cost more than the
// whole unwrap of a large model.
constexpr std::size_t kBufferSize = 1 << 20;
// Room enough for any one line of numbers: "vn" and three floats, or "f" and
// three corners of three 19-digit references.
constexpr std::size_t kLongestLine = 256;

class ObjText {
 public:
  explicit ObjText(std::ostream& out) : out_(out), buffer_(new char[kBufferSize]) {
    at_ = buffer_.get();
    end_ = at_ + kBufferSize;
  }
  ObjText(const ObjText&) = delete;
  ObjText& operator=(const ObjText&) = delete;

  void PutText(std::string_view text) {
    if (text.size() > kBufferSize / 2) {
      Flush();
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
      return;
    }
    Reserve(text.size());
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void PutLine(std::string_view keyword, long long number) {
    Reserve(kLongestLine);
    Copy(keyword);
    at_ = std::to_chars(at_, end_, number).ptr;
    *at_++ = '\n';
  }
  // Precision 9 in general format is printf's "%.9g" in the C locale: it
  // round-trips every float, and no locale can change the decimal point.
  void PutFloats(std::string_view keyword, const float* values, int count) {
    Reserve(kLongestLine);
    Copy(keyword);
    for (int k = 0; k < count; ++k) {
      *at_++ = ' ';
      at_ = std::to_chars(at_, end_, static_cast<double>(values[k]), std::chars_format::general, 9).ptr;
    }
    *at_++ = '\n';
  }
  // A position that is a float (a mesh read as floats) is written as a
  // float, the rest (CAD nodes) in the shortest form that gives the double
  // back: either way exactly what was read.
  void PutCoordinates(std::string_view keyword, const double* values, int count) {
    Reserve(kLongestLine);
    Copy(keyword);
    for (int k = 0; k < count; ++k) {
      *at_++ = ' ';
      const auto single = static_cast<float>(values[k]);
      if (static_cast<double>(single) == values[k])
        at_ = std::to_chars(at_, end_, values[k], std::chars_format::general, 9).ptr;
      else
        at_ = std::to_chars(at_, end_, values[k]).ptr;
    }
    *at_++ = '\n';
  }
  // "f a/a/a b/b/b c/c/c": each number formatted once and copied twice.
  void PutTriangle(const long long corners[3]) {
    Reserve(kLongestLine);
    *at_++ = 'f';
    for (int k = 0; k < 3; ++k) {
      *at_++ = ' ';
      char* const first = at_;
      at_ = std::to_chars(at_, end_, corners[k]).ptr;
      const auto length = static_cast<std::size_t>(at_ - first);
      for (int copy = 0; copy < 2; ++copy) {
        *at_++ = '/';
        std::memcpy(at_, first, length);
        at_ += length;
      }
    }
    *at_++ = '\n';
  }
  void Flush() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(at_ - buffer_.get()));
    at_ = buffer_.get();
  }

 private:
  void Reserve(std::size_t size) {
    if (static_cast<std::size_t>(end_ - at_) < size) Flush();
  }
  void Copy(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  char* at_;
  char* end_;
};

void CheckUnwrapped(const KorModel& model, const KorModelFace& face) {
  if (face.uvs.size() != 2 * static_cast<std::size_t>(face.VertexCount()))
    throw std::invalid_argument(model.path + ": " + face.name + " has no texture coordinates");
}

void CheckName(const std::string& what, const std::string& name) {
  const std::string problem = KorObjWriter::NameProblem(name);
  if (!problem.empty()) throw std::invalid_argument(what + " cannot be written into an OBJ: " + problem);
}

// A texture name that begins with '-' would be read as an option of map_Kd.
std::string TextureReference(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

}  // namespace

std::string KorObjWriter::NameProblem(const std::string& name) {
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') return "it holds a line break";
    if (code < 0x20 || code == 0x7f) return "it holds a control character";
  }
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) return "it begins or ends with a space";
  if (!name.empty() && name.back() == '\\') return "it ends in a backslash";
  return "";
}

KorObjWriter::KorObjWriter(KorObjWriteOptions options) : options_(std::move(options)) {}

void KorObjWriter::WriteObj(const std::vector<const KorModel*>& models, std::ostream& out) const {
  CheckName("material library " + options_.materialLibrary, options_.materialLibrary);
  for (const KorModel* model : models) {
    CheckName("model name " + model->stem, model->stem);
    for (const KorModelFace& face : model->faces) CheckUnwrapped(*model, face);
  }

  ObjText text(out);
  text.PutText("# texture coordinates by korunwrap\n");
  if (!options_.materialLibrary.empty()) text.PutText("mtllib " + options_.materialLibrary + '\n');
  const std::string material = options_.materialLibrary.empty() ? "" : std::string("usemtl ") + MaterialName() + '\n';
  long long base = 1;
  int faceNumber = 0;
  for (const KorModel* model : models) {
    text.PutText("o " + model->stem + '\n');
    for (const KorModelFace& face : model->faces) {
      text.PutLine("g face_", faceNumber++);
      text.PutText(material);
      for (int v = 0; v < face.VertexCount(); ++v) text.PutCoordinates("v", &face.positions[3 * std::size_t(v)], 3);
      for (int v = 0; v < face.VertexCount(); ++v) text.PutFloats("vt", &face.uvs[2 * std::size_t(v)], 2);
      for (int v = 0; v < face.VertexCount(); ++v) text.PutFloats("vn", &face.normals[3 * std::size_t(v)], 3);
      for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
        const long long corners[3] = {base + face.triangles[t], base + face.triangles[t + 1],
                                      base + face.triangles[t + 2]};
        text.PutTriangle(corners);
      }
      base += face.VertexCount();
    }
  }
  text.Flush();
}

void KorObjWriter::WriteMaterialLibrary(std::ostream& out) const {
  CheckName("texture " + options_.texturePath, options_.texturePath);
  out << "# material of korunwrap's atlas\n"
      << "newmtl " << MaterialName() << '\n'
      << "Ka 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
  if (!options_.texturePath.empty()) out << "map_Kd " << TextureReference(options_.texturePath) << '\n';
}
