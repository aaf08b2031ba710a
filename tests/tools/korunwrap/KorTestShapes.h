#pragma once

// Small closed, handled and flat triangle meshes for the tool's tests, as
// arrays or as groups of an OBJ file.

#include <cmath>
#include <string>
#include <vector>

namespace kortool_test {

struct Shape {
  std::string name;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<int> triangles;    // counter-clockwise seen from outside
};

// A unit cube at `x`: closed, 8 vertices, 12 triangles.
inline Shape Cube(float x = 0.0f) {
  Shape cube{"cube", {}, {}};
  for (int v = 0; v < 8; ++v)
    cube.positions.insert(cube.positions.end(), {x + float(v & 1), float(v >> 1 & 1), float(v >> 2 & 1)});
  cube.triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return cube;
}

// A torus at `x` of `around` x `across` quads: a closed surface with a handle.
inline Shape Torus(float x = 0.0f, int around = 12, int across = 8) {
  Shape torus{"torus", {}, {}};
  const double pi = std::acos(-1.0);
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      const double a = 2 * pi * i / around, b = 2 * pi * j / across, r = 1.0 + 0.4 * std::cos(b);
      torus.positions.insert(torus.positions.end(),
                             {x + float(r * std::cos(a)), float(r * std::sin(a)), float(0.4 * std::sin(b))});
    }
  const auto at = [&](int i, int j) { return (i % around) * across + j % across; };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j)
      torus.triangles.insert(torus.triangles.end(),
                             {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
  return torus;
}

// An open tube at `x` around the z axis, `around` x `along` quads: a disk
// with a hole, which a split by normals cuts into several faces.
inline Shape Tube(float x = 0.0f, int around = 12, int along = 3) {
  Shape tube{"tube", {}, {}};
  const double pi = std::acos(-1.0);
  for (int j = 0; j <= along; ++j)
    for (int i = 0; i < around; ++i) {
      const double a = 2 * pi * i / around;
      tube.positions.insert(tube.positions.end(), {x + float(std::cos(a)), float(std::sin(a)), float(j) / along});
    }
  const auto at = [&](int i, int j) { return j * around + i % around; };
  for (int j = 0; j < along; ++j)
    for (int i = 0; i < around; ++i)
      tube.triangles.insert(tube.triangles.end(),
                            {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
  return tube;
}

// A flat n x n grid of unit squares at `x`: a disk.
inline Shape Grid(float x = 0.0f, int n = 4) {
  Shape grid{"grid", {}, {}};
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) grid.positions.insert(grid.positions.end(), {x + float(i), float(j), 0.0f});
  const auto at = [&](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      grid.triangles.insert(grid.triangles.end(),
                            {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
  return grid;
}

// An OBJ file with one group per shape.
inline std::string ObjOf(const std::vector<Shape>& shapes) {
  std::string text;
  int base = 1;
  for (const Shape& shape : shapes) {
    text += "g " + shape.name + "\n";
    for (std::size_t k = 0; k < shape.positions.size(); k += 3)
      text += "v " + std::to_string(shape.positions[k]) + " " + std::to_string(shape.positions[k + 1]) + " " +
              std::to_string(shape.positions[k + 2]) + "\n";
    for (std::size_t t = 0; t < shape.triangles.size(); t += 3)
      text += "f " + std::to_string(base + shape.triangles[t]) + " " + std::to_string(base + shape.triangles[t + 1]) +
              " " + std::to_string(base + shape.triangles[t + 2]) + "\n";
    base += static_cast<int>(shape.positions.size() / 3);
  }
  return text;
}

}  // namespace kortool_test
