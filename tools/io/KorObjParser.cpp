#include "tools/io/KorObjParser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "tools/io/KorHelperThreads.h"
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

// Where in the file something went wrong: the piece, then the record
// within it (-1: before its records, kAfterRecords: after them).
using FilePlace = std::pair<std::size_t, long long>;
constexpr long long kAfterRecords = std::numeric_limits<long long>::max();
constexpr FilePlace kNowhere{std::numeric_limits<std::size_t>::max(), kAfterRecords};

// What came before one piece in the file.
struct PieceBase {
  long long vertices = 0, texcoords = 0, normals = 0, lines = 0;
};

// One part of the file: its name and material, and the records of its
// faces, as runs of records within one piece (a run may hold records of
// other kinds, which are passed over).
struct PartPlan {
  struct Run {
    std::size_t piece;
    std::size_t first, last;
  };
  std::string_view group;
  std::string_view material;
  std::vector<Run> runs;
  std::size_t corners = 0;
};

// The file's parts as its group and material lines make them, in file
// order, up to the first fault of a piece (its failure, or the first line
// it could not read).
struct FilePlan {
  std::vector<PartPlan> parts;
  long long faces = 0;
  FilePlace fault = kNowhere;

  explicit FilePlan(const std::vector<Piece>& pieces) {
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Piece& piece = pieces[k];
      if (piece.failure) {
        fault = {k, -1};
        return;
      }
      for (std::size_t r = 0; r < piece.records.size(); ++r) Take(k, r, piece.records[r]);
      if (piece.faulted) {
        fault = {k, kAfterRecords};
        return;
      }
    }
  }

 private:
  void Take(std::size_t piece, std::size_t index, const Record& record) {
    if (record.kind == Record::Kind::Group) {
      if (parts.empty() || record.name != parts.back().group)
        StartPart(record.name, parts.empty() ? std::string_view() : parts.back().material);
    } else if (record.kind == Record::Kind::Material) {
      if (parts.empty()) StartPart({}, record.name);
      if (record.name != parts.back().material) {
        if (parts.back().runs.empty())
          parts.back().material = record.name;
        else
          StartPart(parts.back().group, record.name);
      }
    } else {
      // Every face read has 3 corners or more, and so gives its part
      // triangles.
      if (parts.empty()) StartPart({}, {});
      PartPlan& part = parts.back();
      if (!part.runs.empty() && part.runs.back().piece == piece)
        part.runs.back().last = index + 1;
      else
        part.runs.push_back({piece, index, index + 1});
      part.corners += record.count;
      ++faces;
    }
  }

  void StartPart(std::string_view group, std::string_view material) {
    if (!parts.empty() && parts.back().runs.empty()) {
      parts.back().group = group;
      parts.back().material = material;
    } else {
      parts.push_back({group, material, {}, 0});
    }
  }
};

// Builds the parts of a plan, each numbering the distinct v/vt/vn triples
// its faces name in the order they first appear. A part is built by one
// thread alone: its references resolved against everything the file
// defined before each face, its polygons triangulated. A part's first
// fault ends it; which fault the file reports is decided once all are
// built.
class PartBuilder {
 public:
  PartBuilder(const std::vector<Piece>& pieces, const std::vector<PieceBase>& bases, const std::string& path,
              const std::vector<KorCoordinate>& positions, const std::vector<float>& texcoords,
              const std::vector<float>& normals)
      : pieces_(pieces), bases_(bases), path_(path), positions_(positions), texcoords_(texcoords), normals_(normals) {}

  // Returns where the part failed (kNowhere when it did not) and the
  // failure in `failure`.
  FilePlace Build(const PartPlan& plan, KorRawPart& raw, std::exception_ptr& failure) {
    Reset(plan);
    anyNormal_ = anyTexcoord_ = false;
    for (const PartPlan::Run& run : plan.runs)
      for (std::size_t r = run.first; r < run.last; ++r) {
        const Record& record = pieces_[run.piece].records[r];
        if (record.kind != Record::Kind::Face) continue;
        try {
          TakeFace(run.piece, record, raw);
        } catch (...) {
          failure = std::current_exception();
          return {run.piece, static_cast<long long>(r)};
        }
      }
    if (!anyNormal_) raw.normals.clear();
    if (!anyTexcoord_) raw.texcoords.clear();
    return kNowhere;
  }

 private:
  // The part's vertices at one file vertex, chained: one per distinct
  // texture coordinate and normal the part's corners pair it with.
  struct Use {
    long long texcoord, normal;
    int local;
    int next;
  };
  // A file vertex the part uses, and the first of its uses.
  struct Slot {
    int vertex = -1;
    int firstUse = -1;
  };

  // Most files define a part's vertices together, so that its corners name
  // a short range of them: a table indexed by the vertex within that range
  // keeps the file's order and costs one look each. Where the range is long
  // (a file whose groups share one pool of vertices) a hash table takes
  // its place, sized by the part rather than the file.
  static constexpr std::size_t kRangePerCorner = 4;
  static constexpr std::size_t kShortRange = 1024;

  // An empty table for the file vertices the corners of `plan` name.
  void Reset(const PartPlan& plan) {
    uses_.clear();
    const std::size_t vertices = positions_.size() / 3;
    ranged_ = vertices <= kRangePerCorner * plan.corners + kShortRange;
    if (ranged_) {
      // The whole file is range enough: no need to look for the part's.
      rangeStart_ = 0;
      firstUses_.assign(vertices, -1);
      return;
    }
    long long lo = std::numeric_limits<long long>::max(), hi = -1;
    for (const PartPlan::Run& run : plan.runs) {
      const Piece& piece = pieces_[run.piece];
      const long long before = bases_[run.piece].vertices;
      for (std::size_t r = run.first; r < run.last; ++r) {
        const Record& record = piece.records[r];
        if (record.kind != Record::Kind::Face) continue;
        const long long defined = before + record.vertices;
        for (std::size_t k = 0; k < record.count; ++k) {
          // Faulty references are left to the faces themselves.
          const long long value = piece.references[record.first + 3 * k];
          const long long index = value > 0 ? value - 1 : defined + value;
          if (index < 0 || index >= defined) continue;
          lo = std::min(lo, index);
          hi = std::max(hi, index);
        }
      }
    }
    if (hi < lo) lo = hi = 0;
    const auto range = static_cast<std::size_t>(hi - lo + 1);
    ranged_ = range <= kRangePerCorner * plan.corners + kShortRange;
    if (ranged_) {
      rangeStart_ = lo;
      firstUses_.assign(range, -1);
      return;
    }
    std::size_t capacity = 16;
    while (capacity < 2 * std::min(plan.corners, range)) capacity *= 2;
    slots_.assign(capacity, Slot());
  }

  // The first use of file vertex `vertex` (one a face resolved), -1 while
  // it has none.
  int& FirstUse(long long vertex) {
    if (ranged_) return firstUses_[static_cast<std::size_t>(vertex - rangeStart_)];
    const auto key = static_cast<int>(vertex);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = (static_cast<std::size_t>(key) * 0x9E3779B97F4A7C15ull) >> 20 & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.vertex == key || slot.vertex < 0) {
        slot.vertex = key;
        return slot.firstUse;
      }
    }
  }

  [[noreturn]] void Fail(std::size_t piece, const Record& record, const std::string& reason) const {
    throw KorInputError(path_, bases_[piece].lines + record.line, reason);
  }

  // The item a reference names, counted from 0, or a fault at the face.
  long long Resolve(std::size_t piece, const Record& record, long long value, long long defined,
                    const char* what) const {
    const long long index = value > 0 ? value : defined + value + 1;
    if (index < 1 || index > defined)
      Fail(piece, record,
           std::string("face refers to ") + what + " " + std::to_string(value) + " but only " +
               std::to_string(defined) + " are defined before it");
    return index - 1;
  }

  void TakeFace(std::size_t p, const Record& record, KorRawPart& raw) {
    const Piece& piece = pieces_[p];
    const PieceBase& base = bases_[p];
    corners_.clear();
    for (std::size_t k = 0; k < record.count; ++k) {
      const long long* reference = &piece.references[record.first + 3 * k];
      const long long v = Resolve(p, record, reference[0], base.vertices + record.vertices, "vertex");
      const long long vt =
          reference[1] == 0 ? -1
                            : Resolve(p, record, reference[1], base.texcoords + record.texcoords, "texture coordinate");
      const long long vn =
          reference[2] == 0 ? -1 : Resolve(p, record, reference[2], base.normals + record.normals, "normal");
      corners_.push_back(LocalVertex(v, vt, vn, raw));
    }
    if (!KorPolygonTriangulator::Triangulate(corners_.data(), static_cast<int>(corners_.size()), raw.positions,
                                             raw.triangles))
      Fail(p, record, KorPolygonTriangulator::RefusalReason(static_cast<int>(corners_.size())));
    if (raw.triangles.size() / 3 > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
  }

  int LocalVertex(long long vertex, long long texcoord, long long normal, KorRawPart& raw) {
    int& firstUse = FirstUse(vertex);
    for (int use = firstUse; use >= 0; use = uses_[static_cast<std::size_t>(use)].next)
      if (uses_[static_cast<std::size_t>(use)].texcoord == texcoord &&
          uses_[static_cast<std::size_t>(use)].normal == normal)
        return uses_[static_cast<std::size_t>(use)].local;
    const int local = raw.VertexCount();
    uses_.push_back({texcoord, normal, local, firstUse});
    firstUse = static_cast<int>(uses_.size() - 1);
    const auto v = static_cast<std::size_t>(vertex);
    raw.positions.insert(raw.positions.end(), &positions_[3 * v], &positions_[3 * v] + 3);
    if (normal >= 0) {
      anyNormal_ = true;
      const float* n = &normals_[3 * static_cast<std::size_t>(normal)];
      raw.normals.insert(raw.normals.end(), n, n + 3);
    } else {
      raw.normals.insert(raw.normals.end(), {std::nanf(""), 0.0f, 0.0f});
    }
    if (texcoord >= 0) {
      anyTexcoord_ = true;
      const float* t = &texcoords_[2 * static_cast<std::size_t>(texcoord)];
      raw.texcoords.insert(raw.texcoords.end(), t, t + 2);
    } else {
      raw.texcoords.insert(raw.texcoords.end(), {kNoTexcoord, kNoTexcoord});
    }
    return local;
  }

  const std::vector<Piece>& pieces_;
  const std::vector<PieceBase>& bases_;
  const std::string& path_;
  const std::vector<KorCoordinate>& positions_;
  const std::vector<float>& texcoords_;
  const std::vector<float>& normals_;
  bool ranged_ = true;
  long long rangeStart_ = 0;
  std::vector<int> firstUses_;
  std::vector<Slot> slots_;
  std::vector<Use> uses_;
  std::vector<int> corners_;
  bool anyNormal_ = false;
  bool anyTexcoord_ = false;
};

// Puts the pieces together in file order: every item in one array, the
// parts planned from the group and material lines, then built on a few
// threads, and the fault the file reports the first one in file order, as
// if it had been read line by line.
class ObjAssembler {
 public:
  explicit ObjAssembler(const std::string& path) : path_(path) {}

  KorRawMesh Assemble(std::vector<Piece>& pieces) {
    Gather(pieces);
    const FilePlan plan(pieces);
    std::vector<KorRawPart> raws(plan.parts.size());
    std::vector<FilePlace> places(plan.parts.size(), kNowhere);
    std::vector<std::exception_ptr> failures(plan.parts.size());
    BuildParts(pieces, plan, raws, places, failures);

    const auto first = std::min_element(places.begin(), places.end());
    if (first != places.end() && *first < plan.fault)
      std::rethrow_exception(failures[static_cast<std::size_t>(first - places.begin())]);
    if (plan.fault != kNowhere) ThrowPieceFault(pieces[plan.fault.first], plan.fault.first);
    if (plan.faces == 0) throw KorInputError(path_, "holds no faces");
    KorRawMesh mesh;
    for (KorRawPart& raw : raws)
      if (!raw.triangles.empty()) mesh.parts.push_back(std::move(raw));
    return mesh;
  }

 private:
  // The pieces' items in one array each, numbered as the file numbers them.
  void Gather(std::vector<Piece>& pieces) {
    std::size_t p = 0, t = 0, n = 0;
    for (const Piece& piece : pieces)
      p += piece.positions.size(), t += piece.texcoords.size(), n += piece.normals.size();
    if (p / 3 > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
    positions_.reserve(p), texcoords_.reserve(t), normals_.reserve(n);
    PieceBase base;
    for (Piece& piece : pieces) {
      bases_.push_back(base);
      base.vertices += piece.vertexCount;
      base.texcoords += piece.texcoordCount;
      base.normals += piece.normalCount;
      base.lines += piece.lines;
      positions_.insert(positions_.end(), piece.positions.begin(), piece.positions.end());
      texcoords_.insert(texcoords_.end(), piece.texcoords.begin(), piece.texcoords.end());
      normals_.insert(normals_.end(), piece.normals.begin(), piece.normals.end());
      std::vector<KorCoordinate>().swap(piece.positions);
      std::vector<float>().swap(piece.texcoords);
      std::vector<float>().swap(piece.normals);
    }
  }

  // Parts are taken in file order by whichever thread is free, those large
  // enough to hold the others up first; each has its own result slot, so
  // the outcome does not depend on the threads. A piece's faces are let go
  // once every part that takes faces from it is built.
  void BuildParts(std::vector<Piece>& pieces, const FilePlan& plan, std::vector<KorRawPart>& raws,
                  std::vector<FilePlace>& places, std::vector<std::exception_ptr>& failures) const {
    const unsigned hardware = std::max(1u, std::min(kMaximumThreads, std::thread::hardware_concurrency()));
    const std::size_t threads = std::min<std::size_t>(hardware, plan.parts.size() / 16 + 1);
    std::size_t corners = 0;
    for (const PartPlan& part : plan.parts) corners += part.corners;
    const auto large = [&](const PartPlan& part) { return part.corners * 4 * threads > corners; };
    std::vector<std::size_t> order;
    order.reserve(plan.parts.size());
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t k = 0; k < plan.parts.size(); ++k)
        if (large(plan.parts[k]) == (pass == 0)) order.push_back(k);
    std::unique_ptr<std::atomic<std::size_t>[]> pending(new std::atomic<std::size_t>[pieces.size()]);
    for (std::size_t k = 0; k < pieces.size(); ++k) pending[k].store(0);
    for (const PartPlan& part : plan.parts)
      for (const PartPlan::Run& run : part.runs) pending[run.piece].fetch_add(1);

    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      PartBuilder builder(pieces, bases_, path_, positions_, texcoords_, normals_);
      for (std::size_t k = next.fetch_add(1); k < order.size(); k = next.fetch_add(1)) {
        const PartPlan& part = plan.parts[order[k]];
        try {
          places[order[k]] = builder.Build(part, raws[order[k]], failures[order[k]]);
        } catch (...) {
          // Out of memory starting the part: it fails before its faces.
          failures[order[k]] = std::current_exception();
          places[order[k]] = part.runs.empty()
                                 ? kNowhere
                                 : FilePlace{part.runs.front().piece, static_cast<long long>(part.runs.front().first)};
        }
        for (const PartPlan::Run& run : part.runs)
          if (pending[run.piece].fetch_sub(1) == 1) {
            std::vector<Record>().swap(pieces[run.piece].records);
            std::vector<long long>().swap(pieces[run.piece].references);
          }
      }
    };
    KorRunWithHelperThreads(threads, work);
  }

  [[noreturn]] void ThrowPieceFault(const Piece& piece, std::size_t index) const {
    if (piece.failure) std::rethrow_exception(piece.failure);
    if (piece.faultLine > 0) throw KorInputError(path_, bases_[index].lines + piece.faultLine, piece.fault);
    throw KorInputError(path_, piece.fault);
  }

  const std::string& path_;
  std::vector<KorCoordinate> positions_;
  std::vector<float> texcoords_;
  std::vector<float> normals_;
  std::vector<PieceBase> bases_;
};

}  // namespace

KorRawMesh KorObjParser::Parse(std::string_view text, const std::string& path) {
  std::vector<Piece> pieces = Cut(text);
  if (pieces.size() == 1) {
    PieceReader(pieces[0], path).Read();
  } else {
    std::atomic<std::size_t> next{0};
    KorRunWithHelperThreads(pieces.size(), [&] {
      for (std::size_t k = next.fetch_add(1); k < pieces.size(); k = next.fetch_add(1))
        PieceReader(pieces[k], path).Read();
    });
  }
  return ObjAssembler(path).Assemble(pieces);
}
