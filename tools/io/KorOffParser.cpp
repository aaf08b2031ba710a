/*
 * Turns OFF text into a mesh of one part in a single forward pass. NextContent refills a shared
 * token list from the next line that holds something, and the header, vertex and face steps each
 * read that list. Vertices are complete before the first face is read, because a polygon is split
 * by looking at the positions of its corners. A fault throws at once, so no partial mesh is
 * returned.
 */
#include "tools/io/KorOffParser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tools/io/KorInputError.h"
#include "tools/io/KorPolygonTriangulator.h"
#include "tools/io/KorTextCursor.h"

namespace {

// Limits vertices and triangles alike, so that three numbers for each can still be counted in an
// int: 3 * 715827882 = 2147483646.
constexpr long long kMaximumItems = std::numeric_limits<int>::max() / 3;
// The shortest lines a vertex ("0 0 0\n") and a face ("3 0 1 2\n") take.
constexpr long long kVertexBytes = 6;
constexpr long long kFaceBytes = 8;

class OffParser {
 public:
  OffParser(std::string_view text, const std::string& path)
      : path_(path), cursor_(text, path, KorTextCursor::Controls::Refused) {}

  KorRawMesh Parse() {
    if (!NextContent()) throw KorInputError(path_, "is empty");
    const std::string_view header = tokens_[0];
    if (header != "OFF" && header != "COFF" && header != "NOFF" && header != "CNOFF")
      cursor_.Fail("expected the OFF header, found '" + std::string(header) + "'");
    if (tokens_.size() > 1 && tokens_[1] == "BINARY") cursor_.Fail("binary OFF is not read; save the model as text");
    // What stays after the header word may already be the counts: "OFF 8 6 12" leaves "8 6 12",
    // while a lone "OFF" leaves nothing and the next line is taken.
    tokens_.erase(tokens_.begin());
    if (tokens_.empty() && !NextContent()) cursor_.Fail("the counts line is missing");
    // A third number, the edge count, is neither required nor looked at.
    if (tokens_.size() < 2) cursor_.Fail("the counts line needs the vertex and face counts");
    const long long vertexCount = Count(tokens_[0], "vertex count");
    const long long faceCount = Count(tokens_[1], "face count");
    if (faceCount == 0) cursor_.Fail("the file holds no faces");
    KorRawMesh mesh;
    KorRawPart& part = mesh.parts.emplace_back();
    // The counts are the file's word only: memory is reserved for what the
    // rest of the file can hold, and a file that ends early fails where it
    // ends.
    const auto left = static_cast<long long>(cursor_.Rest().size());
    // With 60 bytes left, a claim of a million vertices reserves room for 60 / 6 + 1 = 11. The
    // extra one covers a last line without its newline.
    part.positions.reserve(3 * static_cast<std::size_t>(std::min(vertexCount, left / kVertexBytes + 1)));
    part.triangles.reserve(3 * static_cast<std::size_t>(std::min(faceCount, left / kFaceBytes + 1)));
    for (long long v = 0; v < vertexCount; ++v) {
      // Tested inside the loop, not on the announced count, so a short file with a huge count is
      // reported as ending early.
      if (v == kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
      if (!NextContent())
        cursor_.Fail("the file ends after " + std::to_string(v) + " of " + std::to_string(vertexCount) + " vertices");
      ReadVertex(part);
    }
    for (long long f = 0; f < faceCount; ++f) {
      if (!NextContent())
        cursor_.Fail("the file ends after " + std::to_string(f) + " of " + std::to_string(faceCount) + " faces");
      ReadFace(part, vertexCount);
    }
    return mesh;
  }

 private:
  // The next line with content, comments removed, split into tokens_.
  bool NextContent() {
    while (cursor_.NextLine()) {
      tokens_.clear();
      for (std::string_view token = cursor_.NextToken(); !token.empty(); token = cursor_.NextToken()) {
        // A comment may touch a value: "7#note" keeps "7", and a token that starts with '#' adds
        // nothing.
        const std::size_t hash = token.find('#');
        if (hash != std::string_view::npos) {
          if (hash > 0) tokens_.push_back(token.substr(0, hash));
          break;
        }
        tokens_.push_back(token);
      }
      if (!tokens_.empty()) return true;
    }
    return false;
  }

  long long Count(std::string_view token, const char* what) const {
    long long value = 0;
    if (!KorTextCursor::ParseInteger(token, value) || value < 0)
      cursor_.Fail(std::string(what) + " '" + std::string(token) + "' is not a count");
    return value;
  }

  void ReadVertex(KorRawPart& part) const {
    // Values past the third, such as a colour, are ignored.
    if (tokens_.size() < 3) cursor_.Fail("vertex needs 3 numbers");
    for (std::size_t k = 0; k < 3; ++k) {
      double value = 0;
      if (!KorTextCursor::ParseDouble(tokens_[k], value))
        cursor_.Fail("vertex: '" + std::string(tokens_[k]) + "' is not a number");
      if (!std::isfinite(value)) cursor_.Fail("vertex: coordinate '" + std::string(tokens_[k]) + "' is not finite");
      part.positions.push_back(static_cast<KorCoordinate>(value));
    }
  }

  void ReadFace(KorRawPart& part, long long vertexCount) {
    const long long count = Count(tokens_[0], "corner count");
    if (count < 3) cursor_.Fail("face needs at least 3 corners");
    // The first token is the corner count itself: "4 0 1 2" has four tokens but only three
    // corners. This also bounds the loop below by what the line really holds.
    if (static_cast<long long>(tokens_.size()) - 1 < count)
      cursor_.Fail("face announces " + std::to_string(count) + " corners but lists fewer");
    corners_.clear();
    for (long long k = 1; k <= count; ++k) {
      const std::string_view token = tokens_[static_cast<std::size_t>(k)];
      long long index = 0;
      if (!KorTextCursor::ParseInteger(token, index))
        cursor_.Fail("vertex index '" + std::string(token) + "' is not an integer");
      // The vertex loop has read exactly vertexCount positions by now, and no more than
      // kMaximumItems, so an accepted index has a position and fits an int.
      if (index < 0 || index >= vertexCount)
        cursor_.Fail("vertex index " + std::string(token) + " is outside 0.." + std::to_string(vertexCount - 1));
      corners_.push_back(static_cast<int>(index));
    }
    // What follows the corners is the face's colour.
    if (!KorPolygonTriangulator::Triangulate(corners_.data(), static_cast<int>(corners_.size()), part.positions,
                                             part.triangles))
      cursor_.Fail(KorPolygonTriangulator::RefusalReason(static_cast<int>(count)));
    if (part.triangles.size() / 3 > static_cast<std::size_t>(kMaximumItems))
      throw KorInputError(path_, "is too large to unwrap in one piece");
  }

  // Refers to the caller's string, which must outlive the parser.
  const std::string& path_;
  KorTextCursor cursor_;
  std::vector<std::string_view> tokens_;
  // Scratch for one face, kept as a member so its memory is reused.
  std::vector<int> corners_;
};

}  // namespace

KorRawMesh KorOffParser::Parse(std::string_view text, const std::string& path) { return OffParser(text, path).Parse(); }
