#pragma once

// Generated triangle meshes for the flattening tests and benchmarks: named
// surfaces of known kind (developable, curved, with holes, closed, broken).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace korvis_test {

// x, y, z per vertex; 3 vertex numbers per triangle, counted from 0,
// counter-clockwise seen from outside; optionally one seam id per corner.
struct TestMesh {
  std::string name;
  std::vector<double> coords;
  std::vector<int> triangles;
  std::vector<int> seams;  // empty, or one per corner

  int VertexCount() const { return static_cast<int>(coords.size() / 3); }
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
  const std::vector<int>* Seams() const { return seams.empty() ? nullptr : &seams; }
  // The coordinates in single precision, as the face splitter takes them.
  std::vector<float> Positions() const { return std::vector<float>(coords.begin(), coords.end()); }
  void Scale(double factor) {
    for (double& c : coords) c *= factor;
  }
  // Appends `other` as a further component, moved by (dx, dy, dz).
  void Append(const TestMesh& other, double dx, double dy, double dz) {
    const int base = VertexCount();
    for (std::size_t i = 0; i < other.coords.size(); i += 3)
      coords.insert(coords.end(), {other.coords[i] + dx, other.coords[i + 1] + dy, other.coords[i + 2] + dz});
    for (int v : other.triangles) triangles.push_back(base + v);
  }
};

// Names the mesh in test output instead of dumping its bytes.
inline void PrintTo(const TestMesh& mesh, std::ostream* out) { *out << mesh.name; }

constexpr double kPi = 3.14159265358979323846;

using SurfaceMap = std::function<void(double s, double t, double* xyz)>;

// An nu x nv grid of cells over (s, t) in [0, 1]^2, two triangles per cell
// with alternating diagonals, mapped onto a surface. `keepCell(i, j)` may
// leave cells out (holes). With `wrapS` the s direction closes up (the last
// column of vertices is the first).
inline TestMesh Grid(const std::string& name, int nu, int nv, const SurfaceMap& map,
                     const std::function<bool(int, int)>& keepCell = nullptr, bool wrapS = false, bool wrapT = false) {
  TestMesh mesh;
  mesh.name = name;
  const int columns = wrapS ? nu : nu + 1, rows = wrapT ? nv : nv + 1;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      double p[3];
      map(static_cast<double>(i) / nu, static_cast<double>(j) / nv, p);
      mesh.coords.insert(mesh.coords.end(), p, p + 3);
    }
  const auto id = [&](int i, int j) { return (j % rows) * columns + (i % columns); };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      if (keepCell && !keepCell(i, j)) continue;
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      if ((i + j) % 2 == 0)
        mesh.triangles.insert(mesh.triangles.end(), {a, b, c, a, c, d});
      else
        mesh.triangles.insert(mesh.triangles.end(), {a, b, d, b, c, d});
    }
  return mesh;
}

// A plane patch, slightly irregular, with three rectangular holes (the
// vertices inside the holes are used by no triangle).
inline TestMesh PlanarPatchWithHoles(int n = 24) {
  const auto jitter = [n](double s, double t, double* p) {
    const double h = 0.25 / n;
    p[0] = 2.0 * s + (s > 0 && s < 1 ? h * std::sin(37.0 * s + 11.0 * t) : 0.0);
    p[1] = t + (t > 0 && t < 1 ? h * std::cos(23.0 * s - 17.0 * t) : 0.0);
    p[2] = 0.0;
  };
  const auto keep = [n](int i, int j) {
    const auto in = [&](double a0, double a1, double b0, double b1) {
      return i >= a0 * n && i < a1 * n && j >= b0 * n && j < b1 * n;
    };
    return !(in(0.2, 0.4, 0.25, 0.5) || in(0.5, 0.6, 0.5, 0.8) || in(0.7, 0.9, 0.2, 0.4));
  };
  TestMesh mesh = Grid("plane_with_holes", n, n, jitter, keep);
  // Tilt the plane out of the coordinate planes.
  for (std::size_t i = 0; i < mesh.coords.size(); i += 3) {
    const double x = mesh.coords[i], y = mesh.coords[i + 1];
    mesh.coords[i] = 0.8 * x;
    mesh.coords[i + 1] = 0.6 * x * 0.6 + 0.8 * y;
    mesh.coords[i + 2] = 0.6 * x * 0.8 - 0.6 * y;
  }
  return mesh;
}

inline TestMesh CylinderStrip(int nu = 30, int nv = 10) {
  return Grid("cylinder_strip", nu, nv, [](double s, double t, double* p) {
    const double angle = 1.5 * kPi * s;
    p[0] = std::cos(angle);
    p[1] = std::sin(angle);
    p[2] = 1.5 * t;
  });
}

// A band of a cone, away from its apex, over half a turn.
inline TestMesh ConePatch(int nu = 30, int nv = 10) {
  return Grid("cone_patch", nu, nv, [](double s, double t, double* p) {
    const double angle = kPi * s, r = 0.5 + t, opening = 0.4;
    p[0] = r * std::sin(opening) * std::cos(angle);
    p[1] = r * std::sin(opening) * std::sin(angle);
    p[2] = r * std::cos(opening);
  });
}

// A unit hemisphere from a square grid squeezed onto the disk (no pole singularity).
inline TestMesh Hemisphere(int n = 24) {
  return Grid("hemisphere", n, n, [](double s, double t, double* p) {
    const double x = 2.0 * s - 1.0, y = 2.0 * t - 1.0;
    const double a = x * std::sqrt(1.0 - 0.5 * y * y), b = y * std::sqrt(1.0 - 0.5 * x * x);
    const double rho = std::hypot(a, b), phi = 0.5 * kPi * rho;
    const double scale = rho > 0.0 ? std::sin(phi) / rho : 0.0;
    p[0] = a * scale;
    p[1] = b * scale;
    p[2] = std::cos(phi);
  });
}

inline TestMesh Saddle(int n = 24) {
  return Grid("saddle", n, n, [](double s, double t, double* p) {
    p[0] = 2.0 * s - 1.0;
    p[1] = 2.0 * t - 1.0;
    p[2] = 0.7 * (p[0] * p[0] - p[1] * p[1]);
  });
}

// A quarter-round fillet of small radius along a long edge: long thin triangles.
inline TestMesh FilletStrip(int around = 6, int along = 120) {
  return Grid("fillet_strip", around, along, [](double s, double t, double* p) {
    const double angle = 0.5 * kPi * s, radius = 0.01;
    p[0] = radius * std::cos(angle);
    p[1] = radius * std::sin(angle);
    p[2] = 10.0 * t;
  });
}

// A flat ring: two boundary loops.
inline TestMesh Annulus(int around = 48, int across = 8) {
  return Grid(
      "annulus", around, across,
      [](double s, double t, double* p) {
        const double angle = 2.0 * kPi * s, r = 0.5 + 0.5 * t;
        p[0] = r * std::cos(angle);
        p[1] = r * std::sin(angle);
        p[2] = 0.0;
      },
      nullptr, true);
}

// A plane patch and a hemisphere, apart: one face of two components.
inline TestMesh TwoComponents() {
  TestMesh mesh = Grid("two_components", 10, 6, [](double s, double t, double* p) {
    p[0] = 1.5 * s;
    p[1] = t;
    p[2] = 0.0;
  });
  mesh.Append(Hemisphere(10), 5.0, 0.0, 0.0);
  return mesh;
}

// A plane strip whose middle row of cells is squeezed to a sliver of
// relative height `thickness`, so that its triangles are needles.
inline TestMesh SliverStrip(double thickness = 1e-9, int n = 12) {
  TestMesh mesh = Grid("sliver_strip", n, 3, [thickness](double s, double t, double* p) {
    p[0] = s;
    p[1] = t < 0.4 ? t : (t < 0.7 ? 1.0 / 3.0 + thickness : t - 1.0 / 3.0 + thickness);
    p[2] = 0.3 * s * s;
  });
  mesh.name = "sliver_strip";
  return mesh;
}

// A hemisphere band whose rows bunch up towards one side, so that triangle
// sizes vary by orders of magnitude.
inline TestMesh GradedDome(int n = 30) {
  return Grid("graded_dome", n, n, [](double s, double t, double* p) {
    const double ss = std::pow(s, 3.0), tt = std::pow(t, 3.0);
    const double angle = 1.2 * kPi * ss, height = 0.9 * tt;
    const double r = std::sqrt(1.0 - height * height);
    p[0] = r * std::cos(angle);
    p[1] = r * std::sin(angle);
    p[2] = height;
  });
}

// Closed surfaces: no boundary, cannot be flattened with one (u, v) per vertex.
inline TestMesh Cube() {
  TestMesh mesh;
  mesh.name = "cube";
  mesh.coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  mesh.triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                    1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  return mesh;
}

inline TestMesh Torus(int nu = 24, int nv = 12, bool withHole = false) {
  TestMesh mesh = Grid(
      withHole ? "torus_with_hole" : "torus", nu, nv,
      [](double s, double t, double* p) {
        const double a = 2.0 * kPi * s, b = 2.0 * kPi * t;
        p[0] = (1.0 + 0.3 * std::cos(b)) * std::cos(a);
        p[1] = (1.0 + 0.3 * std::cos(b)) * std::sin(a);
        p[2] = 0.3 * std::sin(b);
      },
      [withHole](int i, int j) { return !(withHole && i == 3 && j == 3); }, true, true);
  return mesh;
}

// A sphere: a closed cylinder of latitude rows with a fan at each pole.
inline TestMesh Sphere(int around = 16, int rows = 8) {
  TestMesh mesh;
  mesh.name = "sphere";
  for (int j = 1; j < rows; ++j)
    for (int i = 0; i < around; ++i) {
      const double phi = kPi * j / rows, a = 2.0 * kPi * i / around;
      mesh.coords.insert(mesh.coords.end(), {std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), std::cos(phi)});
    }
  const int north = mesh.VertexCount(), south = north + 1;
  mesh.coords.insert(mesh.coords.end(), {0, 0, 1, 0, 0, -1});
  const auto id = [&](int i, int j) { return (j - 1) * around + (i % around); };
  for (int i = 0; i < around; ++i) {
    mesh.triangles.insert(mesh.triangles.end(), {north, id(i, 1), id(i + 1, 1)});
    mesh.triangles.insert(mesh.triangles.end(), {south, id(i + 1, rows - 1), id(i, rows - 1)});
    for (int j = 1; j < rows - 1; ++j)
      mesh.triangles.insert(mesh.triangles.end(),
                            {id(i, j), id(i, j + 1), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1), id(i + 1, j)});
  }
  return mesh;
}

// A disk of about `triangles` triangles (a square grid squeezed onto the
// disk), gently lifted into a dome so that the flattening has work to do.
inline TestMesh Disk(int triangles) {
  const int n = std::max(2, static_cast<int>(std::sqrt(triangles / 2.0)));
  TestMesh mesh = Grid("disk", n, n, [](double s, double t, double* p) {
    const double x = 2.0 * s - 1.0, y = 2.0 * t - 1.0;
    p[0] = x * std::sqrt(1.0 - 0.5 * y * y);
    p[1] = y * std::sqrt(1.0 - 0.5 * x * x);
    p[2] = 0.3 * (1.0 - p[0] * p[0] - p[1] * p[1]);
  });
  return mesh;
}

// Meshes that must flatten: disks, with holes, of several components.
inline std::vector<TestMesh> FlattenableMeshes() {
  return {PlanarPatchWithHoles(), CylinderStrip(), ConePatch(),     Hemisphere(),  Saddle(),
          FilletStrip(),          Annulus(),       TwoComponents(), SliverStrip(), SliverStrip(1e-13),
          GradedDome(),           Disk(2000)};
}

// Meshes that must not: closed, or with a handle.
inline std::vector<TestMesh> UnflattenableMeshes() { return {Cube(), Sphere(), Torus(), Torus(24, 12, true)}; }

}  // namespace korvis_test
