#pragma once

#include <vector>

// The triangles of one face, checked, consistently oriented and split into
// connected components, each with its boundary loops.
//
// Triangles that repeat a vertex number are dropped (they cover nothing);
// geometrically degenerate triangles (zero area) are kept, since they still
// hold the surface together. Adjacency is rebuilt from the vertex numbers,
// so no neighbour array is needed.
class KorParamMesh {
 public:
  // Why a mesh could not be built; anything but Ok leaves no components.
  enum class Status {
    Ok,
    NoTriangles,        // no triangle left, or a negative count
    BadIndex,           // a vertex number outside 0..vertexCount-1, or too few coordinates
    BadCoordinate,      // a vertex used by a triangle has a non-finite coordinate
    NonManifoldEdge,    // an edge shared by more than two triangles
    NonManifoldVertex,  // a vertex where two fans of triangles meet
    NonOrientable       // no consistent orientation exists
  };

  // One connected component. Local vertex i is mesh vertex vertices[i].
  struct Component {
    std::vector<int> vertices;    // mesh vertex numbers, ascending
    std::vector<double> coords;   // x, y, z per local vertex, centred and divided by `scale`
    double scale = 1.0;           // model length of one unit of `coords`
    std::vector<int> triangles;   // 3 local vertex numbers per triangle, all oriented alike
    std::vector<int> neighbours;  // 3 per triangle: slot k the triangle across edge k (corner k to k+1), or -1
    std::vector<std::vector<int>> boundaryLoops;  // local vertex numbers; each loop follows its triangles' orientation
    int eulerCharacteristic = 0;                  // V - E + F

    // True for a disk, possibly with holes: at least one boundary loop and genus 0.
    bool IsFlattenable() const;
    int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
    int VertexCount() const { return static_cast<int>(vertices.size()); }
  };

  // triangles: 3 vertex numbers per triangle (triangleCount * 3 ints, may be
  // empty when triangleCount is 0); coords: x, y, z per vertex (vertexCount * 3).
  KorParamMesh(const std::vector<int>& triangles, int triangleCount, const std::vector<double>& coords,
               int vertexCount);

  Status GetStatus() const { return status_; }
  const std::vector<Component>& Components() const { return components_; }

 private:
  Status Build(const std::vector<int>& triangles, int triangleCount, const std::vector<double>& coords,
               int vertexCount);

  Status status_ = Status::NoTriangles;
  std::vector<Component> components_;
};
