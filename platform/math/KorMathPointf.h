#pragma once

// A point of three single-precision coordinates.
struct KorMathPointf {
  KorMathPointf(float x, float y, float z) : x(x), y(y), z(z) {}

  float x;
  float y;
  float z;
};
