#pragma once

// Plain triangle meshes (no parts of their own) generated in code from
// quads, for the face splitter. Free of gtest, so that benchmarks can use
// them too.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSurfaces.h"

namespace korvis_test {

// Welds vertices by an integer key so that generated grids share their
// border vertices.
class PlainMeshBuilder {
 public:
  explicit PlainMeshBuilder(std::string name) { mesh_.name = std::move(name); }

  int Vertex(std::array<long long, 3> key, double x, double y, double z) {
    const auto found = keys_.find(key);
    if (found != keys_.end()) return found->second;
    const int vertex = mesh_.VertexCount();
    mesh_.coords.insert(mesh_.coords.end(), {x, y, z});
    keys_.emplace(key, vertex);
    return vertex;
  }
  int Vertex(double x, double y, double z) {
    mesh_.coords.insert(mesh_.coords.end(), {x, y, z});
    return mesh_.VertexCount() - 1;
  }
  void Triangle(int a, int b, int c) { mesh_.triangles.insert(mesh_.triangles.end(), {a, b, c}); }
  // Two triangles a b c, a c d.
  void Quad(int a, int b, int c, int d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  TestMesh Take() { return std::move(mesh_); }

 private:
  TestMesh mesh_;
  std::map<std::array<long long, 3>, int> keys_;
};

// The unit cube with n x n quads on each side, 12 n^2 triangles.
inline TestMesh Cube(int n) {
  PlainMeshBuilder builder("cube" + std::to_string(n));
  // Side: fixed axis, its value (0 or n), and the two running axes in an
  // order that winds the quads outwards.
  const int sides[6][4] = {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 0, 0, 2}, {1, 1, 2, 0}, {2, 0, 1, 0}, {2, 1, 0, 1}};
  for (const auto& side : sides) {
    auto vertex = [&](int i, int j) {
      std::array<long long, 3> key{};
      key[static_cast<std::size_t>(side[0])] = side[1] * n;
      key[static_cast<std::size_t>(side[2])] = i;
      key[static_cast<std::size_t>(side[3])] = j;
      return builder.Vertex(key, double(key[0]) / n, double(key[1]) / n, double(key[2]) / n);
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) builder.Quad(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1));
    }
  }
  return builder.Take();
}

// A regular icosahedron subdivided `levels` times and pushed onto the unit
// sphere: 20 * 4^levels triangles.
inline TestMesh IcoSphere(int levels) {
  TestMesh mesh;
  mesh.name = "icosphere" + std::to_string(levels);
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<std::array<double, 3>> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                               {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                               {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<int> triangles = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
  for (auto& p : points) {
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (double& c : p) c /= length;
  }
  for (int level = 0; level < levels; ++level) {
    std::map<std::pair<int, int>, int> middles;
    auto middle = [&](int a, int b) {
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      const auto found = middles.find(key);
      if (found != middles.end()) return found->second;
      std::array<double, 3> m{};
      for (int c = 0; c < 3; ++c) m[c] = points[a][c] + points[b][c];
      const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      for (double& c : m) c /= length;
      points.push_back(m);
      middles.emplace(key, static_cast<int>(points.size()) - 1);
      return static_cast<int>(points.size()) - 1;
    };
    std::vector<int> finer;
    for (std::size_t f = 0; f < triangles.size(); f += 3) {
      const int a = triangles[f], b = triangles[f + 1], c = triangles[f + 2];
      const int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      finer.insert(finer.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    triangles = std::move(finer);
  }
  for (const auto& p : points) {
    for (double c : p) mesh.coords.push_back(c);
  }
  mesh.triangles = std::move(triangles);
  return mesh;
}

// A torus around the z axis: `around` quads along the big circle of radius
// 1, `tube` quads around the tube of radius `radius`.
inline TestMesh QuadTorus(int around, int tube, double radius = 0.35) {
  PlainMeshBuilder builder("torus" + std::to_string(around) + "x" + std::to_string(tube));
  const double pi = 3.14159265358979323846;
  auto vertex = [&](int i, int j) {
    i %= around;
    j %= tube;
    const double u = 2 * pi * i / around, v = 2 * pi * j / tube;
    const double r = 1.0 + radius * std::cos(v);
    return builder.Vertex({i, j, 0}, r * std::cos(u), r * std::sin(u), radius * std::sin(v));
  };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) builder.Quad(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1));
  }
  return builder.Take();
}

// Part of a cylinder of radius 1 around the z axis: `around` quads over
// `degrees` of its circle, `along` quads over a height of 2. Developable, so
// it flattens without distortion.
inline TestMesh CylinderPatch(int around, int along, double degrees) {
  PlainMeshBuilder builder("cylinderpatch" + std::to_string(int(degrees)));
  const double pi = 3.14159265358979323846;
  auto vertex = [&](int i, int j) {
    const double u = degrees * pi / 180.0 * i / around;
    return builder.Vertex({i, j, 0}, std::cos(u), std::sin(u), 2.0 * j / along);
  };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < along; ++j)
      builder.Quad(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1));
  }
  return builder.Take();
}

// An n x m grid of quads in the plane z = 0, x in 0..n, y in 0..m.
inline TestMesh Grid(int n, int m) {
  PlainMeshBuilder builder("grid" + std::to_string(n) + "x" + std::to_string(m));
  auto vertex = [&](int i, int j) { return builder.Vertex({i, j, 0}, i, j, 0.0); };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) builder.Quad(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1));
  }
  return builder.Take();
}

// A grid with a seam along x = seamX from y = 0 up to y = seamEnd: across
// the grid when seamEnd == m, from the border into the inside otherwise. The
// seam's corners on the right side carry id 1, all others 0; the seam's last
// vertex inside the grid stays shared.
inline TestMesh SeamedGrid(int n, int m, int seamX, int seamEnd) {
  TestMesh mesh = Grid(n, m);
  mesh.name = "seamedgrid" + std::to_string(seamEnd);
  mesh.seams.assign(mesh.triangles.size(), 0);
  auto coordinate = [&mesh](std::size_t corner, int axis) {
    return mesh.coords[3 * static_cast<std::size_t>(mesh.triangles[corner]) + static_cast<std::size_t>(axis)];
  };
  for (std::size_t c = 0; c < mesh.triangles.size(); ++c) {
    const std::size_t first = c - c % 3;
    const double centreX = (coordinate(first, 0) + coordinate(first + 1, 0) + coordinate(first + 2, 0)) / 3.0;
    const double y = coordinate(c, 1);
    const bool onSeam = coordinate(c, 0) == double(seamX) && (y < double(seamEnd) || seamEnd == m);
    if (onSeam && centreX > double(seamX)) mesh.seams[c] = 1;
  }
  return mesh;
}

// A band of `segments` quads whose ends are glued with a half twist.
inline TestMesh Moebius(int segments) {
  PlainMeshBuilder builder("moebius");
  const double pi = 3.14159265358979323846;
  std::vector<int> lower, upper;
  for (int i = 0; i < segments; ++i) {
    const double u = 2 * pi * i / segments;
    for (int side : {-1, 1}) {
      const double w = 0.3 * side;
      const double r = 1.0 + w * std::cos(u / 2);
      (side < 0 ? lower : upper).push_back(builder.Vertex(r * std::cos(u), r * std::sin(u), w * std::sin(u / 2)));
    }
  }
  for (int i = 0; i < segments; ++i) {
    const int next = (i + 1) % segments;
    // The last quad meets the first with its sides swapped.
    const int a = lower[i], d = upper[i];
    const int b = next == 0 ? upper[0] : lower[next];
    const int c = next == 0 ? lower[0] : upper[next];
    builder.Quad(a, b, c, d);
  }
  return builder.Take();
}

// The side of a cylinder of radius 1 around the z axis, `height` tall and
// welded where it closes: a band, or an open tube when tall; two boundary
// loops. `around` cells round it, cells about square.
inline TestMesh Band(double height, int around = 48) {
  const int along = std::max(1, static_cast<int>(std::lround(height * around / (2.0 * kPi))));
  return Grid(
      "band" + std::to_string(static_cast<int>(height)), around, along,
      [height](double s, double t, double* p) {
        p[0] = std::cos(2.0 * kPi * s);
        p[1] = std::sin(2.0 * kPi * s);
        p[2] = height * t;
      },
      nullptr, true);
}

// A band of a cone at 45 degrees from radius `inner` to `outer`: two
// boundary loops, every normal 45 degrees from the axis.
inline TestMesh ConeBand(double inner, double outer, int around = 64, int along = 24) {
  return Grid(
      "coneband", around, along,
      [=](double s, double t, double* p) {
        const double r = inner + (outer - inner) * t;
        p[0] = r * std::cos(2.0 * kPi * s);
        p[1] = r * std::sin(2.0 * kPi * s);
        p[2] = r - inner;
      },
      nullptr, true);
}

}  // namespace korvis_test
