#pragma once

#include <vector>

// Surface-parameterization operator: flattens a triangle mesh to (u, v).
//
// Inputs, all copied by the constructor (the caller may free them once Run
// has returned):
//  - triangles: 3 vertex numbers per triangle, counted from 0;
//  - neighbours: 3 per triangle, slot k the triangle across edge k (corner k
//    to corner k+1), or -1 on the boundary; kept for subclasses, Run rebuilds
//    the adjacency from the triangles rather than trust it;
//  - coords: x, y, z per vertex as doubles;
//  - mode: 1 for the conformal flattening, the only mode.
// Null arrays with a triangle count of 0 are read not at all.
//
// Run flattens each connected component (a disk, possibly with holes) by a
// least squares conformal map, or, when that folds over, by a convex-boundary
// embedding that cannot. An annulus (a band, a tube) whose chart so made is
// refused, spreads its areas very far or has poor angles is also flattened
// onto a ring of bounded radii, and the better chart kept. Each chart is
// scaled so that its 2D area equals its 3D area, turned to its smallest
// bounding rectangle, and the components are laid side by side. Vertices
// that no triangle uses go to the chart's lower-left corner.
class KorParamOperator {
 public:
  KorParamOperator(int* triangles, int* neighbours, double* coords, int triangleCount, int vertexCount, int mode);
  virtual ~KorParamOperator();
  KorParamOperator(const KorParamOperator&) = delete;
  KorParamOperator& operator=(const KorParamOperator&) = delete;

  // 0 when the mesh was flattened validly (finite, no flipped or overlapping
  // triangle); any other value when it was not: bad input, a component that
  // is closed, of higher genus, non-manifold or non-orientable, or no valid
  // flattening found. `options` is reserved and may be null.
  virtual int Run(double* options);

  // limits[0..3] = smallest u, smallest v, largest u, largest v over the
  // vertices' coordinates. Only after a successful Run.
  void GetUVLimits(double* limits) const;

  // The coordinates of vertex `vertex`; returns 0, or -1 (and leaves u, v
  // untouched) for a vertex outside 0..vertexCount-1 or before a successful
  // Run.
  int GetUVforVertex(int vertex, double& u, double& v) const;

  // Creates the operator a face is flattened with: the real one unless a test
  // has installed a factory of its own.
  using Factory = KorParamOperator* (*)(int* triangles, int* neighbours, double* coords, int triangleCount,
                                        int vertexCount, int mode);
  static KorParamOperator* Create(int* triangles, int* neighbours, double* coords, int triangleCount, int vertexCount,
                                  int mode);
  // Null restores the real operator; returns the previous factory.
  static Factory SetFactory(Factory factory);

 protected:
  // For operators that compute their own result: u, v per vertex.
  void SetResult(std::vector<double> uv);

  int VertexCount() const { return vertexCount_; }
  int TriangleCount() const { return triangleCount_; }
  int Mode() const { return mode_; }
  const std::vector<int>& Triangles() const { return triangles_; }
  const std::vector<int>& Neighbours() const { return neighbours_; }
  const std::vector<double>& Coords() const { return coords_; }

 private:
  std::vector<int> triangles_;
  std::vector<int> neighbours_;
  std::vector<double> coords_;
  int triangleCount_;
  int vertexCount_;
  int mode_;
  std::vector<double> uv_;  // empty until a successful Run
};
