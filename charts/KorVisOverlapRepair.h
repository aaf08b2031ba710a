#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Mends pairs of triangles that rounding a chart's coordinates to float makes
// overlap. A corner that the chart places on, or a hair beside, an edge it
// does not share (a T-junction of the surface, a sliver beside its
// neighbour) can be carried across that edge by a rounding error of a few
// parts in 1e8. The repair moves a corner of such a pair to a neighbouring
// float, a few units in the last place in u and v, far below a texel, so that
// the pair comes apart while no triangle around the corner is turned and no
// pair overlaps that did not before; coordinates stay inside the rectangle
// the rounded coordinates span.
class KorVisOverlapRepair {
 public:
  // Two triangle numbers, the smaller first.
  using Pair = std::pair<int, int>;

  // triangles: 3 vertex numbers per triangle, each below vertexCount (only
  // read, must outlive the repair).
  KorVisOverlapRepair(const int* triangles, int triangleCount, int vertexCount);

  // The pairs of triangles whose images under `coords` (`stride` floats per
  // vertex, u and v first, all finite) overlap in their interiors, in
  // increasing order. Triangles that only touch, or share an edge or a
  // corner and lie on either side of it, do not overlap; triangles without
  // area have no interior. Decided exactly, in a grid over the triangles.
  // None where they are more than the triangles and 64: so many are the
  // chart's own, never rounding's, and listing them all could take time
  // that grows with the square of the triangles.
  std::vector<Pair> Overlapping(const float* coords, std::size_t stride) const;

  // Mends those of `pairs` (as Overlapping gives them for `coords`) that
  // rounding alone explains, moving one corner at a time: pairs that an edge
  // line keeps apart in `reference` (2 doubles per vertex: the chart before
  // rounding, its lengths `scale` times smaller than in `coords`), with each
  // corner that crosses it within a few float steps of it before and after.
  // `wound` (one flag per triangle) marks the triangles whose positive area
  // every move keeps. Every other coordinate keeps its bits. Returns how many
  // of those pairs still overlap.
  int Repair(float* coords, std::size_t stride, const double* reference, double scale, const std::vector<bool>& wound,
             const std::vector<Pair>& pairs) const;

 private:
  const int* triangles_;
  int triangleCount_;
  int vertexCount_;
};
