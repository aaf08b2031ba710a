#include "tools/io/KorObjWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/io/KorOrderedChunkWriter.h"

namespace {

// Room enough for any one line of numbers: "vn" and three floats, or "f" and
// three corners of three 19-digit references.
constexpr std::size_t kLongestLine = 256;
// Lines per chunk of the file: formatted on one thread as one piece, small
// enough that the chunks in flight hold a few megabytes, large enough that
// handing them out costs nothing.
constexpr std::size_t kChunkLines = 16384;

// Lines appended to a string through a pointer: formatting through a stream
// number by number cost more than the whole unwrap of a large model.
class ObjText {
 public:
  explicit ObjText(std::string& text) : text_(text), used_(text.size()) { Grow(0); }
  ObjText(const ObjText&) = delete;
  ObjText& operator=(const ObjText&) = delete;
  // The string keeps what was put, and nothing beyond it.
  ~ObjText() { text_.resize(Used()); }

  void PutText(std::string_view text) {
    Reserve(text.size());
    Copy(text);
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

 private:
  std::size_t Used() const { return at_ == nullptr ? used_ : static_cast<std::size_t>(at_ - text_.data()); }
  void Reserve(std::size_t size) {
    if (static_cast<std::size_t>(end_ - at_) < size) Grow(size);
  }
  // Room for `size` more bytes: the string is sized to its room, and cut
  // back to what was put at the end.
  void Grow(std::size_t size) {
    const std::size_t used = Used();
    text_.resize(std::max({text_.capacity(), 2 * used, used + size + kLongestLine}));
    at_ = text_.data() + used;
    end_ = text_.data() + text_.size();
  }
  void Copy(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }

  std::string& text_;
  std::size_t used_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// A run of one face's lines, or a model's "o" line (no face): lines count
// v, then vt, then vn (one each per vertex), then f (one per triangle). The
// run that starts a face also puts its group and material.
struct ObjSpan {
  const KorModel* model = nullptr;
  const KorModelFace* face = nullptr;
  std::size_t first = 0;
  std::size_t last = 0;
  long long base = 1;  // the file's number of the face's vertex 0
  int faceNumber = 0;
};

// The file cut into chunks of about kChunkLines lines: spans of the models
// in file order, and where each chunk's spans begin (with the end as the
// last entry). A face longer than a chunk is cut across several.
struct ObjChunks {
  std::vector<ObjSpan> spans;
  std::vector<std::size_t> starts;

  static ObjChunks Plan(const std::vector<const KorModel*>& models) {
    ObjChunks plan;
    plan.starts.push_back(0);
    std::size_t lines = 0;
    const auto add = [&](const ObjSpan& span, std::size_t count) {
      if (lines > 0 && lines + count > kChunkLines) {
        plan.starts.push_back(plan.spans.size());
        lines = 0;
      }
      plan.spans.push_back(span);
      lines += count;
    };
    long long base = 1;
    int faceNumber = 0;
    for (const KorModel* model : models) {
      add({model, nullptr, 0, 0, base, faceNumber}, 1);
      for (const KorModelFace& face : model->faces) {
        const std::size_t total = 3 * static_cast<std::size_t>(face.VertexCount()) + face.triangles.size() / 3;
        std::size_t first = 0;
        do {
          const std::size_t last = std::min(total, first + kChunkLines);
          add({model, &face, first, last, base, faceNumber}, last - first + (first == 0 ? 2 : 0));
          first = last;
        } while (first < total);
        base += face.VertexCount();
        ++faceNumber;
      }
    }
    plan.starts.push_back(plan.spans.size());
    return plan;
  }
  std::size_t Count() const { return starts.size() - 1; }
};

// A face of a product tree is known by its path in the tree, others by
// their number in the file.
bool NamedByProduct(const KorModelFace& face) { return face.product >= 0; }

// The group and material lines that start a face.
void PutFaceHeader(ObjText& text, const ObjSpan& span, const std::string& material) {
  if (NamedByProduct(*span.face))
    text.PutText("g " + span.face->name + '\n');
  else
    text.PutLine("g face_", span.faceNumber);
  // `material` is the atlas's line; a coloured face has its colour's.
  text.PutText(material.empty() || !span.face->coloured ? material
                                                        : "usemtl " + KorObjWriter::MaterialName(*span.face) + '\n');
}

void PutSpan(ObjText& text, const ObjSpan& span, const std::string& material) {
  if (span.face == nullptr) {
    text.PutText("o " + span.model->stem + '\n');
    return;
  }
  const KorModelFace& face = *span.face;
  if (span.first == 0) PutFaceHeader(text, span, material);
  const auto vertices = static_cast<std::size_t>(face.VertexCount());
  std::size_t line = span.first;
  for (; line < span.last && line < vertices; ++line) text.PutCoordinates("v", &face.positions[3 * line], 3);
  for (; line < span.last && line < 2 * vertices; ++line) text.PutFloats("vt", &face.uvs[2 * (line - vertices)], 2);
  for (; line < span.last && line < 3 * vertices; ++line)
    text.PutFloats("vn", &face.normals[3 * (line - 2 * vertices)], 3);
  for (; line < span.last; ++line) {
    const std::size_t t = 3 * (line - 3 * vertices);
    const long long corners[3] = {span.base + face.triangles[t], span.base + face.triangles[t + 1],
                                  span.base + face.triangles[t + 2]};
    text.PutTriangle(corners);
  }
}

void CheckUnwrapped(const KorModel& model, const KorModelFace& face) {
  if (face.uvs.size() != 2 * static_cast<std::size_t>(face.VertexCount()))
    throw std::invalid_argument(model.path + ": " + face.name + " has no texture coordinates");
}

void CheckName(const std::string& what, const std::string& name) {
  const std::string problem = KorObjWriter::NameProblem(name);
  if (!problem.empty()) throw std::invalid_argument(what + " cannot be written into an OBJ: " + problem);
}

// The faces' colours as materials, each once, in the order the faces use
// them.
std::vector<const KorModelFace*> ColouredMaterials(const std::vector<const KorModel*>& models) {
  std::vector<const KorModelFace*> firsts;
  std::set<std::string> named;
  for (const KorModel* model : models)
    for (const KorModelFace& face : model->faces)
      if (face.coloured && named.insert(KorObjWriter::MaterialName(face)).second) firsts.push_back(&face);
  return firsts;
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
    for (const KorModelFace& face : model->faces) {
      CheckUnwrapped(*model, face);
      if (NamedByProduct(face)) CheckName("face name " + face.name, face.name);
    }
  }

  const std::string material = options_.materialLibrary.empty() ? "" : std::string("usemtl ") + MaterialName() + '\n';
  const ObjChunks plan = ObjChunks::Plan(models);
  const auto format = [&](std::size_t chunk, std::string& bytes) {
    ObjText text(bytes);
    if (chunk == 0) {
      text.PutText("# texture coordinates by korunwrap\n");
      if (!options_.materialLibrary.empty()) text.PutText("mtllib " + options_.materialLibrary + '\n');
    }
    for (std::size_t s = plan.starts[chunk]; s < plan.starts[chunk + 1]; ++s) PutSpan(text, plan.spans[s], material);
  };
  KorOrderedChunkWriter::Write(std::max<std::size_t>(plan.Count(), 1), options_.threads, format, out);
}

void KorObjWriter::WriteMaterialLibrary(std::ostream& out) const { WriteMaterialLibrary({}, out); }

void KorObjWriter::WriteMaterialLibrary(const std::vector<const KorModel*>& models, std::ostream& out) const {
  CheckName("texture " + options_.texturePath, options_.texturePath);
  const std::string map = options_.texturePath.empty() ? "" : "map_Kd " + TextureReference(options_.texturePath) + '\n';
  out << "# material of korunwrap's atlas\n"
      << "newmtl " << MaterialName() << '\n'
      << "Ka 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
      << map;
  WriteColouredMaterials(models, out);
}

std::string KorObjWriter::MaterialName(const KorModelFace& face) {
  if (!face.coloured) return MaterialName();
  static const char* hex = "0123456789ABCDEF";
  std::string name = "colour_";
  for (const int level : ColourLevels(face)) {
    name.push_back(hex[level >> 4]);
    name.push_back(hex[level & 15]);
  }
  return name;
}

std::array<int, 3> KorObjWriter::ColourLevels(const KorModelFace& face) {
  std::array<int, 3> levels{};
  for (std::size_t k = 0; k < 3; ++k)
    levels[k] = static_cast<int>(std::lround(std::clamp(face.colour[k], 0.0f, 1.0f) * 255.0f));
  return levels;
}

void KorObjWriter::WriteColouredMaterials(const std::vector<const KorModel*>& models, std::ostream& out) const {
  for (const KorModelFace* face : ColouredMaterials(models)) {
    out << "newmtl " << MaterialName(*face) << "\nKa 1 1 1\n";
    // The atlas picture paints each chart in its face's colour, and a
    // reader multiplies the texture by Kd: the colour is in one of them.
    if (options_.texturePath.empty()) {
      const std::array<int, 3> levels = ColourLevels(*face);
      char kd[64];
      std::snprintf(kd, sizeof kd, "Kd %.4f %.4f %.4f\n", levels[0] / 255.0, levels[1] / 255.0, levels[2] / 255.0);
      out << kd;
    } else {
      out << "Kd 1 1 1\nmap_Kd " << TextureReference(options_.texturePath) << '\n';
    }
    out << "Ks 0 0 0\nd 1\nillum 1\n";
  }
}
