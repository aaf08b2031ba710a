/*
 * Turns STL text or bytes into a KorRawMesh whose facets share no vertices. The ASCII path takes
 * lines from a KorTextCursor and lets the first word of each step through nested solid, facet and
 * loop flags; vertices go to the newest part, and a loop is triangulated when it closes. The
 * binary path decodes fixed-size records in file order once the announced count has passed its
 * checks.
 */
#include "tools/io/KorStlParser.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tools/io/KorInputError.h"
#include "tools/io/KorPolygonTriangulator.h"
#include "tools/io/KorTextCursor.h"

namespace {

// Nine coordinates per triangle: 9 times 238609294 is 2147483646, which an int can still count.
constexpr long long kMaximumTriangles = std::numeric_limits<int>::max() / 9;
// 80 bytes of header, then the 4-byte facet count.
constexpr std::size_t kHeaderBytes = 84;
// 12 bytes of normal, 36 of coordinates and 2 trailing bytes that are not read.
constexpr std::size_t kFacetBytes = 50;

class AsciiStlParser {
 public:
  AsciiStlParser(std::string_view text, const std::string& path)
      : path_(path), cursor_(text, path, KorTextCursor::Controls::Blanks) {}

  KorRawMesh Parse() {
    while (cursor_.NextLine()) {
      const std::string_view keyword = cursor_.NextToken();
      if (keyword.empty()) continue;
      if (keyword == "solid") {
        if (inSolid_) cursor_.Fail("a solid starts inside another");
        inSolid_ = true;
        mesh_.parts.emplace_back();
      } else if (keyword == "endsolid") {
        if (!inSolid_ || inLoop_) cursor_.Fail("'endsolid' without its solid");
        inSolid_ = false;
      } else if (keyword == "facet") {
        // The facet normal is not used; the triangles give their own.
        if (!inSolid_ || inFacet_) cursor_.Fail("'facet' outside a solid");
        inFacet_ = true;
      } else if (keyword == "outer") {
        if (!inFacet_ || inLoop_ || cursor_.NextToken() != "loop") cursor_.Fail("'outer loop' outside a facet");
        inLoop_ = true;
        loopStart_ = mesh_.parts.back().VertexCount();
      } else if (keyword == "vertex") {
        if (!inLoop_) cursor_.Fail("a vertex outside a loop");
        ReadVertex();
      } else if (keyword == "endloop") {
        if (!inLoop_) cursor_.Fail("'endloop' without its loop");
        inLoop_ = false;
        CloseLoop();
      } else if (keyword == "endfacet") {
        if (!inFacet_ || inLoop_) cursor_.Fail("'endfacet' without its facet");
        inFacet_ = false;
      } else {
        cursor_.Fail("'" + std::string(keyword) + "' is not an STL keyword");
      }
    }
    if (inSolid_) cursor_.Fail("the file ends inside a solid");
    KorRawMesh mesh;
    // A solid without triangles gives no part. The parts are moved out, so Parse runs once per
    // parser.
    for (KorRawPart& part : mesh_.parts)
      if (!part.triangles.empty()) mesh.parts.push_back(std::move(part));
    if (mesh.parts.empty()) throw KorInputError(path_, "holds no triangles");
    return mesh;
  }

 private:
  void ReadVertex() {
    KorRawPart& part = mesh_.parts.back();
    for (int k = 0; k < 3; ++k) {
      const std::string_view token = cursor_.NextToken();
      double value = 0;
      if (token.empty()) cursor_.Fail("vertex needs 3 numbers");
      if (!KorTextCursor::ParseDouble(token, value))
        cursor_.Fail("vertex: '" + std::string(token) + "' is not a number");
      if (!std::isfinite(value)) cursor_.Fail("vertex: coordinate '" + std::string(token) + "' is not finite");
      part.positions.push_back(static_cast<KorCoordinate>(value));
    }
    if (part.positions.size() / 9 > static_cast<std::size_t>(kMaximumTriangles))
      throw KorInputError(path_, "is too large to unwrap in one piece");
  }

  // The vertices of the loop are the tail of the part from loopStart_ on: with loopStart_ 6 and 10
  // vertices in the part, the corners are 6, 7, 8 and 9. corners_ is a member so that its memory
  // serves the next loop too.
  void CloseLoop() {
    KorRawPart& part = mesh_.parts.back();
    const int count = part.VertexCount() - loopStart_;
    if (count < 3) cursor_.Fail("a loop needs at least 3 vertices");
    corners_.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) corners_[static_cast<std::size_t>(k)] = loopStart_ + k;
    if (!KorPolygonTriangulator::Triangulate(corners_.data(), count, part.positions, part.triangles))
      cursor_.Fail(KorPolygonTriangulator::RefusalReason(count));
  }

  const std::string& path_;
  KorTextCursor cursor_;
  KorRawMesh mesh_;
  bool inSolid_ = false, inFacet_ = false, inLoop_ = false;
  int loopStart_ = 0;
  std::vector<int> corners_;
};

// Builds the bits from the highest byte down, whatever the byte order of the machine: the bytes 00
// 00 80 3F give 0x3F800000, which is 1.0.
float LittleEndianFloat(const char* bytes) {
  std::uint32_t bits = 0;
  for (int k = 3; k >= 0; --k) bits = (bits << 8) | static_cast<unsigned char>(bytes[k]);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

KorRawMesh KorStlParser::ParseAscii(std::string_view text, const std::string& path) {
  return AsciiStlParser(text, path).Parse();
}

KorRawMesh KorStlParser::ParseBinary(std::string_view bytes, const std::string& path) {
  // Must come first: the count is read from bytes 80 to 83, and the subtraction below would wrap
  // around for a shorter file.
  if (bytes.size() < kHeaderBytes) throw KorInputError(path, "is too short for binary STL");
  std::uint32_t count = 0;
  for (int k = 3; k >= 0; --k) count = (count << 8) | static_cast<unsigned char>(bytes[80 + std::size_t(k)]);
  // Whole records only: 190 bytes hold (190 - 84) / 50 = 2 facets, and the 6 bytes left over are
  // ignored.
  const std::size_t available = (bytes.size() - kHeaderBytes) / kFacetBytes;
  if (count > available)
    throw KorInputError(path, "announces " + std::to_string(count) + " triangles but holds only " +
                                  std::to_string(available) + " (the file is truncated)");
  if (count == 0) throw KorInputError(path, "holds no triangles");
  if (count > kMaximumTriangles) throw KorInputError(path, "is too large to unwrap in one piece");
  KorRawMesh mesh;
  KorRawPart& part = mesh.parts.emplace_back();
  // The count is bounded by the file size by now, so a false one cannot make this reserve far more
  // than the file could fill.
  part.positions.reserve(9 * std::size_t(count));
  part.triangles.reserve(3 * std::size_t(count));
  for (std::uint32_t t = 0; t < count; ++t) {
    // The facet normal comes first and is not used.
    const char* facet = bytes.data() + kHeaderBytes + kFacetBytes * t + 12;
    for (int k = 0; k < 9; ++k) {
      const float value = LittleEndianFloat(facet + 4 * k);
      if (!std::isfinite(value))
        throw KorInputError(
            path, "vertex " + std::to_string(3 * t + std::uint32_t(k / 3)) + " has a coordinate that is not finite");
      part.positions.push_back(static_cast<KorCoordinate>(value));
    }
    // Facet 2 takes the vertices 6, 7 and 8. The limit on count above keeps these indices within
    // an int.
    part.triangles.insert(part.triangles.end(), {int(3 * t), int(3 * t + 1), int(3 * t + 2)});
  }
  return mesh;
}
