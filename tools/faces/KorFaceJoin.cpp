#include "tools/faces/KorFaceJoin.h"

#include <algorithm>
#include <set>
#include <utility>

#include "tools/faces/KorFaceMesh.h"

KorFaceJoin::KorFaceJoin(const KorFaceMesh& mesh, const std::vector<int>& owner) : mesh_(mesh), owner_(owner) {}

int KorFaceJoin::CornerOf(int triangle, int vertex) const {
  for (int k = 0; k < 3; ++k)
    if (mesh_.Corner(triangle, k) == vertex) return k;
  return -1;
}

bool KorFaceJoin::InJoin(int triangle) const {
  const int face = owner_[static_cast<std::size_t>(triangle)];
  return face == small_ || face == large_;
}

// The joined face's triangles round a vertex of the small face form one fan:
// all of them are reached from one by turning across glued edges.
bool KorFaceJoin::OneFanAt(int vertex) const {
  int total = 0, start = -1, startCorner = -1;
  for (int i = mesh_.VertexBegin(vertex); i < mesh_.VertexEnd(vertex); ++i) {
    const int slot = mesh_.CornerSlot(i);
    if (!InJoin(slot / 3)) continue;
    ++total;
    if (start < 0) {
      start = slot / 3;
      startCorner = slot % 3;
    }
  }
  int reached = 1;
  // Forward across the edge leaving the vertex, then, unless that closed the
  // fan, back across the one entering it, each until the fan ends.
  for (int t = start, k = startCorner;;) {
    const int next = mesh_.Neighbour(t, k);
    if (next == start) return reached >= total;
    if (next < 0 || !InJoin(next)) break;
    t = next;
    k = CornerOf(t, vertex);
    ++reached;
  }
  for (int t = start, k = startCorner;;) {
    const int previous = mesh_.Neighbour(t, (k + 2) % 3);
    if (previous < 0 || !InJoin(previous) || previous == start) break;
    t = previous;
    k = CornerOf(t, vertex);
    ++reached;
  }
  return reached >= total;
}

// Boundary loops of the large face alone, or of the joined face, that pass
// through any of `vertices`: each walked once from its edges there, turning
// round each vertex to the edge that leaves it on the boundary.
int KorFaceJoin::LoopsThrough(const std::vector<int>& vertices, bool joined) const {
  auto inside = [&](int t) { return t >= 0 && (joined ? InJoin(t) : owner_[static_cast<std::size_t>(t)] == large_); };
  std::set<int> walked;  // slots 3 t + k of boundary edges
  int loops = 0;
  for (int vertex : vertices) {
    for (int i = mesh_.VertexBegin(vertex); i < mesh_.VertexEnd(vertex); ++i) {
      const int slot = mesh_.CornerSlot(i);
      if (!inside(slot / 3) || inside(mesh_.Neighbour(slot / 3, slot % 3)) || walked.count(slot) != 0) continue;
      ++loops;
      for (int edge = slot; walked.insert(edge).second;) {
        // The edge ends at corner k + 1 of its triangle; turn round that
        // corner across glued edges to the next edge leaving it unglued.
        int t = edge / 3;
        const int end = mesh_.Corner(t, (edge % 3 + 1) % 3);
        int k = (edge % 3 + 1) % 3;
        for (int n = mesh_.Neighbour(t, k); inside(n); n = mesh_.Neighbour(t, k)) {
          t = n;
          k = CornerOf(t, end);
        }
        edge = 3 * t + k;
      }
    }
  }
  return loops;
}

int KorFaceJoin::JoinedLoops(const std::vector<int>& smallTriangles, int small, int smallLoops, int large,
                             int largeLoops) const {
  small_ = small;
  large_ = large;
  std::vector<int> vertices;
  vertices.reserve(3 * smallTriangles.size());
  int sharedEdges = 0;
  for (int t : smallTriangles) {
    for (int k = 0; k < 3; ++k) {
      vertices.push_back(mesh_.Corner(t, k));
      const int edge = mesh_.EdgeOf(t, k);
      int members = 0;
      bool shared = false;
      for (int i = mesh_.EdgeBegin(edge); i < mesh_.EdgeEnd(edge); ++i) {
        const int other = mesh_.EdgeSlot(i) / 3;
        if (!InJoin(other)) continue;
        ++members;
        shared = shared || owner_[static_cast<std::size_t>(other)] == large;
      }
      // An edge of three triangles, or a seam between the two faces, stays
      // an edge no face may hold.
      if (members > 2 || (shared && mesh_.Kind(t, k) == KorFaceMesh::EdgeKind::Cut)) return -1;
      if (shared) ++sharedEdges;
    }
  }
  if (sharedEdges == 0) return -1;
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  int sharedVertices = 0;
  for (int vertex : vertices) {
    bool shared = false;
    for (int i = mesh_.VertexBegin(vertex); i < mesh_.VertexEnd(vertex) && !shared; ++i)
      shared = owner_[static_cast<std::size_t>(mesh_.CornerSlot(i) / 3)] == large;
    if (!shared) continue;
    ++sharedVertices;
    if (!OneFanAt(vertex)) return -1;
  }
  // Euler characteristics add but for what the two share: its vertices less
  // its edges; each face alone has 2 less its loops.
  const int euler = (2 - smallLoops) + (2 - largeLoops) - (sharedVertices - sharedEdges);
  const int loops = largeLoops - LoopsThrough(vertices, false) + LoopsThrough(vertices, true);
  return loops >= 1 && euler == 2 - loops ? loops : -1;
}
