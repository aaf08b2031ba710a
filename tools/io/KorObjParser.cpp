#include "tools/io/KorObjParser.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "tools/io/KorInputError.h"
#include "tools/io/KorPolygonTriangulator.h"
#include "tools/io/KorTextCursor.h"

namespace {

// The largest vertex count the int-numbered arrays downstream can take.
constexpr std::size_t kMaximumItems = std::numeric_limits<int>::max() / 3;
constexpr float kNoTexcoord = std::numeric_limits<float>::infinity();
// Text is cut into pieces of at least this size, each parsed on a thread of
// its own; a smaller file is one piece.
constexpr std::size_t kPieceBytes = 4 << 20;
constexpr unsigned kMaximumThreads = 8;

// A line of a piece that shapes the parts: a face, or a change of group or
// material. Lines are counted from 1 within the piece.
struct Record {
  enum class Kind { Face, Group, Material };
  Kind kind;
  long long line;
  // Face: its corners' references, 3 per corner from `first` (vertex,
  // texture coordinate, normal as written; 0 where absent), and how many
  // of each item the piece had defined before it.
  std::size_t first = 0;
  std::size_t count = 0;
  long long vertices = 0, texcoords = 0, normals = 0;
  // Group or material: its name.
  std::string_view name{};
};

// One piece of the text, read without knowing what came before it: what
// needs that (references, parts) is resolved once all pieces are read.
struct Piece {
  std::string_view text;
  std::vector<KorCoordinate> positions;
  std::vector<float> texcoords;  // u, v each
  std::vector<float> normals;
  std::vector<Record> records;
  std::vector<long long> references;
  long long lines = 0;
  // How many of each item the piece defines.
  long long vertexCount = 0, texcoordCount = 0, normalCount = 0;
  // The piece's first fault, after all its records: a line within the
  // piece (0 for none) and the reason.
  bool faulted = false;
  long long faultLine = 0;
  std::string fault;
  std::exception_ptr failure;  // anything else that went wrong
};

class PieceReader {
 public:
  PieceReader(Piece& piece, const std::string& path)
      : piece_(piece), path_(path), cursor_(piece.text, path, KorTextCursor::Controls::Blanks) {}

  void Read() {
    try {
      while (cursor_.NextLine()) ReadLine();
    } catch (const KorInputError& error) {
      piece_.faulted = true;
      piece_.faultLine = error.Line();
      // The reason without "PATH:LINE: ", which the whole file's line
      // replaces.
      const std::size_t prefix = path_.size() + 2 + (error.Line() > 0 ? std::to_string(error.Line()).size() + 1 : 0);
      piece_.fault = std::string(error.what()).substr(prefix);
    } catch (...) {
      piece_.failure = std::current_exception();
    }
    piece_.lines = cursor_.LineNumber();
    piece_.vertexCount = static_cast<long long>(piece_.positions.size() / 3);
    piece_.texcoordCount = static_cast<long long>(piece_.texcoords.size() / 2);
    piece_.normalCount = static_cast<long long>(piece_.normals.size() / 3);
  }

 private:
  void ReadLine() {
    const std::string_view keyword = cursor_.NextToken();
    if (keyword.empty() || keyword[0] == '#') return;
    if (keyword == "v") {
      ReadNumbers(3, "vertex", piece_.positions);
    } else if (keyword == "vt") {
      // Only u is required; a v that is missing or no number counts as 0,
      // as the general readers take it.
      ReadNumbers(1, "texture coordinate", piece_.texcoords);
      double v = 0;
      if (!KorTextCursor::ParseDouble(cursor_.NextToken(), v) || !std::isfinite(v)) v = 0;
      piece_.texcoords.push_back(static_cast<float>(v));
    } else if (keyword == "vn") {
      ReadNumbers(3, "normal", piece_.normals);
    } else if (keyword == "f") {
      ReadFace();
    } else if (keyword == "g" || keyword == "o") {
      const std::string_view line = cursor_.Line();
      Add(Record::Kind::Group, line.substr(static_cast<std::size_t>(keyword.data() + keyword.size() - line.data())));
    } else if (keyword == "usemtl") {
      Add(Record::Kind::Material, cursor_.NextToken());
    }
    // Other keywords (points, lines, smoothing groups, material libraries,
    // free-form geometry) carry nothing a surface is made of.
  }

  void Add(Record::Kind kind, std::string_view name) {
    Record record{kind, cursor_.LineNumber()};
    record.name = name;
    piece_.records.push_back(record);
  }

  template <class T>
  void ReadNumbers(int required, const char* what, std::vector<T>& values) {
    for (int k = 0; k < required; ++k) {
      const std::string_view token = cursor_.NextToken();
      if (token.empty()) cursor_.Fail(std::string(what) + " needs " + std::to_string(required) + " numbers");
      double value = 0;
      if (!KorTextCursor::ParseDouble(token, value))
        cursor_.Fail(std::string(what) + ": '" + std::string(token) + "' is not a number");
      if (!std::isfinite(value))
        cursor_.Fail(std::string(what) + ": coordinate '" + std::string(token) + "' is not finite");
      values.push_back(static_cast<T>(value));
    }
  }

  long long Reference(std::string_view text, std::string_view corner) const {
    long long value = 0;
    if (!KorTextCursor::ParseInteger(text, value) || value == 0)
      cursor_.Fail("face corner '" + std::string(corner) + "' is not a valid reference");
    return value;
  }

  void ReadFace() {
    Record record{Record::Kind::Face, cursor_.LineNumber()};
    record.first = piece_.references.size();
    record.vertices = static_cast<long long>(piece_.positions.size() / 3);
    record.texcoords = static_cast<long long>(piece_.texcoords.size() / 2);
    record.normals = static_cast<long long>(piece_.normals.size() / 3);
    for (std::string_view corner = cursor_.NextToken(); !corner.empty(); corner = cursor_.NextToken()) {
      std::string_view parts[3];
      std::size_t start = 0;
      for (int k = 0; k < 3 && start != std::string_view::npos; ++k) {
        const std::size_t slash = corner.find('/', start);
        parts[k] = corner.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        start = slash == std::string_view::npos ? slash : slash + 1;
      }
      // What follows a third slash names nothing the format defines.
      if (parts[0].empty()) cursor_.Fail("face corner '" + std::string(corner) + "' names no vertex");
      piece_.references.push_back(Reference(parts[0], corner));
      piece_.references.push_back(parts[1].empty() ? 0 : Reference(parts[1], corner));
      piece_.references.push_back(parts[2].empty() ? 0 : Reference(parts[2], corner));
      ++record.count;
    }
    if (record.count < 3) cursor_.Fail("face needs at least 3 corners");
    piece_.records.push_back(record);
  }

  Piece& piece_;
  const std::string& path_;
  KorTextCursor cursor_;
};

// The text in pieces that end at line ends, as many as the threads it is
// worth.
std::vector<Piece> Cut(std::string_view text) {
  const unsigned hardware = std::max(1u, std::min(kMaximumThreads, std::thread::hardware_concurrency()));
  const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(hardware, text.size() / kPieceBytes));
  std::vector<Piece> pieces(count);
  std::size_t start = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t end = k + 1 == count ? text.size() : std::max(start, text.size() / count * (k + 1));
    if (end < text.size()) {
      const std::size_t newline = text.find('\n', end);
      end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    pieces[k].text = text.substr(start, end - start);
    start = end;
  }
  return pieces;
}

// Puts the pieces together in file order: references resolved against
// everything defined before them, parts formed, each numbering the
// distinct v/vt/vn triples its faces name.
class ObjAssembler {
 public:
  explicit ObjAssembler(const std::string& path) : path_(path) {}

  KorRawMesh Assemble(std::vector<Piece>& pieces) {
    Gather(pieces);
    for (Piece& piece : pieces) {
      if (piece.failure) std::rethrow_exception(piece.failure);
      for (const Record& record : piece.records) Take(piece, record);
      if (piece.faulted) {
        if (piece.faultLine > 0) throw KorInputError(path_, lineBase_ + piece.faultLine, piece.fault);
        throw KorInputError(path_, piece.fault);
      }
      vertexBase_ += piece.vertexCount;
      texcoordBase_ += piece.texcoordCount;
      normalBase_ += piece.normalCount;
      lineBase_ += piece.lines;
      // What is taken is not needed again.
      std::vector<Record>().swap(piece.records);
      std::vector<long long>().swap(piece.references);
    }
    KorRawMesh mesh;
    for (Part& part : parts_) {
      if (part.raw.triangles.empty()) continue;
      if (!part.anyNormal) part.raw.normals.clear();
      if (!part.anyTexcoord) part.raw.texcoords.clear();
      mesh.parts.push_back(std::move(part.raw));
    }
    if (faces_ == 0) throw KorInputError(path_, "holds no faces");
    return mesh;
  }

 private:
  struct Part {
    std::string_view group;
    std::string_view material;
    KorRawPart raw;
    bool anyNormal = false;
    bool anyTexcoord = false;
  };
  // The part's vertices at one file vertex, chained: one per distinct
  // texture coordinate and normal the part's corners pair it with.
  struct Use {
    long long texcoord, normal;
    int local;
    int next;
  };

  // The pieces' items in one array each, numbered as the file numbers them.
  void Gather(std::vector<Piece>& pieces) {
    std::size_t p = 0, t = 0, n = 0;
    for (const Piece& piece : pieces)
      p += piece.positions.size(), t += piece.texcoords.size(), n += piece.normals.size();
    if (p / 3 > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
    positions_.reserve(p), texcoords_.reserve(t), normals_.reserve(n);
    for (Piece& piece : pieces) {
      positions_.insert(positions_.end(), piece.positions.begin(), piece.positions.end());
      texcoords_.insert(texcoords_.end(), piece.texcoords.begin(), piece.texcoords.end());
      normals_.insert(normals_.end(), piece.normals.begin(), piece.normals.end());
      std::vector<KorCoordinate>().swap(piece.positions);
      std::vector<float>().swap(piece.texcoords);
      std::vector<float>().swap(piece.normals);
    }
    firstUse_.assign(positions_.size() / 3, -1);
    useStamp_.assign(positions_.size() / 3, -1);
  }

  [[noreturn]] void Fail(const Record& record, const std::string& reason) const {
    throw KorInputError(path_, lineBase_ + record.line, reason);
  }

  void Take(const Piece& piece, const Record& record) {
    if (record.kind == Record::Kind::Group) {
      if (parts_.empty() || record.name != parts_.back().group)
        StartPart(record.name, parts_.empty() ? std::string_view() : parts_.back().material);
    } else if (record.kind == Record::Kind::Material) {
      if (parts_.empty()) StartPart({}, record.name);
      if (record.name != parts_.back().material) {
        if (parts_.back().raw.triangles.empty())
          parts_.back().material = record.name;
        else
          StartPart(parts_.back().group, record.name);
      }
    } else {
      TakeFace(piece, record);
    }
  }

  void StartPart(std::string_view group, std::string_view material) {
    if (!parts_.empty() && parts_.back().raw.triangles.empty()) {
      parts_.back().group = group;
      parts_.back().material = material;
    } else {
      parts_.push_back({group, material, {}, false, false});
    }
    ++stamp_;
    uses_.clear();
  }

  // The item a reference names, counted from 0, or a fault at the face.
  long long Resolve(const Record& record, long long value, long long defined, const char* what) const {
    const long long index = value > 0 ? value : defined + value + 1;
    if (index < 1 || index > defined)
      Fail(record, std::string("face refers to ") + what + " " + std::to_string(value) + " but only " +
                       std::to_string(defined) + " are defined before it");
    return index - 1;
  }

  void TakeFace(const Piece& piece, const Record& record) {
    if (parts_.empty()) StartPart({}, {});
    corners_.clear();
    for (std::size_t k = 0; k < record.count; ++k) {
      const long long* reference = &piece.references[record.first + 3 * k];
      const long long v = Resolve(record, reference[0], vertexBase_ + record.vertices, "vertex");
      const long long vt = reference[1] == 0
                               ? -1
                               : Resolve(record, reference[1], texcoordBase_ + record.texcoords, "texture coordinate");
      const long long vn =
          reference[2] == 0 ? -1 : Resolve(record, reference[2], normalBase_ + record.normals, "normal");
      corners_.push_back(LocalVertex(v, vt, vn));
    }
    KorRawPart& raw = parts_.back().raw;
    if (!KorPolygonTriangulator::Triangulate(corners_.data(), static_cast<int>(corners_.size()), raw.positions,
                                             raw.triangles))
      Fail(record, KorPolygonTriangulator::RefusalReason(static_cast<int>(corners_.size())));
    if (raw.triangles.size() / 3 > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
    ++faces_;
  }

  int LocalVertex(long long vertex, long long texcoord, long long normal) {
    Part& part = parts_.back();
    const auto v = static_cast<std::size_t>(vertex);
    if (useStamp_[v] != stamp_) {
      useStamp_[v] = stamp_;
      firstUse_[v] = -1;
    }
    for (int use = firstUse_[v]; use >= 0; use = uses_[static_cast<std::size_t>(use)].next)
      if (uses_[static_cast<std::size_t>(use)].texcoord == texcoord &&
          uses_[static_cast<std::size_t>(use)].normal == normal)
        return uses_[static_cast<std::size_t>(use)].local;
    const int local = part.raw.VertexCount();
    uses_.push_back({texcoord, normal, local, firstUse_[v]});
    firstUse_[v] = static_cast<int>(uses_.size() - 1);
    part.raw.positions.insert(part.raw.positions.end(), &positions_[3 * v], &positions_[3 * v] + 3);
    if (normal >= 0) {
      part.anyNormal = true;
      const float* n = &normals_[3 * static_cast<std::size_t>(normal)];
      part.raw.normals.insert(part.raw.normals.end(), n, n + 3);
    } else {
      part.raw.normals.insert(part.raw.normals.end(), {std::nanf(""), 0.0f, 0.0f});
    }
    if (texcoord >= 0) {
      part.anyTexcoord = true;
      const float* t = &texcoords_[2 * static_cast<std::size_t>(texcoord)];
      part.raw.texcoords.insert(part.raw.texcoords.end(), t, t + 2);
    } else {
      part.raw.texcoords.insert(part.raw.texcoords.end(), {kNoTexcoord, kNoTexcoord});
    }
    return local;
  }

  const std::string& path_;
  std::vector<KorCoordinate> positions_;
  std::vector<float> texcoords_;
  std::vector<float> normals_;
  long long vertexBase_ = 0, texcoordBase_ = 0, normalBase_ = 0, lineBase_ = 0;
  std::vector<Part> parts_;
  // Per file vertex: the stamp of the part whose uses firstUse_ holds.
  std::vector<int> firstUse_;
  std::vector<long long> useStamp_;
  std::vector<Use> uses_;
  long long stamp_ = 0;
  std::vector<int> corners_;
  long long faces_ = 0;
};

}  // namespace

KorRawMesh KorObjParser::Parse(std::string_view text, const std::string& path) {
  std::vector<Piece> pieces = Cut(text);
  if (pieces.size() == 1) {
    PieceReader(pieces[0], path).Read();
  } else {
    std::vector<std::thread> threads;
    threads.reserve(pieces.size() - 1);
    // A thread that cannot start leaves its pieces to the ones that did.
    std::size_t started = 0;
    try {
      for (std::size_t k = 1; k < pieces.size(); ++k, ++started)
        threads.emplace_back([&pieces, &path, k] { PieceReader(pieces[k], path).Read(); });
    } catch (...) {
    }
    PieceReader(pieces[0], path).Read();
    for (std::thread& thread : threads) thread.join();
    for (std::size_t k = started + 1; k < pieces.size(); ++k) PieceReader(pieces[k], path).Read();
  }
  return ObjAssembler(path).Assemble(pieces);
}
