#pragma once

// Geometric checks on what a packer wrote: every chart's written corners
// span a rectangle in the unit square, and rectangles keep their distance.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace korvis_test {

// The rectangle spanned by one chart's written (u, v) pairs.
struct UVBox {
  double u0, v0, u1, v1;
};

// `coords`: 3 floats per vertex (u, v, 0).
inline UVBox BoxOf(const std::vector<float>& coords) {
  UVBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (std::size_t k = 0; k + 2 < coords.size(); k += 3) {
    box.u0 = std::min(box.u0, static_cast<double>(coords[k]));
    box.u1 = std::max(box.u1, static_cast<double>(coords[k]));
    box.v0 = std::min(box.v0, static_cast<double>(coords[k + 1]));
    box.v1 = std::max(box.v1, static_cast<double>(coords[k + 1]));
  }
  return box;
}

inline std::string Describe(std::size_t index, const UVBox& box) {
  std::ostringstream out;
  out << "chart " << index << " [" << box.u0 << ", " << box.u1 << "] x [" << box.v0 << ", " << box.v1 << "]";
  return out.str();
}

// The first box outside [lo, hi]² by more than `tolerance`, or "".
inline std::string FindOutside(const std::vector<UVBox>& boxes, double lo, double hi, double tolerance) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const UVBox& b = boxes[i];
    if (b.u0 < lo - tolerance || b.v0 < lo - tolerance || b.u1 > hi + tolerance || b.v1 > hi + tolerance)
      return Describe(i, b);
  }
  return "";
}

// The first pair of boxes closer than `gap` - `tolerance` along both axes
// (overlapping, for gap 0), or "". Sweeps along u, so large sets stay cheap.
inline std::string FindCrowding(const std::vector<UVBox>& boxes, double gap, double tolerance) {
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return boxes[a].u0 < boxes[b].u0; });
  const double reach = gap - tolerance;
  for (std::size_t a = 0; a < order.size(); ++a) {
    const UVBox& first = boxes[order[a]];
    for (std::size_t b = a + 1; b < order.size(); ++b) {
      const UVBox& second = boxes[order[b]];
      if (second.u0 - first.u1 >= reach) break;
      const bool apartInV = second.v0 - first.v1 >= reach || first.v0 - second.v1 >= reach;
      if (!apartInV) return Describe(order[a], first) + " and " + Describe(order[b], second);
    }
  }
  return "";
}

}  // namespace korvis_test
