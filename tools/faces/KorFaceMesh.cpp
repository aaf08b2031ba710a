/*
 * Builds edge adjacency, vertex incidence and per-triangle normals, centroids and areas for an
 * indexed triangle mesh, all during construction. Triangles that name a vertex twice are flagged
 * first, and geometry comes before adjacency because telling sharp edges from smooth ones needs
 * the normals. Adjacency comes from sorting one record per triangle edge, which brings triangles
 * on the same two vertices together. Vertices match by number, so two vertices at the same
 * position but with different numbers stay unconnected. The object refers to the caller's position
 * and triangle arrays, which must outlive it unchanged.
 */
#include "tools/faces/KorFaceMesh.h"

#include <algorithm>
#include <cmath>

#include "tools/faces/KorFaceVector_internal.h"

namespace {

using korfaces::Cross;
using korfaces::Dot;
using korfaces::kPi;
using korfaces::Length;
using korfaces::Subtract;
using korfaces::Vector;

// A triangle whose doubled area is below this fraction of its longest edge
// squared has no reliable normal.
constexpr double kFlatTriangleRatio = 1e-12;

// One triangle edge, keyed by its vertex numbers in ascending order.
struct EdgeRecord {
  int low;
  int high;
  int triangle;
  // The sorted key loses the edge's direction; k recovers it, as the edge runs from corner k to
  // corner (k + 1) % 3.
  int k;
};

bool SameKey(const EdgeRecord& a, const EdgeRecord& b) { return a.low == b.low && a.high == b.high; }

}  // namespace

KorFaceMesh::KorFaceMesh(const std::vector<float>& positions, const std::vector<int>& triangles,
                         const std::vector<int>* cornerSeamIds, double sharpAngleDegrees)
    : positions_(positions), triangles_(triangles) {
  const std::size_t count = triangles_.size() / 3;
  usable_.resize(count);
  for (std::size_t t = 0; t < count; ++t) {
    const int a = triangles_[3 * t], b = triangles_[3 * t + 1], c = triangles_[3 * t + 2];
    usable_[t] = (a != b && b != c && a != c) ? 1 : 0;
  }
  ComputeGeometry();
  BuildAdjacency(cornerSeamIds, sharpAngleDegrees);
  BuildIncidence();
}

// A counting sort of corner slots by vertex. For triangles (0,1,2) and (2,1,3) vertexStart_
// becomes 0, 1, 3, 5, 6, so vertex 1 owns entries 1 and 2, which hold slots 1 and 4.
void KorFaceMesh::BuildIncidence() {
  vertexStart_.assign(static_cast<std::size_t>(VertexCount()) + 1, 0);
  for (std::size_t slot = 0; slot < triangles_.size(); ++slot)
    if (usable_[slot / 3] != 0) ++vertexStart_[static_cast<std::size_t>(triangles_[slot]) + 1];
  for (std::size_t v = 1; v < vertexStart_.size(); ++v) vertexStart_[v] += vertexStart_[v - 1];
  vertexSlots_.resize(static_cast<std::size_t>(vertexStart_.back()));
  // Write cursors are a copy, so vertexStart_ keeps its starts. Slots are visited in ascending
  // order and stay so within each vertex.
  std::vector<int> next(vertexStart_.begin(), vertexStart_.end() - 1);
  for (std::size_t slot = 0; slot < triangles_.size(); ++slot)
    if (usable_[slot / 3] != 0)
      vertexSlots_[static_cast<std::size_t>(next[static_cast<std::size_t>(triangles_[slot])]++)] =
          static_cast<int>(slot);
}

KorFaceMesh::Vector KorFaceMesh::Position(int vertex) const {
  const std::size_t base = 3 * static_cast<std::size_t>(vertex);
  return {positions_[base], positions_[base + 1], positions_[base + 2]};
}

double KorFaceMesh::EdgeLength(int triangle, int k) const {
  return Length(Subtract(Position(Corner(triangle, k)), Position(Corner(triangle, (k + 1) % 3))));
}

void KorFaceMesh::ComputeGeometry() {
  const int count = TriangleCount();
  normals_.assign(static_cast<std::size_t>(count), Vector{0.0, 0.0, 0.0});
  centroids_.resize(static_cast<std::size_t>(count));
  areas_.assign(static_cast<std::size_t>(count), 0.0);
  for (int t = 0; t < count; ++t) {
    const Vector p0 = Position(Corner(t, 0)), p1 = Position(Corner(t, 1)), p2 = Position(Corner(t, 2));
    const std::size_t index = static_cast<std::size_t>(t);
    for (int axis = 0; axis < 3; ++axis) centroids_[index][axis] = (p0[axis] + p1[axis] + p2[axis]) / 3.0;
    // An unusable triangle still gets a centroid, but keeps zero area and a zero normal.
    if (!IsUsable(t)) continue;
    const Vector cross = Cross(Subtract(p1, p0), Subtract(p2, p0));
    const double doubled = Length(cross);
    const double longest = std::max({Length(Subtract(p1, p0)), Length(Subtract(p2, p1)), Length(Subtract(p0, p2))});
    areas_[index] = 0.5 * doubled;
    // Both sides scale with length squared, so the test does not depend on the mesh's units. With
    // all corners at one point it reads 0 > 0, which also keeps the division below from dividing
    // by zero.
    if (doubled > kFlatTriangleRatio * longest * longest && std::isfinite(doubled)) {
      normals_[index] = {cross[0] / doubled, cross[1] / doubled, cross[2] / doubled};
    }
  }
}

void KorFaceMesh::BuildAdjacency(const std::vector<int>* cornerSeamIds, double sharpAngleDegrees) {
  const int count = TriangleCount();
  neighbours_.assign(3 * static_cast<std::size_t>(count), -1);
  kinds_.assign(3 * static_cast<std::size_t>(count), EdgeKind::Boundary);
  std::vector<EdgeRecord> records;
  records.reserve(3 * static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    if (!IsUsable(t)) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = Corner(t, k), b = Corner(t, (k + 1) % 3);
      records.push_back({std::min(a, b), std::max(a, b), t, k});
    }
  }
  // Triangle and k complete the order, so no two records tie and the slots of an edge come out
  // ascending on every run.
  std::sort(records.begin(), records.end(), [](const EdgeRecord& x, const EdgeRecord& y) {
    if (x.low != y.low) return x.low < y.low;
    if (x.high != y.high) return x.high < y.high;
    if (x.triangle != y.triangle) return x.triangle < y.triangle;
    return x.k < y.k;
  });
  // A larger angle has a smaller cosine: with a limit of 60 degrees, normals whose dot product is
  // below 0.5 make the edge sharp.
  const double sharpCosine = std::cos(sharpAngleDegrees * kPi / 180.0);
  auto seamId = [cornerSeamIds](int t, int corner) {
    return (*cornerSeamIds)[3 * static_cast<std::size_t>(t) + corner];
  };
  slotEdge_.assign(3 * static_cast<std::size_t>(count), -1);
  edgeSlots_.reserve(records.size());
  // The leading 0 is the start of edge 0; each group then appends its end, which is also the next
  // edge's start. The next edge number is therefore the size less one.
  edgeStart_.assign(1, 0);
  for (std::size_t first = 0; first < records.size();) {
    std::size_t end = first + 1;
    while (end < records.size() && SameKey(records[first], records[end])) ++end;
    const std::size_t size = end - first;
    const int edge = static_cast<int>(edgeStart_.size()) - 1;
    for (std::size_t r = first; r < end; ++r) {
      const int slot = 3 * records[r].triangle + records[r].k;
      slotEdge_[static_cast<std::size_t>(slot)] = edge;
      edgeSlots_.push_back(slot);
    }
    edgeStart_.push_back(static_cast<int>(edgeSlots_.size()));
    // A group of one needs no work here, as its kind is already Boundary and its neighbour -1.
    if (size == 2) {
      const EdgeRecord& x = records[first];
      const EdgeRecord& y = records[first + 1];
      // In triangles (0,1,2) and (2,1,3) the shared edge runs 1 to 2 in the first and 2 to 1 in
      // the second, so the starts differ and the windings agree.
      const int xFrom = Corner(x.triangle, x.k), yFrom = Corner(y.triangle, y.k);
      // Consistent winding runs the shared edge in opposite directions.
      bool cut = xFrom == yFrom;
      if (!cut && cornerSeamIds != nullptr) {
        // Corner x.k of x is vertex xFrom, which is corner (y.k + 1) of y.
        cut = seamId(x.triangle, x.k) != seamId(y.triangle, (y.k + 1) % 3) ||
              seamId(x.triangle, (x.k + 1) % 3) != seamId(y.triangle, y.k);
      }
      EdgeKind kind = EdgeKind::Cut;
      if (!cut) {
        const Vector& nx = normals_[static_cast<std::size_t>(x.triangle)];
        const Vector& ny = normals_[static_cast<std::size_t>(y.triangle)];
        // A zero normal gives a dot product of 0, which would look like 90 degrees. Without this
        // check, triangles without area would make sharp edges under any smaller limit.
        const bool bothNormals = Dot(nx, nx) > 0.0 && Dot(ny, ny) > 0.0;
        kind = bothNormals && Dot(nx, ny) < sharpCosine ? EdgeKind::Sharp : EdgeKind::Smooth;
        // Neighbours are set only here, so a cut edge keeps -1 on both sides and walks over
        // Neighbour never cross it.
        neighbours_[3 * static_cast<std::size_t>(x.triangle) + x.k] = y.triangle;
        neighbours_[3 * static_cast<std::size_t>(y.triangle) + y.k] = x.triangle;
      }
      kinds_[3 * static_cast<std::size_t>(x.triangle) + x.k] = kind;
      kinds_[3 * static_cast<std::size_t>(y.triangle) + y.k] = kind;
    } else if (size > 2) {
      // With three or more triangles no single one lies across, so the neighbours stay -1; the
      // edge's slot list still names them all.
      for (std::size_t r = first; r < end; ++r) {
        kinds_[3 * static_cast<std::size_t>(records[r].triangle) + records[r].k] = EdgeKind::Cut;
      }
    }
    first = end;
  }
}
