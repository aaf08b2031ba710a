#pragma once

#include "platform/math/KorMathAxis.h"
#include "platform/math/KorMathPoint.h"

// The rigid change of frame that carries one frame onto another: the origin of
// `from` goes to the origin of `to` and each direction of `from` to the
// same-numbered direction of `to`. With `to` the canonical frame, the image
// of a point is its coordinates in `from`.
class KorMathTransformation {
 public:
  // Both frames orthonormal, as KorMathAxis builds them (an empty `from`
  // sends every point to the origin of `to`).
  KorMathTransformation(const KorMathAxis& from, const KorMathAxis& to);
  virtual ~KorMathTransformation();

  // The image of p.
  KorMathPoint Apply(const KorMathPoint& p) const;

 private:
  KorMathPoint fromOrigin;
  KorMathPoint toOrigin;
  // Row-major: image − toOrigin = matrix × (p − fromOrigin).
  double matrix[3][3];
};

// The image of p under t.
KorMathPoint operator*(const KorMathTransformation& t, const KorMathPoint& p);
