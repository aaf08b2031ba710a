#pragma once

#include "platform/math/KorMathPoint.h"

// A direction or displacement of three double-precision components.
struct KorMathVector {
  // The zero vector.
  KorMathVector() = default;
  KorMathVector(double x, double y, double z) : x(x), y(y), z(z) {}
  // The displacement from `from` to `to`.
  KorMathVector(const KorMathPoint& from, const KorMathPoint& to);

  // The scalar product.
  double Dot(const KorMathVector& other) const;
  // This × other, right-handed.
  KorMathVector Cross(const KorMathVector& other) const;
  // The Euclidean length, without overflow or underflow for any finite
  // components.
  double Length() const;
  // factor × this.
  KorMathVector Scaled(double factor) const;
  // This minus factor × other.
  KorMathVector MinusScaled(const KorMathVector& other, double factor) const;

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
