/*
 * Componentwise vector arithmetic; each operation returns a new value and leaves its operands
 * unchanged.
 */
#include "platform/math/KorMathVector.h"

#include <cmath>

KorMathVector::KorMathVector(const KorMathPoint& from, const KorMathPoint& to)
    : x(to.x - from.x), y(to.y - from.y), z(to.z - from.z) {}

double KorMathVector::Dot(const KorMathVector& other) const { return x * other.x + y * other.y + z * other.z; }

// Operand order sets the sign: (1, 0, 0) × (0, 1, 0) gives (0, 0, 1), swapped (0, 0, -1).
KorMathVector KorMathVector::Cross(const KorMathVector& other) const {
  return KorMathVector(y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x);
}

double KorMathVector::Length() const { return std::hypot(x, y, z); }

KorMathVector KorMathVector::Scaled(double factor) const { return KorMathVector(x * factor, y * factor, z * factor); }

// With `other` of unit length and factor Dot(other), this removes the part along `other`: (3, 4,
// 0) minus 4 × (0, 1, 0) leaves (3, 0, 0).
KorMathVector KorMathVector::MinusScaled(const KorMathVector& other, double factor) const {
  return KorMathVector(x - factor * other.x, y - factor * other.y, z - factor * other.z);
}
