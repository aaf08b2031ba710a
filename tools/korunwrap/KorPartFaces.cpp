#include "tools/korunwrap/KorPartFaces.h"

#include <map>
#include <utility>
#include <vector>

#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceTopology.h"
#include "tools/io/KorInputError.h"

namespace {

// The part as the reader builds its face: one vertex per position and seam
// id, so that a seam is a boundary.
struct Joined {
  std::vector<float> positions;
  std::vector<int> triangles;
};

Joined Join(const KorMeshPart& part) {
  Joined joined;
  std::map<std::pair<int, int>, int> numbers;
  for (std::size_t c = 0; c < part.triangles.size(); ++c) {
    // A triangle that names a position twice is left out of the face, however
    // its corners' seams differ.
    const int* corner = &part.triangles[c - c % 3];
    if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2]) continue;
    const int seam = c < part.cornerSeamIds.size() ? part.cornerSeamIds[c] : 0;
    const auto inserted = numbers.emplace(std::make_pair(part.triangles[c], seam), static_cast<int>(numbers.size()));
    if (inserted.second) {
      const auto p = 3 * static_cast<std::size_t>(part.triangles[c]);
      joined.positions.insert(joined.positions.end(), &part.positions[p], &part.positions[p] + 3);
    }
    joined.triangles.push_back(inserted.first->second);
  }
  return joined;
}

// Whether two of `components` share a vertex. The splitter's pieces are
// glued across edges alone, so pieces that touch at a corner (a seam that
// ends at a vertex the pieces still share) are each a disk; the flattening
// takes them as one piece pinched at that corner, and refuses it.
bool ShareACorner(const KorFaceMesh& mesh, const std::vector<std::vector<int>>& components) {
  std::vector<int> componentOf(static_cast<std::size_t>(mesh.VertexCount()), -1);
  for (std::size_t c = 0; c < components.size(); ++c)
    for (int t : components[c])
      for (int k = 0; k < 3; ++k) {
        int& owner = componentOf[static_cast<std::size_t>(mesh.Corner(t, k))];
        if (owner >= 0 && owner != static_cast<int>(c)) return true;
        owner = static_cast<int>(c);
      }
  return false;
}

bool AllDisks(const KorFaceMesh& mesh, const std::vector<int>& triangles, KorFaceTopology::Scratch& scratch) {
  const KorFaceTopology topology(mesh, triangles, scratch);
  switch (topology.GetVerdict()) {
    case KorFaceTopology::Verdict::Disk:
      return true;
    case KorFaceTopology::Verdict::Disconnected:
      if (ShareACorner(mesh, topology.GetComponents())) return false;
      for (const std::vector<int>& component : topology.GetComponents())
        if (!AllDisks(mesh, component, scratch)) return false;
      return true;
    default:
      return false;
  }
}

}  // namespace

KorPartFaces::KorPartFaces(KorFaceSplitOptions split, Rule rule) : split_(split), rule_(rule) {}

std::vector<int> KorPartFaces::operator()(const KorMeshPart& part, const std::string& path) const {
  if (rule_ == Rule::NonDisks && part.filePartCount > 1 && IsDisks(part)) {
    // One face, without the triangles that name a vertex twice, as the
    // splitter leaves them out too.
    std::vector<int> faces(part.triangles.size() / 3, 0);
    for (std::size_t t = 0; t < faces.size(); ++t) {
      const int a = part.triangles[3 * t], b = part.triangles[3 * t + 1], c = part.triangles[3 * t + 2];
      if (a == b || b == c || a == c) faces[t] = -1;
    }
    return faces;
  }
  KorFaceSplitResult result = KorFaceSplitter(split_).Split(part.positions, part.triangles, &part.cornerSeamIds);
  if (!result.Ok()) throw KorInputError(path, "cannot be split into faces: " + result.message);
  return std::move(result.faceOfTriangle);
}

bool KorPartFaces::IsDisks(const KorMeshPart& part) {
  const Joined joined = Join(part);
  // Without a sharp angle: sharp edges do not matter to the flattening.
  const KorFaceMesh mesh(joined.positions, joined.triangles, nullptr, 180.0);
  std::vector<int> usable;
  for (int t = 0; t < mesh.TriangleCount(); ++t)
    if (mesh.IsUsable(t)) usable.push_back(t);
  if (usable.empty()) return false;
  KorFaceTopology::Scratch scratch;
  return AllDisks(mesh, usable, scratch);
}
