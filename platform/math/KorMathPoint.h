#pragma once

// A point of three double-precision coordinates.
struct KorMathPoint {
  // The origin.
  KorMathPoint() = default;
  KorMathPoint(double x, double y, double z) : x(x), y(y), z(z) {}

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
