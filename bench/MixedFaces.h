#pragma once

// The generated CAD-like models of the benchmarks and of make-mixed-model:
// faces of about 100 triangles each, in a fixed cycle of five kinds (a
// planar grid, a planar square with a round hole, an open cylinder side, a
// free-form grid and a free-form patch with a round hole), of seven sizes,
// laid out 100 to a row so that no two overlap in space.

#include <algorithm>
#include <cmath>

#include "tests/support/CadLikeModels.h"

namespace korvis_bench {

using korvis_test::Vec3;

constexpr int kMixedFaceKinds = 5;

// A height field z = amplitude · sin(3s) · cos(2t) over the face's own
// coordinates, with its unit normal.
struct Bump {
  double amplitude;
  double size;
  double Height(double s, double t) const { return amplitude * std::sin(3 * s / size) * std::cos(2 * t / size); }
  Vec3 Normal(double s, double t) const {
    const double dzds = amplitude * 3 / size * std::cos(3 * s / size) * std::cos(2 * t / size);
    const double dzdt = -amplitude * 2 / size * std::sin(3 * s / size) * std::sin(2 * t / size);
    const double length = std::sqrt(dzds * dzds + dzdt * dzdt + 1);
    return Vec3{-dzds / length, -dzdt / length, 1 / length};
  }
};

// The square [0, size]² at (x, y) with a round hole of a quarter of its side
// in the middle, as `rings` rings of `around` quads from the hole out to the
// square's edge, lifted by `bump` (flat for amplitude 0).
inline KorRef<Kor3DFaceGP> HoledPatch(double x, double y, double size, const Bump& bump, int around, int rings) {
  const double c = size / 2, radius = size / 8;
  korvis_test::FaceBuilder face;
  for (int j = 0; j <= rings; ++j)
    for (int i = 0; i < around; ++i) {
      const double angle = 2 * korvis_test::kPi * i / around;
      const double ca = std::cos(angle), sa = std::sin(angle);
      const double edge = c / std::max(std::fabs(ca), std::fabs(sa));
      const double r = radius + (edge - radius) * j / rings;
      const double s = c + r * ca, t = c + r * sa;
      face.Add({x + s, y + t, bump.Height(s, t)}, bump.Normal(s, t));
    }
  auto at = [&](int i, int j) { return j * around + i % around; };
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < around; ++i) face.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), false);
  return face.Build(bump.amplitude == 0);
}

// A face of one of the five kinds (0 to 4, in the order above) at (x, y) of
// side `size`, of 2 · columns · rows triangles: a grid of columns × rows
// quads, or a holed patch or a cylinder side of `rows` rings of `columns`
// quads each.
inline KorRef<Kor3DFaceGP> KindFace(int kind, double x, double y, double size, int columns, int rows) {
  const Bump flat{0.0, size}, bump{0.3 * size, size};
  auto grid = [&](const Bump& height, bool planar) {
    return korvis_test::GridFace(
        columns, rows,
        [&](double s, double t) {
          return Vec3{x + size * s, y + size * t, height.Height(size * s, size * t)};
        },
        [&](double s, double t) { return height.Normal(size * s, size * t); }, planar);
  };
  switch (kind) {
    case 0:
      return grid(flat, true);
    case 1:
      return HoledPatch(x, y, size, flat, columns, rows);
    case 2:
      return korvis_test::CylinderSide(x + size / 2, y + size / 2, size / 3, 0, size, false, 0, 2 * korvis_test::kPi,
                                       columns, rows);
    case 3:
      return grid(bump, false);
    default:
      return HoledPatch(x, y, size, bump, columns, rows);
  }
}

// The face of `kind` closest to `triangles` triangles, with square grid
// cells and rings of three times as many quads around as across.
inline KorRef<Kor3DFaceGP> SizedFace(int kind, int triangles) {
  const bool grid = kind == 0 || kind == 3;
  const int m = static_cast<int>(std::lround(std::sqrt(triangles / (grid ? 2.0 : 6.0))));
  return grid ? KindFace(kind, 0, 0, 2.0, m, m) : KindFace(kind, 0, 0, 2.0, 3 * m, m);
}

// Face number k of a mixed model: 98 triangles for a grid, 96 for the others.
inline KorRef<Kor3DFaceGP> MixedFace(int k) {
  const int kind = k % kMixedFaceKinds;
  const bool grid = kind == 0 || kind == 3;
  return KindFace(kind, (k % 100) * 3.0, (k / 100) * 3.0, 1.0 + (k % 7) * 0.25, grid ? 7 : 12, grid ? 7 : 4);
}

}  // namespace korvis_bench
