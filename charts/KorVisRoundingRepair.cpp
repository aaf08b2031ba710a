/*
 * Finds flagged triangles whose corners, as rounded to float, no longer turn counter-clockwise,
 * and moves single vertices until they do again. Repair collects such triangles, then tries the
 * corners of each in turn through MoveCorner, which accepts a position only if IsTurned clears the
 * triangles around that vertex. The verdicts rest on OrientationSign, which is exact, so a
 * triangle one float step from flat is still judged correctly.
 */
#include "charts/KorVisRoundingRepair.h"

#include <cstddef>

#include "charts/KorVisFloatSteps_internal.h"

namespace {

// Knuth's error-free sum: s + e == a + b exactly.
void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  // The part of b that reached s; what a and b each lost is then summed into e. This holds
  // whichever is larger, but needs plain double arithmetic: reassociating the terms would cancel e
  // to zero.
  const double virtualB = s - a;
  e = (a - (s - virtualB)) + (b - virtualB);
}

}  // namespace

KorVisRoundingRepair::KorVisRoundingRepair(const int* triangles, int triangleCount, int vertexCount,
                                           const std::vector<bool>& wound)
    : triangles_(triangles), triangleCount_(triangleCount), vertexCount_(vertexCount), wound_(wound) {}

int KorVisRoundingRepair::OrientationSign(const float* a, const float* b, const float* c) {
  // The determinant expanded into six products of two floats, each exact in
  // double; their sum is then kept exactly as an expansion whose largest
  // component carries the sign.
  const double ax = a[0], ay = a[1], bx = b[0], by = b[1], cx = c[0], cy = c[1];
  const double terms[6] = {bx * cy, -(bx * ay), -(ax * cy), -(by * cx), by * ax, ay * cx};
  double expansion[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  int length = 0;
  for (double q : terms) {
    // Adds q to the components from smallest to largest: each slot keeps the rounding error and
    // the sum carries on upwards, so nothing is lost.
    for (int i = 0; i < length; ++i) {
      double sum = 0.0;
      TwoSum(q, expansion[i], sum, expansion[i]);
      q = sum;
    }
    expansion[length++] = q;
  }
  for (int i = length - 1; i >= 0; --i) {
    if (expansion[i] > 0.0) return 1;
    if (expansion[i] < 0.0) return -1;
  }
  return 0;
}

bool KorVisRoundingRepair::IsTurned(const float* coords, std::size_t stride, int triangle) const {
  // An unflagged triangle never counts as turned, so it neither starts a repair nor blocks a move.
  // For a flagged one, zero area counts as turned too.
  if (!wound_[static_cast<std::size_t>(triangle)]) return false;
  const int* corner = triangles_ + 3 * static_cast<std::size_t>(triangle);
  return OrientationSign(coords + stride * static_cast<std::size_t>(corner[0]),
                         coords + stride * static_cast<std::size_t>(corner[1]),
                         coords + stride * static_cast<std::size_t>(corner[2])) <= 0;
}

int KorVisRoundingRepair::Repair(float* coords, std::size_t stride) const {
  std::vector<int> turned;
  for (int t = 0; t < triangleCount_; ++t)
    if (IsTurned(coords, stride, t)) turned.push_back(t);
  if (turned.empty()) return 0;

  float low[2];
  float high[2];
  // Taken before the first move, so the limits come from the incoming coordinates.
  korvis_rounding::SpannedRectangle(coords, stride, vertexCount_, low, high);
  std::vector<std::vector<int>> incident(static_cast<std::size_t>(vertexCount_));
  for (int t = 0; t < triangleCount_; ++t)
    for (int k = 0; k < 3; ++k)
      incident[static_cast<std::size_t>(triangles_[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(k)])]
          .push_back(t);

  int left = 0;
  for (int t : turned) {
    if (!IsTurned(coords, stride, t)) continue;  // mended with an earlier one
    // The corner opposite the longest edge first: it is the one rounding
    // carried across, and moving it changes the area the most per step.
    const int* corner = triangles_ + 3 * static_cast<std::size_t>(t);
    // Below any squared length, so even a zero-length edge is accepted. Corners at 0, 4 and 1 on a
    // line give squared edges 9, 1 and 16: first becomes 2, the corner lying between the others.
    double longest = -1.0;
    int first = 0;
    for (int k = 0; k < 3; ++k) {
      const float* p = coords + stride * static_cast<std::size_t>(corner[(k + 1) % 3]);
      const float* q = coords + stride * static_cast<std::size_t>(corner[(k + 2) % 3]);
      const double du = static_cast<double>(p[0]) - q[0], dv = static_cast<double>(p[1]) - q[1];
      if (du * du + dv * dv > longest) {
        longest = du * du + dv * dv;
        first = k;
      }
    }
    bool mended = false;
    for (int k = 0; k < 3 && !mended; ++k) {
      const int vertex = corner[(first + k) % 3];
      mended = MoveCorner(coords, stride, vertex, incident[static_cast<std::size_t>(vertex)], low, high);
    }
    if (!mended) ++left;
  }
  return left;
}

bool KorVisRoundingRepair::MoveCorner(float* coords, std::size_t stride, int vertex, const std::vector<int>& incident,
                                      const float* low, const float* high) const {
  // The test takes no position: it reads coords afresh, and so judges the vertex where it stands
  // at that call.
  return korvis_rounding::MoveWithinReach(coords + stride * static_cast<std::size_t>(vertex), low, high, [&] {
    for (int t : incident)
      if (IsTurned(coords, stride, t)) return false;
    return true;
  });
}
