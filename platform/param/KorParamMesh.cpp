#include "platform/param/KorParamMesh_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace {

using Status = KorParamMesh::Status;

// The corners at each vertex, in compressed rows: the triangle, which of its
// corners lies there, and the vertices at its next and previous corners (so
// that the edges from the vertex are read without a look at the triangle).
struct Incidence {
  struct Corner {
    int triangle;
    int corner;
    int next;
    int previous;
  };
  std::vector<int> start;  // vertexCount + 1 offsets into `corners`
  std::vector<Corner> corners;

  Incidence(const std::vector<int>& tri, int vertexCount) : start(static_cast<std::size_t>(vertexCount) + 1, 0) {
    for (int v : tri) ++start[static_cast<std::size_t>(v) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    corners.resize(tri.size());
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (std::size_t t = 0; t < tri.size(); t += 3)
      for (int k = 0; k < 3; ++k)
        corners[static_cast<std::size_t>(fill[tri[t + k]]++)] = {static_cast<int>(t / 3), k, tri[t + (k + 1) % 3],
                                                                 tri[t + (k + 2) % 3]};
  }
};

int CornerOf(const std::vector<int>& tri, int t, int vertex) {
  for (int k = 0; k < 3; ++k)
    if (tri[3 * static_cast<std::size_t>(t) + k] == vertex) return k;
  return -1;
}

// Keeps the triangles with three distinct vertex numbers, all in range.
Status CollectTriangles(const std::vector<int>& triangles, int triangleCount, int vertexCount, std::vector<int>& kept) {
  for (std::size_t t = 0; t < static_cast<std::size_t>(triangleCount); ++t) {
    const int a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
    for (int v : {a, b, c})
      if (v < 0 || v >= vertexCount) return Status::BadIndex;
    if (a == b || b == c || a == c) continue;
    kept.insert(kept.end(), {a, b, c});
  }
  return kept.empty() ? Status::NoTriangles : Status::Ok;
}

// Neighbour across each edge, found through the corners at its first
// vertex: a triangle there holds the edge when its next or previous corner
// is the edge's other end. Both sides of an edge are set when it is first
// met (a third triangle on it is found from either side).
Status FindNeighbours(const std::vector<int>& tri, const Incidence& incidence, std::vector<int>& neighbours) {
  constexpr int kUnset = -2;
  const int count = static_cast<int>(tri.size() / 3);
  neighbours.assign(tri.size(), kUnset);
  for (int t = 0; t < count; ++t) {
    for (int k = 0; k < 3; ++k) {
      if (neighbours[3 * static_cast<std::size_t>(t) + k] != kUnset) continue;
      const int a = tri[3 * static_cast<std::size_t>(t) + k];
      const int b = tri[3 * static_cast<std::size_t>(t) + (k + 1) % 3];
      int found = -1, foundEdge = -1;
      for (int i = incidence.start[a]; i < incidence.start[a + 1]; ++i) {
        const Incidence::Corner& c = incidence.corners[static_cast<std::size_t>(i)];
        if (c.triangle == t || (c.next != b && c.previous != b)) continue;
        if (found >= 0) return Status::NonManifoldEdge;
        found = c.triangle;
        // The edge runs from the corner to the next one, or from the previous one to it.
        foundEdge = c.next == b ? c.corner : (c.corner + 2) % 3;
      }
      neighbours[3 * static_cast<std::size_t>(t) + k] = found;
      if (found >= 0) neighbours[3 * static_cast<std::size_t>(found) + foundEdge] = t;
    }
  }
  return Status::Ok;
}

// Flips triangles so that every shared edge is run in opposite directions by
// its two triangles; numbers the components on the way.
Status Orient(std::vector<int>& tri, std::vector<int>& neighbours, std::vector<int>& component, int& componentCount) {
  const int count = static_cast<int>(tri.size() / 3);
  std::vector<signed char> flip(static_cast<std::size_t>(count), -1);
  component.assign(static_cast<std::size_t>(count), -1);
  componentCount = 0;
  std::vector<int> queue;
  for (int seed = 0; seed < count; ++seed) {
    if (flip[seed] >= 0) continue;
    flip[seed] = 0;
    component[seed] = componentCount;
    queue.assign(1, seed);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int t = queue[head];
      for (int k = 0; k < 3; ++k) {
        const int s = neighbours[3 * static_cast<std::size_t>(t) + k];
        if (s < 0) continue;
        const int a = tri[3 * static_cast<std::size_t>(t) + k];
        const int b = tri[3 * static_cast<std::size_t>(t) + (k + 1) % 3];
        const int j = CornerOf(tri, s, a);
        const bool sameDirection = tri[3 * static_cast<std::size_t>(s) + (j + 1) % 3] == b;
        const signed char wanted = static_cast<signed char>(sameDirection ? 1 - flip[t] : flip[t]);
        if (flip[s] < 0) {
          flip[s] = wanted;
          component[s] = componentCount;
          queue.push_back(s);
        } else if (flip[s] != wanted) {
          return Status::NonOrientable;
        }
      }
    }
    ++componentCount;
  }
  for (std::size_t t = 0; t < static_cast<std::size_t>(count); ++t) {
    if (flip[t] == 0) continue;
    // Exchanging corners 1 and 2 turns edge 0 into edge 2 and back.
    std::swap(tri[3 * t + 1], tri[3 * t + 2]);
    std::swap(neighbours[3 * t], neighbours[3 * t + 2]);
  }
  return Status::Ok;
}

// Every vertex must have its triangles in one fan, joined across edges. Once
// the triangles are oriented alike, the triangle after t round corner k
// (counter-clockwise) is its neighbour across edge k, and the one before it
// its neighbour across edge k + 2; each has one of each at most, so the
// triangles at a vertex form paths and cycles. A walk from one of them each
// way round must therefore meet all of them.
Status CheckVertexFans(const std::vector<int>& tri, const std::vector<int>& neighbours, const Incidence& incidence,
                       int vertexCount) {
  for (int v = 0; v < vertexCount; ++v) {
    const int degree = incidence.start[v + 1] - incidence.start[v];
    if (degree < 2) continue;
    const int first = incidence.corners[incidence.start[v]].triangle;
    int reached = 1;
    // Round the vertex through edge k (after) until the boundary or the
    // start again, then where it met the boundary from the start through
    // edge k + 2 (before). More steps than triangles would mean a loop that
    // misses the start, which paths and cycles do not have.
    bool closed = false;
    for (int way = 0; way < 2 && !closed; ++way) {
      for (int t = first;;) {
        const int k = CornerOf(tri, t, v);
        const int next = neighbours[3 * static_cast<std::size_t>(t) + (way == 0 ? k : (k + 2) % 3)];
        if (next < 0) break;
        if (next == first) {
          closed = true;
          break;
        }
        if (++reached > degree) return Status::NonManifoldVertex;
        t = next;
      }
    }
    if (reached != degree) return Status::NonManifoldVertex;
  }
  return Status::Ok;
}

// Centres the coordinates on their box and divides them by its largest extent.
bool Normalize(KorParamMesh::Component& part, const std::vector<double>& coords) {
  double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int v : part.vertices)
    for (int d = 0; d < 3; ++d) {
      low[d] = std::min(low[d], coords[3 * static_cast<std::size_t>(v) + d]);
      high[d] = std::max(high[d], coords[3 * static_cast<std::size_t>(v) + d]);
    }
  double extent = 0.0, centre[3];
  for (int d = 0; d < 3; ++d) {
    extent = std::max(extent, high[d] - low[d]);
    centre[d] = low[d] + 0.5 * (high[d] - low[d]);
  }
  if (!std::isfinite(extent)) return false;
  part.scale = extent > 0.0 ? extent : 1.0;
  part.coords.resize(3 * part.vertices.size());
  for (std::size_t i = 0; i < part.vertices.size(); ++i)
    for (int d = 0; d < 3; ++d)
      part.coords[3 * i + d] = (coords[3 * static_cast<std::size_t>(part.vertices[i]) + d] - centre[d]) / part.scale;
  return true;
}

// Follows the boundary edges (the edges without a neighbour) into loops.
Status TraceBoundary(KorParamMesh::Component& part) {
  const std::size_t n = part.vertices.size();
  std::vector<int> next(n, -1);
  std::size_t halfEdges = 0;
  for (std::size_t c = 0; c < part.triangles.size(); ++c) {
    if (part.neighbours[c] >= 0) continue;
    const int a = part.triangles[c], b = part.triangles[3 * (c / 3) + (c % 3 + 1) % 3];
    if (next[a] >= 0) return Status::NonManifoldVertex;
    next[a] = b;
    ++halfEdges;
  }
  std::vector<char> seen(n, 0);
  for (std::size_t start = 0; start < n; ++start) {
    if (next[start] < 0 || seen[start]) continue;
    std::vector<int> loop;
    for (int v = static_cast<int>(start); !seen[v]; v = next[v]) {
      if (next[v] < 0) return Status::NonManifoldVertex;
      seen[v] = 1;
      loop.push_back(v);
    }
    if (loop.front() != next[loop.back()]) return Status::NonManifoldVertex;
    part.boundaryLoops.push_back(std::move(loop));
  }
  const long long faces = part.TriangleCount();
  const long long edges = (3 * faces + static_cast<long long>(halfEdges)) / 2;
  part.eulerCharacteristic = static_cast<int>(static_cast<long long>(n) - edges + faces);
  return Status::Ok;
}

}  // namespace

bool KorParamMesh::Component::IsFlattenable() const {
  const int loops = static_cast<int>(boundaryLoops.size());
  return loops > 0 && 2 - eulerCharacteristic - loops == 0;
}

KorParamMesh::KorParamMesh(const std::vector<int>& triangles, int triangleCount, const std::vector<double>& coords,
                           int vertexCount) {
  status_ = Build(triangles, triangleCount, coords, vertexCount);
  if (status_ != Status::Ok) components_.clear();
}

KorParamMesh::Status KorParamMesh::Build(const std::vector<int>& triangles, int triangleCount,
                                         const std::vector<double>& coords, int vertexCount) {
  if (triangleCount <= 0 || vertexCount < 0) return Status::NoTriangles;
  if (triangles.size() < 3 * static_cast<std::size_t>(triangleCount) ||
      coords.size() < 3 * static_cast<std::size_t>(vertexCount))
    return Status::BadIndex;

  std::vector<int> tri;
  if (Status s = CollectTriangles(triangles, triangleCount, vertexCount, tri); s != Status::Ok) return s;
  for (int v : tri)
    for (int d = 0; d < 3; ++d)
      if (!std::isfinite(coords[3 * static_cast<std::size_t>(v) + d])) return Status::BadCoordinate;

  const Incidence incidence(tri, vertexCount);
  std::vector<int> neighbours, component;
  int componentCount = 0;
  if (Status s = FindNeighbours(tri, incidence, neighbours); s != Status::Ok) return s;
  if (Status s = Orient(tri, neighbours, component, componentCount); s != Status::Ok) return s;
  if (Status s = CheckVertexFans(tri, neighbours, incidence, vertexCount); s != Status::Ok) return s;

  // A vertex lies in one fan, hence in one component.
  components_.resize(static_cast<std::size_t>(componentCount));
  {
    std::vector<std::size_t> vertices(components_.size(), 0), corners(components_.size(), 0);
    for (int v = 0; v < vertexCount; ++v)
      if (incidence.start[v] != incidence.start[v + 1])
        ++vertices[component[incidence.corners[incidence.start[v]].triangle]];
    for (int c : component) corners[static_cast<std::size_t>(c)] += 3;
    for (std::size_t c = 0; c < components_.size(); ++c) {
      components_[c].vertices.reserve(vertices[c]);
      components_[c].triangles.reserve(corners[c]);
      components_[c].neighbours.reserve(corners[c]);
    }
  }
  std::vector<int> local(static_cast<std::size_t>(vertexCount), -1);
  for (int v = 0; v < vertexCount; ++v) {
    if (incidence.start[v] == incidence.start[v + 1]) continue;
    Component& part = components_[component[incidence.corners[incidence.start[v]].triangle]];
    local[v] = part.VertexCount();
    part.vertices.push_back(v);
  }
  const std::size_t count = tri.size() / 3;
  std::vector<int> localTriangle(count);
  for (std::size_t t = 0; t < count; ++t) {
    Component& part = components_[component[t]];
    localTriangle[t] = part.TriangleCount();
    for (int k = 0; k < 3; ++k) part.triangles.push_back(local[tri[3 * t + k]]);
  }
  for (std::size_t c = 0; c < tri.size(); ++c) {
    Component& part = components_[component[c / 3]];
    part.neighbours.push_back(neighbours[c] >= 0 ? localTriangle[neighbours[c]] : -1);
  }
  for (Component& part : components_) {
    if (!Normalize(part, coords)) return Status::BadCoordinate;
    if (Status s = TraceBoundary(part); s != Status::Ok) return s;
  }
  return Status::Ok;
}
