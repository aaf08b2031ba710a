#pragma once

// Small CAD-like models built face by face, as a CAD tessellator hands them
// over: every face its own vertices and normals, curved faces cut open along
// a seam, planar faces as planar face GPs.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorRef.h"

namespace korvis_test {

struct Vec3 {
  double x, y, z;
};

// Collects the vertices, normals and triangles of one face.
class FaceBuilder {
 public:
  int Add(Vec3 p, Vec3 n) {
    geometry_.vertices.insert(geometry_.vertices.end(), {float(p.x), float(p.y), float(p.z)});
    geometry_.normals.insert(geometry_.normals.end(), {float(n.x), float(n.y), float(n.z)});
    return static_cast<int>(geometry_.vertices.size() / 3) - 1;
  }
  // Two triangles a-b-c and a-c-d; `flip` reverses their winding.
  void Quad(int a, int b, int c, int d, bool flip) {
    Triangle(a, b, c, flip);
    Triangle(a, c, d, flip);
  }
  void Triangle(int a, int b, int c, bool flip) {
    if (flip)
      geometry_.triangles.insert(geometry_.triangles.end(), {a, c, b});
    else
      geometry_.triangles.insert(geometry_.triangles.end(), {a, b, c});
  }
  KorRef<Kor3DFaceGP> Build(bool planar) const {
    return KorRef<Kor3DFaceGP>::Adopt(planar ? new Kor3DPlanarFaceGP(geometry_) : new Kor3DFaceGP(geometry_));
  }

 private:
  Kor3DFaceGP::Geometry geometry_;
};

constexpr double kPi = 3.14159265358979323846;

// A (columns+1) × (rows+1) grid of points point(i/columns, j/rows).
template <class Point, class Normal>
KorRef<Kor3DFaceGP> GridFace(int columns, int rows, Point point, Normal normal, bool planar, bool flip = false) {
  FaceBuilder face;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      const double s = double(i) / columns, t = double(j) / rows;
      face.Add(point(s, t), normal(s, t));
    }
  auto at = [&](int i, int j) { return j * (columns + 1) + i; };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) face.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), flip);
  return face.Build(planar);
}

// The square [0, side]² at height z with a round hole of `radius` in its
// middle, as rings from the hole out to the square's edge.
inline KorRef<Kor3DFaceGP> SquareWithHole(double side, double radius, double z, bool up, int around = 32,
                                          int rings = 4) {
  const double c = side / 2;
  auto point = [&](double s, double t) {
    const double angle = 2 * kPi * s;
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double edge = c / std::max(std::fabs(ca), std::fabs(sa));
    const double r = radius + (edge - radius) * t;
    return Vec3{c + r * ca, c + r * sa, z};
  };
  // The seam at s = 0 and s = 1 must share its vertices: build the rings by
  // hand rather than as an open grid.
  FaceBuilder face;
  for (int j = 0; j <= rings; ++j)
    for (int i = 0; i < around; ++i) face.Add(point(double(i) / around, double(j) / rings), {0, 0, up ? 1.0 : -1.0});
  auto at = [&](int i, int j) { return j * around + i % around; };
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < around; ++i) face.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), !up);
  return face.Build(true);
}

// The side of a cylinder around the z axis through (cx, cy), cut open along
// a seam; `inward` for a hole's wall.
inline KorRef<Kor3DFaceGP> CylinderSide(double cx, double cy, double radius, double z0, double z1, bool inward,
                                        double angle0 = 0, double angle1 = 2 * kPi, int around = 32, int rows = 4) {
  auto point = [=](double s, double t) {
    const double a = angle0 + (angle1 - angle0) * s;
    return Vec3{cx + radius * std::cos(a), cy + radius * std::sin(a), z0 + (z1 - z0) * t};
  };
  auto normal = [=](double s, double) {
    const double a = angle0 + (angle1 - angle0) * s, sign = inward ? -1.0 : 1.0;
    return Vec3{sign * std::cos(a), sign * std::sin(a), 0};
  };
  return GridFace(around, rows, point, normal, false, inward);
}

// A disk of `radius` at height z around (cx, cy), as rings around a centre.
inline KorRef<Kor3DFaceGP> Disk(double cx, double cy, double radius, double z, bool up, int around = 32,
                                int rings = 4) {
  FaceBuilder face;
  const Vec3 n{0, 0, up ? 1.0 : -1.0};
  const int centre = face.Add({cx, cy, z}, n);
  for (int j = 1; j <= rings; ++j)
    for (int i = 0; i < around; ++i) {
      const double a = 2 * kPi * i / around, r = radius * j / rings;
      face.Add({cx + r * std::cos(a), cy + r * std::sin(a), z}, n);
    }
  auto at = [&](int i, int j) { return 1 + (j - 1) * around + i % around; };
  for (int i = 0; i < around; ++i) face.Triangle(centre, at(i, 1), at(i + 1, 1), !up);
  for (int j = 1; j < rings; ++j)
    for (int i = 0; i < around; ++i) face.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), !up);
  return face.Build(true);
}

// A box [0, side]² × [0, height] with a round through hole along z: top and
// bottom with the hole, four sides, and the hole's wall.
inline std::vector<KorRef<Kor3DFaceGP>> BoxWithHole(double side = 4, double height = 1.5, double radius = 1) {
  std::vector<KorRef<Kor3DFaceGP>> faces;
  faces.push_back(SquareWithHole(side, radius, height, true));
  faces.push_back(SquareWithHole(side, radius, 0, false));
  auto flat = [](Vec3 n) { return [n](double, double) { return n; }; };
  faces.push_back(GridFace(
      4, 2,
      [=](double s, double t) {
        return Vec3{side * s, 0, height * t};
      },
      flat({0, -1, 0}), true));
  faces.push_back(GridFace(
      4, 2,
      [=](double s, double t) {
        return Vec3{side, side * s, height * t};
      },
      flat({1, 0, 0}), true));
  faces.push_back(GridFace(
      4, 2,
      [=](double s, double t) {
        return Vec3{side * (1 - s), side, height * t};
      },
      flat({0, 1, 0}), true));
  faces.push_back(GridFace(
      4, 2,
      [=](double s, double t) {
        return Vec3{0, side * (1 - s), height * t};
      },
      flat({-1, 0, 0}), true));
  faces.push_back(CylinderSide(side / 2, side / 2, radius, 0, height, true));
  return faces;
}

// A closed cylinder: the side, cut along a seam, and two caps.
inline std::vector<KorRef<Kor3DFaceGP>> CappedCylinder(double radius = 1, double height = 3) {
  return {CylinderSide(0, 0, radius, 0, height, false), Disk(0, 0, radius, height, true), Disk(0, 0, radius, 0, false)};
}

// A quarter-round fillet strip of `radius` along x.
inline KorRef<Kor3DFaceGP> FilletStrip(double radius = 0.5, double length = 5) {
  auto point = [=](double s, double t) {
    const double a = kPi / 2 * t;
    return Vec3{length * s, radius * (1 - std::cos(a)), radius * (1 - std::sin(a))};
  };
  auto normal = [=](double, double t) {
    const double a = kPi / 2 * t;
    return Vec3{0, -std::cos(a), -std::sin(a)};
  };
  return GridFace(20, 8, point, normal, false);
}

}  // namespace korvis_test
