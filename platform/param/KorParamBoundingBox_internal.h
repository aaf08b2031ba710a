#pragma once

#include <vector>

// The smallest-area rectangle around a set of points in the plane, found
// with the convex hull and rotating calipers.
class KorParamBoundingBox {
 public:
  // uv: u, v per point. Non-finite points are ignored.
  explicit KorParamBoundingBox(const std::vector<double>& uv);

  // The rotation that makes the rectangle axis-aligned:
  // u' = Cos() * u + Sin() * v, v' = -Sin() * u + Cos() * v.
  double Cos() const { return cos_; }
  double Sin() const { return sin_; }
  // Extents of the rectangle along u' and v'.
  double Width() const { return width_; }
  double Height() const { return height_; }

 private:
  double cos_ = 1.0;
  double sin_ = 0.0;
  double width_ = 0.0;
  double height_ = 0.0;
};
