#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Internal to the face splitter: the adjacency and per-triangle geometry of
// an already validated input mesh. Read-only once built.
class KorFaceMesh {
 public:
  using Vector = std::array<double, 3>;

  // What lies across one triangle edge.
  enum class EdgeKind : std::uint8_t {
    Boundary,  // no other triangle
    Smooth,    // one other triangle, consistently oriented, no seam, not sharp
    Sharp,     // like Smooth, but the normals differ by more than the sharp angle
    Cut,       // a seam, an edge of three or more triangles, or opposite windings
  };

  // triangles: 3 vertex numbers each, all in range. cornerSeamIds: null or one
  // per corner. Triangles that name a vertex twice are left out of all
  // adjacency (IsUsable answers false).
  KorFaceMesh(const std::vector<float>& positions, const std::vector<int>& triangles,
              const std::vector<int>* cornerSeamIds, double sharpAngleDegrees);

  int TriangleCount() const { return static_cast<int>(triangles_.size() / 3); }
  int VertexCount() const { return static_cast<int>(positions_.size() / 3); }
  int Corner(int triangle, int k) const { return triangles_[3 * static_cast<std::size_t>(triangle) + k]; }
  bool IsUsable(int triangle) const { return usable_[static_cast<std::size_t>(triangle)] != 0; }

  // The triangle across edge k (corner k to corner k+1) when the edge is
  // Smooth or Sharp; -1 otherwise.
  int Neighbour(int triangle, int k) const { return neighbours_[3 * static_cast<std::size_t>(triangle) + k]; }
  EdgeKind Kind(int triangle, int k) const { return kinds_[3 * static_cast<std::size_t>(triangle) + k]; }

  // Edges are numbered 0..EdgeCount()-1, one per pair of vertex numbers that
  // some usable triangle joins. Slot 3 t + k is edge k of triangle t.
  int EdgeCount() const { return static_cast<int>(edgeStart_.size()) - 1; }
  int EdgeOf(int triangle, int k) const { return slotEdge_[3 * static_cast<std::size_t>(triangle) + k]; }
  // The slots of edge e: edgeSlots_[EdgeBegin(e)..EdgeEnd(e)).
  int EdgeBegin(int edge) const { return edgeStart_[static_cast<std::size_t>(edge)]; }
  int EdgeEnd(int edge) const { return edgeStart_[static_cast<std::size_t>(edge) + 1]; }
  int EdgeSlot(int index) const { return edgeSlots_[static_cast<std::size_t>(index)]; }

  // The usable triangles with a corner at a vertex, as slots 3 t + k whose
  // corner k is the vertex: CornerSlot(VertexBegin(v)..VertexEnd(v)).
  int VertexBegin(int vertex) const { return vertexStart_[static_cast<std::size_t>(vertex)]; }
  int VertexEnd(int vertex) const { return vertexStart_[static_cast<std::size_t>(vertex) + 1]; }
  int CornerSlot(int index) const { return vertexSlots_[static_cast<std::size_t>(index)]; }

  // Unit normal, or zero for a triangle without area.
  const Vector& Normal(int triangle) const { return normals_[static_cast<std::size_t>(triangle)]; }
  const Vector& Centroid(int triangle) const { return centroids_[static_cast<std::size_t>(triangle)]; }
  double Area(int triangle) const { return areas_[static_cast<std::size_t>(triangle)]; }
  Vector Position(int vertex) const;
  double EdgeLength(int triangle, int k) const;

 private:
  void ComputeGeometry();
  void BuildAdjacency(const std::vector<int>* cornerSeamIds, double sharpAngleDegrees);
  void BuildIncidence();

  const std::vector<float>& positions_;
  const std::vector<int>& triangles_;
  std::vector<std::uint8_t> usable_;
  std::vector<int> neighbours_;
  std::vector<EdgeKind> kinds_;
  std::vector<Vector> normals_;
  std::vector<Vector> centroids_;
  std::vector<double> areas_;
  std::vector<int> slotEdge_;   // -1 for slots of unusable triangles
  std::vector<int> edgeStart_;  // edge e owns edgeSlots_[edgeStart_[e]..edgeStart_[e+1])
  std::vector<int> edgeSlots_;
  std::vector<int> vertexStart_;  // vertex v owns vertexSlots_[vertexStart_[v]..vertexStart_[v+1])
  std::vector<int> vertexSlots_;
};
