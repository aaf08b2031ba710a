#include "tools/io/KorObjParser.h"

#include <cmath>
#include <limits>

#include "tools/io/KorInputError.h"
#include "tools/io/KorPolygonTriangulator.h"
#include "tools/io/KorTextCursor.h"

namespace {

// The largest vertex count the int-numbered arrays downstream can take.
constexpr std::size_t kMaximumItems = std::numeric_limits<int>::max() / 3;
constexpr float kNoTexcoord = std::numeric_limits<float>::infinity();

// One reference of a corner ("3", "-1", "3/1", "3//2", "3/1/2"): its
// numbers from 0 into the items defined so far, -1 when absent.
struct Corner {
  long long vertex = -1, texcoord = -1, normal = -1;
};

class ObjParser {
 public:
  ObjParser(std::string_view text, const std::string& path)
      : path_(path), cursor_(text, path, KorTextCursor::Controls::Blanks) {}

  KorRawMesh Parse() {
    while (cursor_.NextLine()) ParseLine();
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
    std::string group;
    std::string material;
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

  void ParseLine() {
    const std::string_view keyword = cursor_.NextToken();
    if (keyword.empty() || keyword[0] == '#') return;
    if (keyword == "v") {
      ReadNumbers(3, 3, "vertex", positions_);
      if (positions_.size() / 3 > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
      firstUse_.push_back(-1);
      useStamp_.push_back(-1);
    } else if (keyword == "vt") {
      // Only u is required; a v that is missing or no number counts as 0,
      // as the general readers take it.
      ReadNumbers(1, 1, "texture coordinate", texcoords_);
      double v = 0;
      if (!KorTextCursor::ParseDouble(cursor_.NextToken(), v) || !std::isfinite(v)) v = 0;
      texcoords_.push_back(static_cast<float>(v));
    } else if (keyword == "vn") {
      ReadNumbers(3, 3, "normal", normals_);
    } else if (keyword == "f") {
      ReadFace();
    } else if (keyword == "g" || keyword == "o") {
      const std::string name(cursor_.Line().substr(cursor_.Line().find(keyword) + keyword.size()));
      if (parts_.empty() || name != parts_.back().group) StartPart(name, parts_.empty() ? "" : parts_.back().material);
    } else if (keyword == "usemtl") {
      const std::string material(cursor_.NextToken());
      if (parts_.empty()) StartPart("", material);
      if (material != parts_.back().material) {
        if (parts_.back().raw.triangles.empty())
          parts_.back().material = material;
        else
          StartPart(parts_.back().group, material);
      }
    }
    // Other keywords (points, lines, smoothing groups, material libraries,
    // free-form geometry) carry nothing a surface is made of.
  }

  template <class T>
  void ReadNumbers(int required, int kept, const char* what, std::vector<T>& values) {
    for (int k = 0; k < required; ++k) {
      const std::string_view token = cursor_.NextToken();
      if (token.empty()) cursor_.Fail(std::string(what) + " needs " + std::to_string(required) + " numbers");
      double value = 0;
      if (!KorTextCursor::ParseDouble(token, value))
        cursor_.Fail(std::string(what) + ": '" + std::string(token) + "' is not a number");
      if (!std::isfinite(value))
        cursor_.Fail(std::string(what) + ": coordinate '" + std::string(token) + "' is not finite");
      if (k < kept) values.push_back(static_cast<T>(value));
    }
  }

  void StartPart(const std::string& group, const std::string& material) {
    if (!parts_.empty() && parts_.back().raw.triangles.empty()) {
      parts_.back().group = group;
      parts_.back().material = material;
    } else {
      parts_.push_back({group, material, {}, false, false});
    }
    ++stamp_;
    uses_.clear();
  }

  long long Reference(std::string_view text, std::string_view corner, long long defined, const char* what) const {
    long long value = 0;
    if (!KorTextCursor::ParseInteger(text, value) || value == 0)
      cursor_.Fail("face corner '" + std::string(corner) + "' is not a valid reference");
    const long long index = value > 0 ? value : defined + value + 1;
    if (index < 1 || index > defined)
      cursor_.Fail(std::string("face refers to ") + what + " " + std::to_string(value) + " but only " +
                   std::to_string(defined) + " are defined before it");
    return index - 1;
  }

  Corner ReadCorner(std::string_view corner) const {
    std::string_view parts[3];
    std::size_t start = 0;
    for (int k = 0; k < 3 && start != std::string_view::npos; ++k) {
      const std::size_t slash = corner.find('/', start);
      parts[k] = corner.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      start = slash == std::string_view::npos ? slash : slash + 1;
    }
    // What follows a third slash names nothing the format defines.
    if (parts[0].empty()) cursor_.Fail("face corner '" + std::string(corner) + "' names no vertex");
    Corner c;
    c.vertex = Reference(parts[0], corner, static_cast<long long>(positions_.size() / 3), "vertex");
    if (!parts[1].empty())
      c.texcoord = Reference(parts[1], corner, static_cast<long long>(texcoords_.size() / 2), "texture coordinate");
    if (!parts[2].empty())
      c.normal = Reference(parts[2], corner, static_cast<long long>(normals_.size() / 3), "normal");
    return c;
  }

  int LocalVertex(const Corner& c) {
    if (parts_.empty()) StartPart("", "");
    Part& part = parts_.back();
    const auto v = static_cast<std::size_t>(c.vertex);
    if (useStamp_[v] != stamp_) {
      useStamp_[v] = stamp_;
      firstUse_[v] = -1;
    }
    for (int use = firstUse_[v]; use >= 0; use = uses_[static_cast<std::size_t>(use)].next)
      if (uses_[static_cast<std::size_t>(use)].texcoord == c.texcoord &&
          uses_[static_cast<std::size_t>(use)].normal == c.normal)
        return uses_[static_cast<std::size_t>(use)].local;
    const int local = part.raw.VertexCount();
    uses_.push_back({c.texcoord, c.normal, local, firstUse_[v]});
    firstUse_[v] = static_cast<int>(uses_.size() - 1);
    part.raw.positions.insert(part.raw.positions.end(), &positions_[3 * v], &positions_[3 * v] + 3);
    if (c.normal >= 0) {
      part.anyNormal = true;
      part.raw.normals.insert(part.raw.normals.end(), &normals_[3 * static_cast<std::size_t>(c.normal)],
                              &normals_[3 * static_cast<std::size_t>(c.normal)] + 3);
    } else {
      part.raw.normals.insert(part.raw.normals.end(), {std::nanf(""), 0.0f, 0.0f});
    }
    if (c.texcoord >= 0) {
      part.anyTexcoord = true;
      part.raw.texcoords.insert(part.raw.texcoords.end(), &texcoords_[2 * static_cast<std::size_t>(c.texcoord)],
                                &texcoords_[2 * static_cast<std::size_t>(c.texcoord)] + 2);
    } else {
      part.raw.texcoords.insert(part.raw.texcoords.end(), {kNoTexcoord, kNoTexcoord});
    }
    return local;
  }

  void ReadFace() {
    corners_.clear();
    for (std::string_view token = cursor_.NextToken(); !token.empty(); token = cursor_.NextToken())
      corners_.push_back(LocalVertex(ReadCorner(token)));
    if (corners_.size() < 3) cursor_.Fail("face needs at least 3 corners");
    if (corners_.size() > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
    KorRawPart& raw = parts_.back().raw;
    if (!KorPolygonTriangulator::Triangulate(corners_.data(), static_cast<int>(corners_.size()), raw.positions,
                                             raw.triangles))
      cursor_.Fail(KorPolygonTriangulator::RefusalReason(static_cast<int>(corners_.size())));
    if (raw.triangles.size() / 3 > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
    ++faces_;
  }

  const std::string& path_;
  KorTextCursor cursor_;
  std::vector<KorCoordinate> positions_;
  std::vector<float> texcoords_;
  std::vector<float> normals_;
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

KorRawMesh KorObjParser::Parse(std::string_view text, const std::string& path) { return ObjParser(text, path).Parse(); }
