#include "platform/param/KorParamPredicates_internal.h"

#include <algorithm>

namespace korparam {
namespace {

void TwoSum(double a, double b, double& sum, double& error) {
  sum = a + b;
  const double bVirtual = sum - a;
  const double aVirtual = sum - bVirtual;
  error = (a - aVirtual) + (b - bVirtual);
}

void TwoProduct(double a, double b, double& product, double& error) {
  product = a * b;
  error = std::fma(a, b, -product);
}

// Adds b to the non-overlapping expansion e[0..n) (increasing magnitude) and
// returns the new length; e needs room for n + 1 components.
int GrowExpansion(double* e, int n, double b) {
  double carry = b;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    double error = 0.0;
    TwoSum(carry, e[i], sum, error);
    e[i] = error;
    carry = sum;
  }
  e[n] = carry;
  return n + 1;
}

}  // namespace

int Orient2dExactSign(double ax, double ay, double bx, double by, double cx, double cy) {
  // Products of very small or very large coordinates would underflow or
  // overflow; a power of two brings them near 1 without changing a bit.
  const double largest =
      std::max({std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});
  if (!std::isfinite(largest)) return 0;
  if (largest > 0.0 && (largest < 1e-100 || largest > 1e100)) {
    int exponent = 0;
    std::frexp(largest, &exponent);
    for (double* x : {&ax, &ay, &bx, &by, &cx, &cy}) *x = std::ldexp(*x, -exponent);
  }
  // (a - c) x (b - c) expanded into six products, so that no subtraction of
  // coordinates rounds: ax*by - ax*cy - cx*by - ay*bx + ay*cx + cy*bx.
  const double factors[6][2] = {{ax, by}, {-ax, cy}, {-cx, by}, {-ay, bx}, {ay, cx}, {cy, bx}};
  double expansion[13] = {};
  int length = 0;
  for (const auto& f : factors) {
    double product = 0.0;
    double error = 0.0;
    TwoProduct(f[0], f[1], product, error);
    length = GrowExpansion(expansion, length, error);
    length = GrowExpansion(expansion, length, product);
  }
  for (int i = length - 1; i >= 0; --i) {
    if (expansion[i] > 0.0) return 1;
    if (expansion[i] < 0.0) return -1;
  }
  return 0;
}

}  // namespace korparam
