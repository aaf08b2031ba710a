/*
 * Measures how well a flattened mesh keeps its 3D shape: angle and area distortion, flipped and
 * overlapping triangles, and how much of its bounding rectangle the chart fills. The constructor
 * does all the work. A first pass over the triangles finds orientations and total areas, and a
 * second judges each triangle against those totals and the majority orientation, so the passes
 * cannot be merged.
 */
#include "platform/param/KorParamQuality.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/param/KorParamOverlapGrid_internal.h"
#include "platform/param/KorParamPredicates_internal.h"
#include "platform/param/KorParamTriangleFrame_internal.h"

namespace {

struct Triangle3 {
  double twiceArea;  // 3D
  double q[3][2];    // corners in the triangle's own plane
};

// Corner 0 sits at the origin and corner 1 on the x axis, so the edge matrix is triangular and
// easy to invert. With an edge of 0 both stay at the origin, and SingularValueRatio answers -1.
Triangle3 InPlane(const double* p0, const double* p1, const double* p2) {
  const korparam::KorParamTriangleFrame frame(p0, p1, p2);
  Triangle3 t{};
  t.twiceArea = frame.twiceArea;
  if (frame.edge > 0.0) t.q[1][0] = frame.edge;
  t.q[2][0] = frame.x2;
  t.q[2][1] = frame.y2;
  return t;
}

// sigma_max / sigma_min of the map from the 3D triangle to its image, or a
// negative value when either is degenerate.
double SingularValueRatio(const Triangle3& t, const double (&w)[3][2]) {
  // J * Q = W, with Q and W the edge vectors from corner 0 as columns.
  const double q11 = t.q[1][0], q12 = t.q[2][0], q22 = t.q[2][1];
  const double detQ = q11 * q22;
  if (!(detQ > 0.0)) return -1.0;
  const double w11 = w[1][0] - w[0][0], w12 = w[2][0] - w[0][0];
  const double w21 = w[1][1] - w[0][1], w22 = w[2][1] - w[0][1];
  // Q^-1 = [1/q11, -q12/(q11 q22); 0, 1/q22]
  const double a = w11 / q11, b = (w12 - a * q12) / q22;
  const double c = w21 / q11, d = (w22 - c * q12) / q22;
  // Singular values of [a b; c d] from the similarity and anti-similarity parts.
  const double similar = std::hypot(a + d, c - b), anti = std::hypot(a - d, c + b);
  // Doubling the width of a unit right triangle gives a = 2, d = 1, b = c = 0, so the parts are 3
  // and 1 and the ratio is 2 / 1. A mirrored image scores the same.
  const double large = 0.5 * (similar + anti), small = 0.5 * std::fabs(similar - anti);
  if (!(small > 0.0)) return -1.0;
  return large / small;
}

}  // namespace

KorParamQuality::KorParamQuality(const double* coords, const int* triangles, int triangleCount, const double* uv,
                                 int vertexCount) {
  if (coords == nullptr || triangles == nullptr || uv == nullptr || triangleCount < 1 || vertexCount < 1) return;
  std::vector<int> kept;
  for (std::size_t t = 0; t < static_cast<std::size_t>(triangleCount); ++t) {
    const int* c = &triangles[3 * t];
    // A triangle with a corner out of range enters no figure, not even the flipped count.
    if (std::all_of(c, c + 3, [&](int v) { return v >= 0 && v < vertexCount; })) kept.insert(kept.end(), c, c + 3);
  }
  const std::vector<double> flat(uv, uv + 2 * static_cast<std::size_t>(vertexCount));
  const std::size_t count = kept.size() / 3;
  std::vector<double> area3(count), area2(count);
  std::vector<int> sign(count);
  int positive = 0, negative = 0;
  for (std::size_t t = 0; t < count; ++t) {
    const int* c = &kept[3 * t];
    area3[t] = 0.5 * InPlane(&coords[3 * c[0]], &coords[3 * c[1]], &coords[3 * c[2]]).twiceArea;
    sign[t] = korparam::Orient2dSign(flat[2 * c[0]], flat[2 * c[0] + 1], flat[2 * c[1]], flat[2 * c[1] + 1],
                                     flat[2 * c[2]], flat[2 * c[2] + 1]);
    area2[t] = 0.5 * std::fabs(korparam::SignedArea2(flat[2 * c[0]], flat[2 * c[0] + 1], flat[2 * c[1]],
                                                     flat[2 * c[1] + 1], flat[2 * c[2]], flat[2 * c[2] + 1]));
    positive += sign[t] > 0;
    negative += sign[t] < 0;
    area3d_ += area3[t];
    area2d_ += area2[t];
  }
  // A chart mirrored as a whole is not flipped, and a tie goes to counter-clockwise. Degenerate
  // triangles have sign 0 and count as flipped: 5 positive, 3 negative and 1 zero give 4.
  const int majority = positive >= negative ? 1 : -1;

  double weightSum = 0.0, angleSum = 0.0, areaSum = 0.0;
  for (std::size_t t = 0; t < count; ++t) {
    if (sign[t] != majority) {
      ++flipped_;
      continue;
    }
    const int* c = &kept[3 * t];
    const Triangle3 in3 = InPlane(&coords[3 * c[0]], &coords[3 * c[1]], &coords[3 * c[2]]);
    const double w[3][2] = {{flat[2 * c[0]], flat[2 * c[0] + 1]},
                            {flat[2 * c[1]], flat[2 * c[1] + 1]},
                            {flat[2 * c[2]], flat[2 * c[2] + 1]}};
    const double ratio = SingularValueRatio(in3, w);
    if (ratio > 0.0 && std::isfinite(ratio)) {
      angleSum += area3[t] * ratio;
      weightSum += area3[t];
      maxAngle_ = std::max(maxAngle_, ratio);
    }
    // Comparing shares of the totals makes the figure independent of the chart's scale. A triangle
    // with 1/4 of the 3D area and 1/2 of the chart adds 0.25 * ln 2, about 0.173.
    if (area3[t] > 0.0 && area2[t] > 0.0 && area3d_ > 0.0 && area2d_ > 0.0)
      areaSum += area3[t] / area3d_ * std::fabs(std::log((area2[t] / area2d_) / (area3[t] / area3d_)));
  }
  if (weightSum > 0.0) meanAngle_ = angleSum / weightSum;
  areaDistortion_ = areaSum;

  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (int v : kept)
    for (int d = 0; d < 2; ++d) {
      low[d] = std::min(low[d], flat[2 * static_cast<std::size_t>(v) + d]);
      high[d] = std::max(high[d], flat[2 * static_cast<std::size_t>(v) + d]);
    }
  const double box = (high[0] - low[0]) * (high[1] - low[1]);
  // Overlapping areas are summed separately, so a folded chart can exceed 1. With no triangle kept
  // the box is infinite and fill_ is left alone.
  if (box > 0.0 && std::isfinite(box)) fill_ = area2d_ / box;
  overlapping_ = KorParamOverlapGrid(flat, kept).CountOverlaps(1LL << 40);
}
