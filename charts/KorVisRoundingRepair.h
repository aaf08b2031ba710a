#pragma once

#include <cstddef>
#include <vector>

// Mends the triangles that rounding a chart's coordinates to float turns over
// or flattens. A sliver keeps its thinness in the chart, and a rounding error
// of a few parts in 1e8 can carry one corner across the opposite edge. The
// repair moves such a corner to a neighbouring float, a few units in the last
// place in u and v, far below a texel, so that no triangle incident to it is
// left turned; coordinates stay inside the bounding rectangle of the chart's
// rounded coordinates, so a chart never reaches into its neighbours' room.
class KorVisRoundingRepair {
 public:
  // triangles: 3 vertex numbers per triangle, each below vertexCount (only
  // read, must outlive the repair). wound: one flag per triangle, true where
  // the unrounded chart gives the triangle positive area, the triangles the
  // repair keeps positive.
  KorVisRoundingRepair(const int* triangles, int triangleCount, int vertexCount, const std::vector<bool>& wound);

  // coords: `stride` floats per vertex, u and v first. Moves corners of
  // wound triangles whose rounded image has no positive area; every other
  // coordinate keeps its bits. Returns how many wound triangles are still
  // without positive area: those too thin for float to hold.
  int Repair(float* coords, std::size_t stride) const;

  // Exact sign of the signed area of (a, b, c): +1 counter-clockwise, -1
  // clockwise, 0 on a line.
  static int OrientationSign(const float* a, const float* b, const float* c);

 private:
  bool IsTurned(const float* coords, std::size_t stride, int triangle) const;
  bool MoveCorner(float* coords, std::size_t stride, int vertex, const std::vector<int>& incident, const float* low,
                  const float* high) const;

  const int* triangles_;
  int triangleCount_;
  int vertexCount_;
  const std::vector<bool>& wound_;
};
