#include "platform/math/KorMathAxis.h"

#include <cmath>

namespace {

// A part this small relative to the direction it was taken from is rounding
// noise of a dependent direction, not a direction of its own.
constexpr double kDependentRatio = 1e-12;

// `v` at unit length, or false when it has no usable direction. `scale` is the
// length of the direction `v` was derived from.
bool Normalize(const KorMathVector& v, double scale, KorMathVector& unit) {
  const double length = v.Length();
  if (!std::isfinite(length) || length == 0.0 || !(length > kDependentRatio * scale)) return false;
  unit = v.Scaled(1.0 / length);
  return true;
}

// Removes from `v` its parts along the unit directions that are present, then
// normalizes what is left.
bool Orthonormalize(KorMathVector v, const KorMathVector* along[2], KorMathVector& unit) {
  const double scale = v.Length();
  for (int k = 0; k < 2; ++k)
    if (along[k] != nullptr) v = v.MinusScaled(*along[k], v.Dot(*along[k]));
  return Normalize(v, scale, unit);
}

// A unit direction perpendicular to the unit direction n: the canonical axis
// least aligned with n, stripped of its part along n.
KorMathVector AnyPerpendicular(const KorMathVector& n) {
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  KorMathVector axis(0.0, 0.0, 1.0);
  if (ax <= ay && ax <= az)
    axis = KorMathVector(1.0, 0.0, 0.0);
  else if (ay <= az)
    axis = KorMathVector(0.0, 1.0, 0.0);
  const KorMathVector v = axis.MinusScaled(n, axis.Dot(n));
  return v.Scaled(1.0 / v.Length());
}

}  // namespace

KorMathAxis::KorMathAxis(const KorMathPoint& origin, const KorMathVector& first, const KorMathVector& second,
                         const KorMathVector& third)
    : origin(origin) {
  KorMathVector e1, e2, e3;
  const KorMathVector* none[2] = {nullptr, nullptr};
  const bool has3 = Orthonormalize(third, none, e3);
  const KorMathVector* before2[2] = {has3 ? &e3 : nullptr, nullptr};
  const bool has2 = Orthonormalize(second, before2, e2);
  const KorMathVector* before1[2] = {has3 ? &e3 : nullptr, has2 ? &e2 : nullptr};
  const bool has1 = Orthonormalize(first, before1, e1);

  // Completion keeps e1 × e2 = e3 in every case.
  if (!has3) {
    if (has1 && has2)
      e3 = e1.Cross(e2);
    else if (has2)
      e3 = AnyPerpendicular(e2);
    else if (has1)
      e3 = AnyPerpendicular(e1);
    else
      e3 = KorMathVector(0.0, 0.0, 1.0);
  }
  if (!has2) e2 = has1 ? e3.Cross(e1) : AnyPerpendicular(e3);
  if (!has1) e1 = e2.Cross(e3);

  this->first = e1;
  this->second = e2;
  this->third = e3;
}

KorMathAxis::~KorMathAxis() = default;
