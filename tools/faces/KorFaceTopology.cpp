#include "tools/faces/KorFaceTopology.h"

#include <algorithm>
#include <utility>

#include "platform/param/KorParamDisjointSets_internal.h"
#include "tools/faces/KorFaceMesh.h"

namespace {

// Numbers the face's triangles and vertices locally in the scratch arrays
// and clears them again when it goes out of scope, also on an early return.
class LocalNumbers {
 public:
  LocalNumbers(const KorFaceMesh& mesh, const std::vector<int>& triangles, KorFaceTopology::Scratch& scratch)
      : mesh_(mesh), triangles_(triangles), scratch_(scratch) {
    scratch_.localOfTriangle.resize(static_cast<std::size_t>(mesh.TriangleCount()), -1);
    scratch_.localOfVertex.resize(static_cast<std::size_t>(mesh.VertexCount()), -1);
    for (std::size_t local = 0; local < triangles.size(); ++local) {
      scratch_.localOfTriangle[static_cast<std::size_t>(triangles[local])] = static_cast<int>(local);
      for (int k = 0; k < 3; ++k) {
        int& vertex = scratch_.localOfVertex[static_cast<std::size_t>(mesh.Corner(triangles[local], k))];
        if (vertex < 0) vertex = vertexCount_++;
      }
    }
  }
  ~LocalNumbers() {
    for (int t : triangles_) {
      scratch_.localOfTriangle[static_cast<std::size_t>(t)] = -1;
      for (int k = 0; k < 3; ++k) scratch_.localOfVertex[static_cast<std::size_t>(mesh_.Corner(t, k))] = -1;
    }
  }
  LocalNumbers(const LocalNumbers&) = delete;
  LocalNumbers& operator=(const LocalNumbers&) = delete;

  int Triangle(int triangle) const { return scratch_.localOfTriangle[static_cast<std::size_t>(triangle)]; }
  int Vertex(int vertex) const { return scratch_.localOfVertex[static_cast<std::size_t>(vertex)]; }
  int VertexCount() const { return vertexCount_; }

 private:
  const KorFaceMesh& mesh_;
  const std::vector<int>& triangles_;
  KorFaceTopology::Scratch& scratch_;
  int vertexCount_ = 0;
};

}  // namespace

KorFaceTopology::KorFaceTopology(const KorFaceMesh& mesh, const std::vector<int>& triangles) {
  Scratch scratch;
  if (!triangles.empty()) Classify(mesh, triangles, scratch);
}

KorFaceTopology::KorFaceTopology(const KorFaceMesh& mesh, const std::vector<int>& triangles, Scratch& scratch) {
  if (!triangles.empty()) Classify(mesh, triangles, scratch);
}

void KorFaceTopology::Classify(const KorFaceMesh& mesh, const std::vector<int>& triangles, Scratch& scratch) {
  const LocalNumbers numbers(mesh, triangles, scratch);
  const int count = static_cast<int>(triangles.size());
  KorParamDisjointSets pieces(count);
  // Corner 3 * local + c: corners of one vertex that end up in one set belong
  // to one fan of triangles around it.
  KorParamDisjointSets fans(3 * count);
  KorParamDisjointSets loops(numbers.VertexCount());
  int edgeCount = 0;
  int boundaryJoins = 0;
  std::vector<char> onBoundary(static_cast<std::size_t>(numbers.VertexCount()), 0);
  for (int local = 0; local < count; ++local) {
    const int t = triangles[static_cast<std::size_t>(local)];
    for (int k = 0; k < 3; ++k) {
      const int edge = mesh.EdgeOf(t, k);
      // The face's slots on this edge; the edge is handled at its first one.
      int members[3] = {-1, -1, -1};
      int memberCount = 0;
      for (int i = mesh.EdgeBegin(edge); i < mesh.EdgeEnd(edge); ++i) {
        const int slot = mesh.EdgeSlot(i);
        if (numbers.Triangle(slot / 3) < 0) continue;
        if (memberCount < 3) members[memberCount] = slot;
        ++memberCount;
      }
      if (members[0] != 3 * t + k) continue;
      ++edgeCount;
      if (memberCount > 2) {
        verdict_ = Verdict::NonManifoldEdge;
        separated_ = {members[0] / 3, members[1] / 3};
        return;
      }
      const int a = mesh.Corner(t, k), b = mesh.Corner(t, (k + 1) % 3);
      if (memberCount == 1) {
        onBoundary[static_cast<std::size_t>(numbers.Vertex(a))] = 1;
        onBoundary[static_cast<std::size_t>(numbers.Vertex(b))] = 1;
        if (loops.Unite(numbers.Vertex(a), numbers.Vertex(b))) ++boundaryJoins;
        continue;
      }
      const int other = members[1] / 3, otherK = members[1] % 3;
      if (mesh.Kind(t, k) == KorFaceMesh::EdgeKind::Cut) {
        verdict_ = Verdict::CutInside;
        separated_ = {t, other};
        return;
      }
      const int otherLocal = numbers.Triangle(other);
      pieces.Unite(local, otherLocal);
      // Smooth and Sharp edges are consistently wound: corner k meets corner
      // otherK + 1 of the other triangle, and corner k + 1 meets otherK.
      fans.Unite(3 * local + k, 3 * otherLocal + (otherK + 1) % 3);
      fans.Unite(3 * local + (k + 1) % 3, 3 * otherLocal + otherK);
    }
  }

  std::vector<std::pair<int, int>> rooted;  // (piece root, local triangle)
  rooted.reserve(static_cast<std::size_t>(count));
  for (int local = 0; local < count; ++local) rooted.emplace_back(pieces.Find(local), local);
  const int firstRoot = rooted.front().first;
  if (std::any_of(rooted.begin(), rooted.end(), [firstRoot](const auto& r) { return r.first != firstRoot; })) {
    verdict_ = Verdict::Disconnected;
    std::sort(rooted.begin(), rooted.end());
    for (std::size_t i = 0; i < rooted.size(); ++i) {
      if (i == 0 || rooted[i].first != rooted[i - 1].first) components_.emplace_back();
      components_.back().push_back(triangles[static_cast<std::size_t>(rooted[i].second)]);
    }
    // Components in the order of their first triangle, whatever the roots.
    std::sort(components_.begin(), components_.end(),
              [](const std::vector<int>& x, const std::vector<int>& y) { return x.front() < y.front(); });
    return;
  }

  // The first fan seen at each vertex; a corner in another fan is where two
  // fans meet.
  std::vector<int> fanOfVertex(static_cast<std::size_t>(numbers.VertexCount()), -1);
  std::vector<int> cornerOfVertex(fanOfVertex.size(), -1);
  for (int local = 0; local < count; ++local) {
    for (int c = 0; c < 3; ++c) {
      const std::size_t vertex =
          static_cast<std::size_t>(numbers.Vertex(mesh.Corner(triangles[static_cast<std::size_t>(local)], c)));
      const int fan = fans.Find(3 * local + c);
      if (fanOfVertex[vertex] < 0) {
        fanOfVertex[vertex] = fan;
        cornerOfVertex[vertex] = local;
      } else if (fanOfVertex[vertex] != fan) {
        verdict_ = Verdict::NonManifoldVertex;
        separated_ = {triangles[static_cast<std::size_t>(cornerOfVertex[vertex])],
                      triangles[static_cast<std::size_t>(local)]};
        return;
      }
    }
  }

  // Manifold now, so every boundary vertex has exactly two boundary edges and
  // each set of joined boundary edges is one loop.
  const int boundaryVertices = static_cast<int>(std::count(onBoundary.begin(), onBoundary.end(), 1));
  boundaryLoops_ = boundaryVertices - boundaryJoins;
  euler_ = numbers.VertexCount() - edgeCount + count;
  verdict_ = (boundaryLoops_ >= 1 && euler_ == 2 - boundaryLoops_) ? Verdict::Disk : Verdict::ClosedOrHandles;
}
