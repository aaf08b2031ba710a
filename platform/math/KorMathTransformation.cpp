#include "platform/math/KorMathTransformation.h"

namespace {

double Component(const KorMathVector& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

// For orthonormal frames the map is sum over k of to_k ⊗ from_k. Applied to
// p − fromOrigin rather than folded into a translation, so that a small face
// far from the world origin keeps its precision.
KorMathTransformation::KorMathTransformation(const KorMathAxis& from, const KorMathAxis& to)
    : fromOrigin(from.GetOrigin()), toOrigin(to.GetOrigin()) {
  const KorMathVector* source[3] = {&from.GetFirstDirection(), &from.GetSecondDirection(), &from.GetThirdDirection()};
  const KorMathVector* target[3] = {&to.GetFirstDirection(), &to.GetSecondDirection(), &to.GetThirdDirection()};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += Component(*target[k], i) * Component(*source[k], j);
      matrix[i][j] = sum;
    }
}

KorMathTransformation::~KorMathTransformation() = default;

KorMathPoint KorMathTransformation::Apply(const KorMathPoint& p) const {
  const double d[3] = {p.x - fromOrigin.x, p.y - fromOrigin.y, p.z - fromOrigin.z};
  double image[3];
  for (int i = 0; i < 3; ++i) image[i] = matrix[i][0] * d[0] + matrix[i][1] * d[1] + matrix[i][2] * d[2];
  return KorMathPoint(toOrigin.x + image[0], toOrigin.y + image[1], toOrigin.z + image[2]);
}

KorMathPoint operator*(const KorMathTransformation& t, const KorMathPoint& p) { return t.Apply(p); }
