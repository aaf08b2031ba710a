#pragma once

#include <array>
#include <cmath>

// Internal to the face splitter: the few 3D vector steps its parts share,
// on the mesh's double-precision positions, normals and centroids.
namespace korfaces {

using Vector = std::array<double, 3>;

inline constexpr double kPi = 3.14159265358979323846;

inline Vector Subtract(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline Vector Cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double Length(const Vector& v) { return std::sqrt(Dot(v, v)); }

inline double Distance(const Vector& a, const Vector& b) { return Length(Subtract(a, b)); }

// The direction of v, or zero when v has no length or no finite one: a zero
// direction disagrees with nothing.
inline Vector Unit(const Vector& v) {
  const double length = Length(v);
  if (!(length > 0.0) || !std::isfinite(length)) return {0.0, 0.0, 0.0};
  return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace korfaces
