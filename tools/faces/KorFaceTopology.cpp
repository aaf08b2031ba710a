#include "tools/faces/KorFaceTopology.h"

#include <algorithm>

#include "tools/faces/KorDisjointSets.h"
#include "tools/faces/KorFaceMesh.h"

namespace {

// Edge k of local triangle `local`, keyed by its vertex numbers in ascending
// order.
struct LocalEdge {
  int low;
  int high;
  int local;
  int k;
};

std::vector<LocalEdge> SortedEdges(const KorFaceMesh& mesh, const std::vector<int>& triangles) {
  std::vector<LocalEdge> edges;
  edges.reserve(3 * triangles.size());
  for (std::size_t local = 0; local < triangles.size(); ++local) {
    for (int k = 0; k < 3; ++k) {
      const int a = mesh.Corner(triangles[local], k), b = mesh.Corner(triangles[local], (k + 1) % 3);
      edges.push_back({std::min(a, b), std::max(a, b), static_cast<int>(local), k});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const LocalEdge& x, const LocalEdge& y) {
    if (x.low != y.low) return x.low < y.low;
    if (x.high != y.high) return x.high < y.high;
    if (x.local != y.local) return x.local < y.local;
    return x.k < y.k;
  });
  return edges;
}

int CountDistinctVertices(const KorFaceMesh& mesh, const std::vector<int>& triangles) {
  std::vector<int> vertices;
  vertices.reserve(3 * triangles.size());
  for (int t : triangles) {
    for (int k = 0; k < 3; ++k) vertices.push_back(mesh.Corner(t, k));
  }
  std::sort(vertices.begin(), vertices.end());
  return static_cast<int>(std::unique(vertices.begin(), vertices.end()) - vertices.begin());
}

}  // namespace

KorFaceTopology::KorFaceTopology(const KorFaceMesh& mesh, const std::vector<int>& triangles) {
  if (!triangles.empty()) Classify(mesh, triangles);
}

void KorFaceTopology::Classify(const KorFaceMesh& mesh, const std::vector<int>& triangles) {
  const int count = static_cast<int>(triangles.size());
  const std::vector<LocalEdge> edges = SortedEdges(mesh, triangles);
  KorDisjointSets pieces(count);
  // Corner 3 * local + c: triangles whose corners at one vertex end up in one
  // set form one fan around that vertex.
  KorDisjointSets fans(3 * count);
  std::vector<std::array<int, 2>> boundaryEdges;
  int edgeCount = 0;
  for (std::size_t first = 0; first < edges.size();) {
    std::size_t end = first + 1;
    while (end < edges.size() && edges[end].low == edges[first].low && edges[end].high == edges[first].high) ++end;
    ++edgeCount;
    const LocalEdge& x = edges[first];
    if (end - first > 2) {
      verdict_ = Verdict::NonManifoldEdge;
      separated_ = {triangles[static_cast<std::size_t>(x.local)], triangles[static_cast<std::size_t>(edges[first + 1].local)]};
      return;
    }
    if (end - first == 1) {
      boundaryEdges.push_back({x.low, x.high});
    } else {
      const LocalEdge& y = edges[first + 1];
      const int tx = triangles[static_cast<std::size_t>(x.local)], ty = triangles[static_cast<std::size_t>(y.local)];
      if (mesh.Kind(tx, x.k) == KorFaceMesh::EdgeKind::Cut || mesh.Corner(tx, x.k) == mesh.Corner(ty, y.k)) {
        verdict_ = Verdict::CutInside;
        separated_ = {tx, ty};
        return;
      }
      pieces.Unite(x.local, y.local);
      // Opposite windings: corner x.k meets corner y.k + 1 and the reverse.
      fans.Unite(3 * x.local + x.k, 3 * y.local + (y.k + 1) % 3);
      fans.Unite(3 * x.local + (x.k + 1) % 3, 3 * y.local + y.k);
    }
    first = end;
  }

  std::vector<int> roots(static_cast<std::size_t>(count));
  for (int local = 0; local < count; ++local) roots[static_cast<std::size_t>(local)] = pieces.Find(local);
  std::vector<int> distinctRoots = roots;
  std::sort(distinctRoots.begin(), distinctRoots.end());
  distinctRoots.erase(std::unique(distinctRoots.begin(), distinctRoots.end()), distinctRoots.end());
  if (distinctRoots.size() > 1) {
    verdict_ = Verdict::Disconnected;
    components_.resize(distinctRoots.size());
    for (int local = 0; local < count; ++local) {
      const auto slot = std::lower_bound(distinctRoots.begin(), distinctRoots.end(), roots[static_cast<std::size_t>(local)]);
      components_[static_cast<std::size_t>(slot - distinctRoots.begin())].push_back(triangles[static_cast<std::size_t>(local)]);
    }
    // Components in the order of their first triangle, whatever the roots.
    std::sort(components_.begin(), components_.end(),
              [](const std::vector<int>& a, const std::vector<int>& b) { return a.front() < b.front(); });
    return;
  }

  // (vertex, fan root, corner) for every corner; a vertex with two roots is
  // where two fans meet.
  std::vector<std::array<int, 3>> corners;
  corners.reserve(3 * static_cast<std::size_t>(count));
  for (int local = 0; local < count; ++local) {
    for (int c = 0; c < 3; ++c) {
      corners.push_back({mesh.Corner(triangles[static_cast<std::size_t>(local)], c), fans.Find(3 * local + c), local});
    }
  }
  std::sort(corners.begin(), corners.end());
  for (std::size_t i = 1; i < corners.size(); ++i) {
    if (corners[i][0] == corners[i - 1][0] && corners[i][1] != corners[i - 1][1]) {
      verdict_ = Verdict::NonManifoldVertex;
      separated_ = {triangles[static_cast<std::size_t>(corners[i - 1][2])], triangles[static_cast<std::size_t>(corners[i][2])]};
      return;
    }
  }

  // Manifold now, so every boundary vertex has exactly two boundary edges and
  // each set of joined boundary edges is one loop.
  std::vector<int> boundaryVertices;
  for (const auto& edge : boundaryEdges) {
    boundaryVertices.push_back(edge[0]);
    boundaryVertices.push_back(edge[1]);
  }
  std::sort(boundaryVertices.begin(), boundaryVertices.end());
  boundaryVertices.erase(std::unique(boundaryVertices.begin(), boundaryVertices.end()), boundaryVertices.end());
  KorDisjointSets loops(static_cast<int>(boundaryVertices.size()));
  auto localVertex = [&boundaryVertices](int vertex) {
    return static_cast<int>(std::lower_bound(boundaryVertices.begin(), boundaryVertices.end(), vertex) -
                            boundaryVertices.begin());
  };
  int joined = 0;
  for (const auto& edge : boundaryEdges) {
    if (loops.Unite(localVertex(edge[0]), localVertex(edge[1]))) ++joined;
  }
  boundaryLoops_ = static_cast<int>(boundaryVertices.size()) - joined;
  euler_ = CountDistinctVertices(mesh, triangles) - edgeCount + count;
  verdict_ = (boundaryLoops_ >= 1 && euler_ == 2 - boundaryLoops_) ? Verdict::Disk : Verdict::ClosedOrHandles;
}
